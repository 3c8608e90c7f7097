// SPDX-License-Identifier: MIT
#include "Arguments.h"

#include <QByteArray>
#include <climits>
#include <string>

#include "cli/CliOptions.h"
#include "codec/FileAccess.h"
#include "color/ColourText.h"

namespace pelorin::python {

namespace {

// The unqualified class name, so a numpy array comes out as "ndarray" and None as "NoneType".
std::string typeName(const py::handle& object) {
  return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// Written as Python prints a shape: (4, 6) for two axes, (5,) with the trailing comma for one, and
// () for an array of no axes.
std::string shapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < array.ndim(); ++i) {
    if (i) text += ", ";
    text += std::to_string(array.shape(i));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

std::string dtypeText(const py::array& array) { return py::str(array.dtype()).cast<std::string>(); }

// An integer in [lo, hi]: a TypeError for what is no integer, a ValueError outside the range.
int integerOf(const py::handle& value, const char* name, int lo, int hi) {
  // Takes int, bool and whatever else has __index__, numpy integers included, but no float, not
  // even 3.0. The result is a new reference, released as soon as its value is read.
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    PyErr_Clear();
    throw py::type_error(std::string(name) + " must be an integer " + std::to_string(lo) + ".." +
                         std::to_string(hi) + ", not " + typeName(value));
  }
  const long long v = PyLong_AsLongLong(index);
  Py_DECREF(index);
  // -1 is both a possible value and the error return, so the error flag decides. An integer too
  // big for long long sets it; the flag is cleared here and the value is refused below as out of
  // range, like any other.
  if (v == -1 && PyErr_Occurred())
    PyErr_Clear();
  else if (v >= lo && v <= hi)
    return int(v);
  throw py::value_error(std::string(name) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) +
                        ", not " + py::repr(value).cast<std::string>());
}

// numpy counts an axis in py::ssize_t, the row structures in int; a longer axis is refused here
// before the cast could cut it short.
int side(const py::array& array, int axis, const char* name) {
  if (array.shape(axis) > INT_MAX)
    throw py::value_error(std::string(name) + " is too large: " + shapeText(array));
  return int(array.shape(axis));
}

bool isTriple(const py::handle& object) {
  // Both are sequences too: the items of b"abc" are the integers 97, 98 and 99, which would
  // otherwise pass for a colour.
  if (py::isinstance<py::str>(object) || py::isinstance<py::bytes>(object)) return false;
  // PySequence_Size gives -1 with a Python error set when the object cannot tell its length, hence
  // the clearing before the plain false.
  if (!PySequence_Check(object.ptr()) || PySequence_Size(object.ptr()) != 3) {
    PyErr_Clear();
    return false;
  }
  const py::sequence items = py::reinterpret_borrow<py::sequence>(object);
  // An ndarray type has the __index__ slot whatever its shape, so the rows of a (3, 3) array would
  // look like integers. Leaving arrays out makes that three colours and not one, while the scalars
  // of a (3,) array still count as channels.
  for (const py::handle item : items)
    if (!PyIndex_Check(item.ptr()) || py::isinstance<py::array>(item)) return false;
  return true;
}

}  // namespace

py::array arrayArgument(const py::handle& object, const char* name) {
  if (!py::isinstance<py::array>(object))
    throw py::type_error(std::string(name) + " must be a numpy array, not " + typeName(object));
  return py::reinterpret_borrow<py::array>(object);
}

ChannelRows channelsOf(const py::array& array, const char* name, bool writable) {
  if (array.dtype().kind() != 'u' || array.dtype().itemsize() != 1)
    throw py::type_error(std::string(name) + " must be an array of dtype uint8, not " + dtypeText(array));
  if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4))
    throw py::value_error(std::string(name) + " must have the shape (H, W, 3) or (H, W, 4), not " +
                          shapeText(array));
  if (writable && !array.writeable()) throw py::value_error(std::string(name) + " is read-only");
  ChannelRows rows;
  // No copy is made: the rows point into the array's own memory, so the array must outlive them.
  // The const is cast away even when writable is false, and then nothing may be written through
  // this pointer.
  rows.data = static_cast<std::uint8_t*>(const_cast<void*>(array.data()));
  rows.height = side(array, 0, name);
  rows.width = side(array, 1, name);
  // Strides are in bytes and signed. A packed (4000, 6000, 3) array has 18000, 3 and 1; a view
  // flipped with [::-1] has a negative row stride, with data at its first row as seen.
  rows.rowStride = array.strides(0);
  rows.pixelStride = array.strides(1);
  rows.channelStride = array.strides(2);
  rows.alpha = array.shape(2) == 4;
  return rows;
}

bool isMask(const py::array& array) {
  return array.ndim() == 2 && array.dtype().kind() == 'b' && array.dtype().itemsize() == 1;
}

ByteRows maskRowsOf(const py::array& array, const char* name) {
  if (!isMask(array))
    throw py::type_error(std::string(name) + " must be a (H, W) bool array, not " + dtypeText(array) + " " +
                         shapeText(array));
  // Called only for the size check; the results are dropped because no height or width is stored
  // in the rows here.
  side(array, 0, name);
  side(array, 1, name);
  ByteRows rows;
  rows.data = static_cast<std::uint8_t*>(const_cast<void*>(array.data()));
  rows.rowStride = array.strides(0);
  rows.pixelStride = array.strides(1);
  return rows;
}

