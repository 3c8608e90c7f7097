// SPDX-License-Identifier: MIT
// pelorin._pelorin: the readers, passes and writers of pelorin-cli over numpy arrays and files.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QBuffer>
#include <QByteArray>
#include <cerrno>
#include <memory>
#include <string>

#include "Arguments.h"
#include "Docs.h"
#include "Labels.h"
#include "Released.h"
#include "cli/CliMessages.h"
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "codec/FileAccess.h"
#include "codec/Status.h"
#include "core/Parallel.h"
#include "core/Version.h"
#include "load/ReadPicture.h"
#include "messages/StatusWords.h"
#include "process/ArrayPass.h"
#include "save/PictureWriter.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace pelorin::python {

namespace {

using codec::Status;

// Binds the library to Python: arguments become rows, colour matches, settings or options, the
// work runs without the GIL, and the results return as numpy arrays, bytes, numbers or FileStats.
// The array calls work on the caller's memory through ChannelRows, while mask_file and change_file
// fill a CliOptions and share runFile. Calls that write files go through runReleased, with their
// outcome in shared ownership; the others release the GIL in a scope of their own. Failures travel
// as a status and become exceptions in raiseStatus, which needs the GIL. The Python-side classes
// come from pelorin._types, imported on use.
py::object types() { return py::module_::import("pelorin._types"); }

// The system's number for a status, or 0 where the picture itself is the reason.
int errnoOf(Status status) {
  switch (status) {
    // An empty path shares the number of a missing file, so both surface as FileNotFoundError.
    case Status::EmptyPath:
    case Status::NotFound:
      return ENOENT;
    case Status::IsFolder:
      return EISDIR;
    case Status::PermissionDenied:
      return EACCES;
    case Status::NameTooLong:
      return ENAMETOOLONG;
    case Status::ReadFailed:
    case Status::WriteFailed:
      return EIO;
    // Has a number, yet raiseStatus still makes it a PictureError, with ENOMEM as its errno.
    case Status::NoMemory:
      return ENOMEM;
    case Status::NoSpace:
      return ENOSPC;
    case Status::QuotaExceeded:
      return EDQUOT;
    case Status::ReadOnlyFileSystem:
      return EROFS;
    case Status::Exists:
      return EEXIST;
    // Reached for statuses such as NotPicture, Corrupt or TooLarge, which no errno describes. A
    // new status lands here too and so becomes a PictureError unless it gets a case.
    default:
      return 0;
  }
}

// OSError(errno, words, filename), which Python turns into FileNotFoundError and the like; the
// picture's own faults (and NoMemory) as pelorin.PictureError. Each carries .status.
[[noreturn]] void raiseStatus(Status status, const QString& words, const py::object& filename) {
  // Bad settings are the caller's arguments, not a file's fault; this error carries no .status.
  if (status == Status::BadSettings) throw py::value_error(words.toStdString());
  const int number = errnoOf(status);
  const bool picture = number == 0 || status == Status::NoMemory;
  const py::object type =
      picture ? types().attr("PictureError") : py::reinterpret_borrow<py::object>(PyExc_OSError);
  // Calling OSError with a number and words lets Python pick the subclass: ENOENT gives a
  // FileNotFoundError object. Without a number the first argument is None.
  const py::object error = type(number ? py::object(py::int_(number)) : py::object(py::none()),
                                py::str(words.toStdString()), filename);
  error.attr("status") = py::cast(status);
  // The class is read from the object and not from type, since OSError may have returned one of
  // its subclasses. The error must be set before the throw, because error_already_set picks up the
  // pending Python error.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

void warnIncomplete(const QString& words) {
  const py::object category = types().attr("PictureWarning");
  // A nonzero result means that the warnings filter turned the warning into an exception, which is
  // then pending and has to be passed on.
  if (PyErr_WarnEx(category.ptr(), words.toUtf8().constData(), 2) != 0) throw py::error_already_set();
}

QString english(const codec::Outcome& outcome) { return statusText(outcome, Language::English); }

// Bytes that are a picture rather than a name: every picture file has a NUL within its first bytes
// (PNG, JPEG, BMP and GIF headers alike), and no path can hold one.
bool looksLikeData(const py::bytes& bytes) {
  // Built with the explicit size, because a view made from the bare pointer would end at the very
  // NUL that is looked for.
  const std::string_view view(PYBIND11_BYTES_AS_STRING(bytes.ptr()),
                              std::size_t(PYBIND11_BYTES_SIZE(bytes.ptr())));
  return view.find('\0') != std::string_view::npos;
}

py::array_t<std::uint8_t> arrayFromPicture(const QImage& picture) {
  py::array_t<std::uint8_t> result(
      {py::ssize_t(picture.height()), py::ssize_t(picture.width()), py::ssize_t(3)});
  // Describes the new array as packed rows of three bytes a pixel: a width of 4 gives a row stride
  // of 12. The other strides keep the defaults of ChannelRows.
  ChannelRows rows;
  rows.data = result.mutable_data();
  rows.width = picture.width();
  rows.height = picture.height();
  rows.rowStride = py::ssize_t(picture.width()) * 3;
  {
    // Ends before the return, so the GIL is held again when the array is handed back.
    py::gil_scoped_release released;
    channelsFromPicture(picture, rows);
  }
  return result;
}

py::array_t<std::uint8_t> readCall(const py::object& source) {
  PictureRead loaded;
  py::object filename = py::none();
  // bytes come first because they also offer a buffer and would otherwise count as data even when
  // they hold a path. str and os.PathLike objects are paths; what remains is data if it has a
  // buffer.
  const bool data = py::isinstance<py::bytes>(source) ? looksLikeData(source)
                    : py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")
                        ? false
                        : PyObject_CheckBuffer(source.ptr()) != 0;
  if (data) {
    const py::buffer buffer = py::reinterpret_borrow<py::buffer>(source);
    const py::buffer_info info = buffer.request();
    if (info.ndim > 1 && !PyBuffer_IsContiguous(info.view(), 'A'))
      throw py::value_error("picture data must be contiguous bytes");
    // fromRawData makes no copy, so info must outlive the reading. The length is in bytes: 100
    // items of 2 bytes give 200.
    const QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(info.ptr), qsizetype(info.size * info.itemsize));
    // Declared after info and therefore destroyed before it, so the GIL is held again when the
    // buffer is given back to Python.
    py::gil_scoped_release released;
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    loaded = readPicture(device);
  } else {
    if (!py::isinstance<py::str>(source) && !py::isinstance<py::bytes>(source) &&
        !py::hasattr(source, "__fspath__"))
      throw py::type_error("source must be a path (str, bytes, os.PathLike) or the bytes of a picture, not " +
                           py::str(py::type::handle_of(source).attr("__name__")).cast<std::string>());
    // Kept for the error's filename, in the form the caller used: str stays str and bytes stay
    // bytes.
    filename = py::module_::import("os").attr("fspath")(source);
    const QString path = pathOf(source);
    py::gil_scoped_release released;
    loaded = readPicture(path);
  }
  if (!loaded.outcome.ok()) raiseStatus(loaded.outcome.status, english(loaded.outcome), filename);
  // A picture that was cut short but could be filled in passes the test above and is still
  // returned. The warning comes before the array is made, so no copy is spent if the filter
  // raises.
  if (loaded.outcome.incomplete()) warnIncomplete(english(loaded.outcome));
  return arrayFromPicture(loaded.picture);
}

py::array_t<bool> maskCall(const py::object& array, const py::object& find, const py::object& tolerance) {
  const py::array a = arrayArgument(array, "array");
  const ChannelRows src = channelsOf(a, "array");
  const ColorMatch match = matchOf(find, tolerance);
  py::array_t<bool> result({py::ssize_t(src.height), py::ssize_t(src.width)});
  // A numpy bool takes one byte, so the mask is written as packed bytes: the row stride is the
  // width, the step between pixels 1.
  const ByteRows out{reinterpret_cast<std::uint8_t*>(result.mutable_data()), py::ssize_t(src.width), 1};
  // The GIL returns when the function is left; until then no line may create, copy or drop a
  // Python object.
  py::gil_scoped_release released;
  maskChannels(src, out, match);
  return result;
}

// Counts in 64 bits: 70000 by 70000 pixels are 4.9 billion, beyond 32 bits.
std::int64_t countCall(const py::object& array, const py::object& find, const py::object& tolerance) {
  const py::array a = arrayArgument(array, "array");
  const ChannelRows src = channelsOf(a, "array");
  const ColorMatch match = matchOf(find, tolerance);
  py::gil_scoped_release released;
  return countChannels(src, match);
}

py::array changeCall(const py::object& array, const py::object& find, const py::object& write,
                     const py::object& tolerance, const py::object& out) {
  py::array a = arrayArgument(array, "array");
  // Neither a nor src is const, since both are replaced below when the input has to be copied.
  ChannelRows src = channelsOf(a, "array");
  const ColorMatch match = matchOf(find, tolerance);
  const PackedColor colour = colourOf(write, "write");
  py::array target;
  if (out.is_none()) {
    target = py::array_t<std::uint8_t>({py::ssize_t(src.height), py::ssize_t(src.width), py::ssize_t(3)});
  } else {
    target = arrayArgument(out, "out");
  }
  const ChannelRows dst = channelsOf(target, "out", true);
  // Height and width are compared, not the channels, so a three-channel array may be written into
  // a four-channel out.
  if (dst.width != src.width || dst.height != src.height)
    throw py::value_error("out must have the array's height and width");
  // In place is fine at the very same addresses; any other overlap reads what was written.
  const bool same = dst.data == src.data && dst.rowStride == src.rowStride &&
                    dst.pixelStride == src.pixelStride && dst.channelStride == src.channelStride &&
                    dst.alpha == src.alpha;
  // may_share_memory compares the bounds of the memory, not the elements. For out=x[1::2] and
  // array=x[::2] it can say yes although no byte is shared; that costs a copy but doesn't change
  // the result.
  if (!same && py::module_::import("numpy").attr("may_share_memory")(a, target).cast<bool>()) {
    a = py::array(a.attr("copy")());
    // src still points into the old array, so it must be taken again from the copy.
    src = channelsOf(a, "array");
  }
  {
    py::gil_scoped_release released;
    changeChannels(src, dst, match, colour);
  }
  return target;
}

// The array as the writers take it: a bool mask drawn black where True, or the colours.
std::function<QImage()> pictureSource(const py::object& array) {
  // The functions returned hold pointers and sizes but no Python reference, so they can run and be
  // destroyed without the GIL. In exchange, the caller has to keep the array alive until they have
  // run.
  const py::array a = arrayArgument(array, "array");
  if (isMask(a)) {
    const ByteRows rows = maskRowsOf(a, "array");
    const int width = int(a.shape(1)), height = int(a.shape(0));
    return [rows, width, height] { return pictureFromMask(rows, width, height); };
  }
  // Caught here so that the message can mention masks: a uint8 array of shape (H, W) is refused
  // and its dtype named.
  if (a.ndim() == 2)
    throw py::type_error("array must be a (H, W) bool mask or a uint8 (H, W, 3) or (H, W, 4) array, not " +
                         py::str(a.dtype()).cast<std::string>() + " of 2 dimensions");
  const ChannelRows rows = channelsOf(a, "array");
  return [rows] { return pictureFromChannels(rows); };
}

// Call it after pictureSource, which has by then refused what is no array of a fitting shape; the
// borrow here checks nothing. Without this test, an empty array would give a null picture and be
// reported as a lack of memory.
void checkSize(const py::object& array) {
  const py::array a = py::reinterpret_borrow<py::array>(array);
  if (a.shape(0) == 0 || a.shape(1) == 0)
    throw py::value_error("an empty array cannot be written as a picture");
}

void writeCall(const py::object& path, const py::object& array, const py::object& format,
               const py::object& pngLevel, const py::object& jpegQuality, bool progressive, bool replace) {
  const QString target = pathOf(path);
  // The target goes in as well, because with format None its extension decides.
  const SaveSettings settings = saveSettingsOf(format, target, pngLevel, jpegQuality, progressive);
  const std::function<QImage()> source = pictureSource(array);
  checkSize(array);
  const SaveMode mode = replace ? SaveMode::Replace : SaveMode::NoReplace;
  // Shared with the function below, so the outcome remains valid for the work even if this call is
  // left by an exception first.
  auto outcome = std::make_shared<codec::Outcome>();
  runReleased([source, settings, target, mode, outcome](CallState& state) {
    const QImage picture = source();
    // Set once the picture is built, the last step that goes through the array's rows; the saving
    // that follows uses picture.
    state.inputsDone = true;
    *outcome = picture.isNull() ? codec::Outcome{Status::NoMemory, {}}
                                : savePictureFile(picture, settings, target, mode, &state.stop);
  });
  // The error gets the path as the caller gave it, not the converted QString.
  if (!outcome->ok())
    raiseStatus(outcome->status, english(*outcome), py::module_::import("os").attr("fspath")(path));
}

py::bytes encodeCall(const py::object& array, const py::object& format, const py::object& pngLevel,
                     const py::object& jpegQuality, bool progressive) {
  if (format.is_none())
    throw py::type_error("encode needs the format: \"png\", \"bmp\", \"jpeg\", \"tiff\" or \"webp\"");
  const SaveSettings settings = saveSettingsOf(format, {}, pngLevel, jpegQuality, progressive);
  const std::function<QImage()> source = pictureSource(array);
  checkSize(array);
  QByteArray bytes;
  codec::Outcome outcome;
  {
    py::gil_scoped_release released;
    const QImage picture = source();
    if (picture.isNull()) {
      outcome = {Status::NoMemory, {}};
    } else {
      // The block ends the buffer's life before bytes is read below.
      QBuffer device(&bytes);
      device.open(QIODevice::WriteOnly);
      outcome = writePicture(picture, settings, device);
    }
  }
  if (!outcome.ok()) raiseStatus(outcome.status, english(outcome), py::none());
  // Copies the data into a Python object, so it has to come after the released scope. The size is
  // passed because the data may hold NULs.
  return py::bytes(bytes.constData(), std::size_t(bytes.size()));
}

// "-" is standard input or output to pelorin-cli; here it is the file of that name.
QString fileNamed(const py::object& path) {
  const QString name = pathOf(path);
  // Just the bare name is rewritten; "out/-" is left as it is.
  return name == u"-" ? QStringLiteral("./-") : name;
}

py::object runFile(PassKind pass, const py::object& src, const py::object& dst, const py::object& find,
                   const py::object& write, const py::object& tolerance, const py::object& format,
                   const py::object& pngLevel, const py::object& jpegQuality, bool progressive,
                   bool replace) {
  cli::CliOptions options;
  options.language = Language::English;
  options.pass = pass;
  // The arguments are converted before any file is opened, so a wrong colour or tolerance leaves
  // the disk untouched.
  options.match = matchOf(find, tolerance);
  // mask_file passes None, and options.write then keeps its default.
  if (!write.is_none()) options.write = colourOf(write, "write");
  options.outFile = fileNamed(dst);
  options.inputs = {fileNamed(src)};
  // Needs options.outFile to be set already, since without a format the settings depend on that
  // name.
  options.save = saveSettingsOf(format, options.outFile, pngLevel, jpegQuality, progressive);
  options.force = replace;
  const py::object os = py::module_::import("os");
  const py::object input = os.attr("fspath")(src), output = os.attr("fspath")(dst);
  auto outcome = std::make_shared<cli::FileOutcome>();
  runReleased([options, outcome](CallState& state) {
    // Set at once, as the work reads files and its own copy of options, and no memory of a Python
    // object.
    state.inputsDone = true;
    // One input and its -o: the plan has no collisions to find, only a refusal of the output.
    const cli::OutputPlan plan = cli::planOutputs(options);
    *outcome = cli::processFile(plan.jobs.front(), options, threadBudget(0), &state.stop);
  });
  if (!outcome->ok()) {
    // A failure before the picture was read is the input's, or a refused output's.
    const bool refused = outcome->status == Status::Exists && outcome->width == 0;
    // A width of 0 means that no picture was read. A missing src thus names the input, while a
    // full disk after reading 640 columns names the output; Exists with width 0 is the refused
    // output.
    const bool writing = outcome->width > 0 || refused;
    // pelorin-cli's refusal names its options; the status's own words fit a call.
    raiseStatus(outcome->status, refused ? english(codec::Outcome{Status::Exists}) : outcome->error,
                writing ? output : input);
  }
  // Warnings are matched by their text, so this must be fetched in the language set in options.
  // Others in the list are not passed on.
  const QString cutShort = cli::text(cli::Msg::CutShort, Language::English);
  for (const QString& warning : outcome->warnings)
    if (warning == cutShort) warnIncomplete(warning);
  return types().attr("FileStats")(input, output, outcome->width, outcome->height, outcome->matched);
}

// pelorin-cli's name under --out-dir for an input: its base name, the suffix and the format's extension.
py::object outputFor(const py::object& src, const py::object& outDir, const std::string& suffix,
                     const py::object& format) {
  cli::CliOptions options;
  options.outDir = pathOf(outDir);
  options.suffix = QString::fromStdString(suffix);
  // A slash would turn part of the name into a folder and move the file out of outDir.
  if (options.suffix.contains(u'/')) throw py::value_error("suffix must not hold a /");
  // 0 and 88 merely fill the parameters with the usual defaults; the call returns a name and
  // writes no picture.
  options.save = saveSettingsOf(format, {}, py::int_(0), py::int_(88), false);
  // The name goes back through bytes and os.fsdecode, so that one which is not valid UTF-8 still
  // becomes a str that Python can open.
  const QByteArray name = codec::encodePath(cli::outputFor(pathOf(src), options));
  return py::module_::import("os").attr("fsdecode")(py::bytes(name.constData(), std::size_t(name.size())));
}

}  // namespace

}  // namespace pelorin::python