PackedColor colourOf(const py::handle& colour, const char* name) {
  if (py::isinstance<py::str>(colour)) {
    const std::string text = colour.cast<std::string>();
    if (const std::optional<PackedColor> c = parseColour(QString::fromStdString(text))) return *c;
    throw py::value_error(
        std::string(name) + ": " + py::repr(colour).cast<std::string>() +
        " is no colour; expected (r, g, b) with each 0..255, \"#RRGGBB\", \"#RGB\" or an SVG "
        "colour name such as \"red\"");
  }
  if (isTriple(colour)) {
    const py::sequence items = py::reinterpret_borrow<py::sequence>(colour);
    // Makes a bad channel read as "find channel must be 0..255, not 300".
    const std::string what = std::string(name) + " channel";
    return packRgb(integerOf(items[0], what.c_str(), 0, 255), integerOf(items[1], what.c_str(), 0, 255),
                   integerOf(items[2], what.c_str(), 0, 255));
  }
  throw py::type_error(
      std::string(name) +
      " must be a colour: (r, g, b) with each 0..255, \"#RRGGBB\", \"#RGB\" or an SVG colour "
      "name, not " +
      py::repr(colour).cast<std::string>());
}

ColorMatch matchOf(const py::handle& find, const py::handle& tolerance) {
  ColorMatch match;
  match.tolerance = integerOf(tolerance, "tolerance", 0, 255);
  // One colour is tried before a sequence of them: (255, 0, 0) is a single colour, while [(255, 0,
  // 0), "red", "blue"] fails the triple test at its first item and is read as three.
  if (py::isinstance<py::str>(find) || isTriple(find)) {
    match.colours[match.count++] = colourOf(find, "find");
    return match;
  }
  // An (N, 3) array of colours, or one (3,) colour, as nested lists.
  if (py::isinstance<py::array>(find)) return matchOf(find.attr("tolist")(), tolerance);
  if (!PySequence_Check(find.ptr()) || py::isinstance<py::bytes>(find))
    throw py::type_error("find must be a colour or a sequence of colours, not " + typeName(find));
  const py::sequence colours = py::reinterpret_borrow<py::sequence>(find);
  if (colours.size() == 0) throw py::value_error("find holds no colour");
  // Checked before the loop, which stores without a bound of its own. Duplicates are kept and each
  // takes a place.
  if (colours.size() > std::size_t(kMaxMatchColours))
    throw py::value_error("find holds " + std::to_string(colours.size()) + " colours; at most " +
                          std::to_string(kMaxMatchColours) + " are looked for at once");
  for (const py::handle colour : colours) match.colours[match.count++] = colourOf(colour, "find");
  return match;
}

QString pathOf(const py::handle& path) {
  // fsencode turns the surrogate escapes Python uses for undecodable bytes back into those bytes,
  // and raises TypeError for what is no path.
  const py::object bytes = py::module_::import("os").attr("fsencode")(path);
  const std::string raw = bytes.cast<std::string>();
  return codec::decodePath(QByteArray(raw.data(), qsizetype(raw.size())));
}

SaveSettings saveSettingsOf(const py::handle& format, const QString& path, const py::handle& pngLevel,
                            const py::handle& jpegQuality, bool progressive) {
  std::optional<std::uint8_t> chosen;
  if (!format.is_none()) {
    if (!py::isinstance<py::str>(format))
      throw py::type_error("format must be \"png\", \"bmp\", \"jpeg\", \"tiff\" or \"webp\", not " +
                           typeName(format));
    chosen = saveFormatNamed(QString::fromStdString(format.cast<std::string>()));
    if (!chosen)
      throw py::value_error("format must be \"png\", \"bmp\", \"jpeg\", \"tiff\" or \"webp\", not " +
                            py::repr(format).cast<std::string>());
  }
  // An empty path names no type, which leaves the choice to format, or to PNG without one.
  const std::optional<std::uint8_t> named = path.isEmpty() ? std::nullopt : cli::formatFromName(path);
  // Only two types that are both known can clash: "png" with a name ending in .bmp is refused,
  // "png" with a name that tells no type is not.
  if (chosen && named && *chosen != *named)
    throw py::value_error("format " + py::repr(format).cast<std::string>() + " contradicts the file name " +
                          path.toStdString());
  const std::uint8_t type = chosen ? *chosen : named ? *named : SaveFormats::Png;
  // Both numbers are checked whatever the type, so a jpeg_quality of 0 is refused for a PNG as
  // well.
  const int level = integerOf(pngLevel, "png_level", 0, 2);
  const int quality = integerOf(jpegQuality, "jpeg_quality", 1, 100);
  // SaveLevel means something different for each type: 0..2 here, the quality 1..100 for JPEG. The
  // casts to eight bits lose nothing after the range checks.
  if (type == SaveFormats::Png)
    return SaveSettings{
        .SaveFormat = SaveFormats::Png, .SaveLevel = std::uint8_t(level), .SaveProgressive = 0};
  if (type == SaveFormats::Jpeg)
    return SaveSettings{.SaveFormat = SaveFormats::Jpeg,
                        .SaveLevel = std::uint8_t(quality),
                        .SaveProgressive = std::int16_t(progressive ? -1 : 0)};
  if (type == SaveFormats::Tiff)
    return SaveSettings{.SaveFormat = SaveFormats::Tiff, .SaveLevel = 0, .SaveProgressive = 0};
  if (type == SaveFormats::Webp)
    return SaveSettings{.SaveFormat = SaveFormats::Webp, .SaveLevel = 0, .SaveProgressive = 0};  // lossless
  // BMP has no branch above and takes the default settings; the level, quality and progressive
  // arguments do not reach it.
  return SaveSettings{};
}

}  // namespace pelorin::python