PYBIND11_MODULE(_pelorin, m) {
  using namespace pelorin;
  using namespace pelorin::python;
  m.doc() = docs::kModule;
  // The docstrings open with signatures of their own, in the words of the stubs.
  py::options options;
  // Holds as long as the options object lives, so it must come before the first def and cover
  // addLabelFunctions too.
  options.disable_function_signatures();
  noteMainThread();
  m.attr("__version__") = kVersion;

  // raiseStatus casts a Status to Python, which works because the type is registered here. A
  // status added to the C++ enum needs its own line to have a name in Python.
  py::enum_<codec::Status>(m, "Status", docs::kStatus)
      .value("Ok", codec::Status::Ok)
      .value("Incomplete", codec::Status::Incomplete)
      .value("EmptyPath", codec::Status::EmptyPath)
      .value("NotFound", codec::Status::NotFound)
      .value("NotRegularFile", codec::Status::NotRegularFile)
      .value("EmptyFile", codec::Status::EmptyFile)
      .value("IsFolder", codec::Status::IsFolder)
      .value("PermissionDenied", codec::Status::PermissionDenied)
      .value("NameTooLong", codec::Status::NameTooLong)
      .value("ReadFailed", codec::Status::ReadFailed)
      .value("NotPicture", codec::Status::NotPicture)
      .value("Unsupported", codec::Status::Unsupported)
      .value("TooLarge", codec::Status::TooLarge)
      .value("RowTooLarge", codec::Status::RowTooLarge)
      .value("NoMemory", codec::Status::NoMemory)
      .value("Truncated", codec::Status::Truncated)
      .value("Corrupt", codec::Status::Corrupt)
      .value("BadSettings", codec::Status::BadSettings)
      .value("TooLargeForFormat", codec::Status::TooLargeForFormat)
      .value("NoSpace", codec::Status::NoSpace)
      .value("QuotaExceeded", codec::Status::QuotaExceeded)
      .value("ReadOnlyFileSystem", codec::Status::ReadOnlyFileSystem)
      .value("Exists", codec::Status::Exists)
      .value("NotWritableTarget", codec::Status::NotWritableTarget)
      .value("WriteFailed", codec::Status::WriteFailed);

  // The default of write for change and change_file; being a tuple, it can't be altered through
  // one of them.
  const py::tuple white = py::make_tuple(255, 255, 255);
  m.def("read", &readCall, docs::kRead, "source"_a);
  addLabelFunctions(m);
  m.def("mask", &maskCall, docs::kMask, "array"_a, "find"_a, "tolerance"_a = 0);
  m.def("change", &changeCall, docs::kChange, "array"_a, "find"_a, "write"_a = white, "tolerance"_a = 0,
        "out"_a = py::none());
  m.def("count", &countCall, docs::kCount, "array"_a, "find"_a, "tolerance"_a = 0);
  m.def("write", &writeCall, docs::kWrite, "path"_a, "array"_a, "format"_a = py::none(), "png_level"_a = 0,
        "jpeg_quality"_a = 88, "progressive"_a = false, "replace"_a = true);
  m.def("encode", &encodeCall, docs::kEncode, "array"_a, "format"_a, "png_level"_a = 0, "jpeg_quality"_a = 88,
        "progressive"_a = false);
  m.def(
      "mask_file",
      [](const py::object& src, const py::object& dst, const py::object& find, const py::object& tolerance,
         const py::object& format, const py::object& pngLevel, const py::object& jpegQuality,
         bool progressive, bool replace) {
        // None stands for the write colour, which a mask doesn't have.
        return runFile(PassKind::Mask, src, dst, find, py::none(), tolerance, format, pngLevel, jpegQuality,
                       progressive, replace);
      },
      docs::kMaskFile, "src"_a, "dst"_a, "find"_a, "tolerance"_a = 0, py::kw_only(), "format"_a = py::none(),
      "png_level"_a = 0, "jpeg_quality"_a = 88, "progressive"_a = false, "replace"_a = true);
  // The parameters of the lambda must follow the order of the names below, since pybind11 pairs
  // them by position. write stands before tolerance in both.
  m.def(
      "change_file",
      [](const py::object& src, const py::object& dst, const py::object& find, const py::object& write,
         const py::object& tolerance, const py::object& format, const py::object& pngLevel,
         const py::object& jpegQuality, bool progressive, bool replace) {
        return runFile(PassKind::Change, src, dst, find, write, tolerance, format, pngLevel, jpegQuality,
                       progressive, replace);
      },
      docs::kChangeFile, "src"_a, "dst"_a, "find"_a, "write"_a = white, "tolerance"_a = 0, py::kw_only(),
      "format"_a = py::none(), "png_level"_a = 0, "jpeg_quality"_a = 88, "progressive"_a = false,
      "replace"_a = true);
  m.def(
      "set_threads", [](int threads) { setThreadLimit(threads); }, docs::kSetThreads, "n"_a);
  m.def("get_threads", &threadLimit, docs::kGetThreads);
  // The underscore marks this and the next function as internal to the package; neither has a
  // docstring.
  m.def("_wait_for_abandoned_work", &waitForAbandonedWork);
  m.def("_output_for", &outputFor, "src"_a, "out_dir"_a, "suffix"_a = "", "format"_a = py::none());
}
