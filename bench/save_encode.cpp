// SPDX-License-Identifier: MIT
// Saving: the six benchmark pictures (bench/BenchPictures.h) at 6000 x 4000 through each PNG choice,
// libpng at zlib's default, and, where installed, ImageMagick, libvips and zopflipng, all in one run;
// and JPEG quality 88 (baseline and progressive) beside Qt's writer and the other tools on three of them.
// Each result reports its size in bytes; the other tools run as processes, timed from start to exit.
//
//   save_bench [benchmark flags]

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <map>

#include "codec/JpegWriter.h"
#include "codec/PngRowWriter.h"
#include "codec/PngRows.h"
#include "codec/PngWriter.h"
#include "fixtures/BenchPictures.h"

namespace {

using namespace pelorin;
using bench::BenchPicture;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Each picture is made at the first request and then kept. The reference stays valid as later
// pictures are added, since std::map never moves its nodes. Benchmarks call this before their
// timed loop, so making a picture is not timed.
const QImage& picture(BenchPicture which) {
  static std::map<BenchPicture, QImage> made;
  auto found = made.find(which);
  if (found == made.end()) found = made.emplace(which, bench::benchPicture(which, kWidth, kHeight)).first;
  return found->second;
}

// Relies on registerAll() passing the picture as the first argument of each benchmark.
BenchPicture pictureOf(const benchmark::State& state) { return BenchPicture(state.range(0)); }

// The shared loop for in-process encoders: encode takes a device and returns false on failure.
// Each round writes to a new buffer, so the size reported is that of the last round's output
// alone.
template <typename Encode>
void run(benchmark::State& state, Encode encode) {
  qint64 bytes = 0;
  for (auto _ : state) {
    QByteArray out;
    // 80 << 20 is 83,886,080 bytes, more than the 72,000,000 of the raw picture at three bytes a
    // pixel, so output up to that size never makes the array grow while it is timed.
    out.reserve(80 << 20);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The rest of this round still runs; the loop then ends and the result is reported as an
    // error.
    if (!encode(buffer)) state.SkipWithError("encoding failed");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
  state.SetLabel(bench::benchPictureName(pictureOf(state)));
}

void BM_ChooseLayout(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  for (auto _ : state) benchmark::DoNotOptimize(codec::choosePngLayout(image));
  state.SetLabel(bench::benchPictureName(pictureOf(state)));
}

// Our writer: choice range(1) on range(2) threads (0: every core).
void BM_PngOurs(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  // The cast is unchecked; registerAll() passes 0, 1 and 2.
  const auto choice = codec::PngCompression(state.range(1));
  const int threads = int(state.range(2));
  run(state, [&](QIODevice& d) { return codec::writePng(image, choice, d, threads).ok(); });
}

// The same file from bands of 64 rows, its layout found beforehand as a job's survey finds it.
void BM_PngRows(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  const auto choice = codec::PngCompression(state.range(1));
  const int threads = int(state.range(2));
  // Found outside the timed lambda, so the time leaves out the search that BM_ChooseLayout
  // measures by itself.
  const codec::PngLayout layout = codec::choosePngLayout(image);
  run(state, [&](QIODevice& d) {
    // The writer is bound to the round's device, so every round needs its own, and making it is
    // part of the time.
    const auto writer = codec::makePngRowWriter(d, image.width(), image.height(), layout, choice, threads);
    // 4000 rows make 62 full bands (3968 rows) and a last one of 32; std::min keeps that last band
    // from reading past the picture.
    for (int y = 0; y < image.height(); y += 64)
      if (!writer->write(image.constScanLine(y), image.bytesPerLine(), std::min(64, image.height() - y)).ok())
        return false;
    // Has to come after the last band, and its result decides the round too: a failure here counts
    // like a failed band.
    return writer->finish().ok();
  });
}

// libpng as most programs call it: 8-bit RGB, every filter tried per row, zlib's default level.
void writeRows(png_structp png, png_bytep data, size_t length) {
  // The pointer is the one encodeLibpng() hands to png_set_write_fn(), a QIODevice*, so it must be
  // cast back to exactly that type.
  static_cast<QIODevice*>(png_get_io_ptr(png))->write(reinterpret_cast<const char*>(data), qint64(length));
}
// Empty but needed: given a null flush function, libpng falls back to its own, which takes the io
// pointer for a FILE*.
void flushRows(png_structp) {}

// Holds nothing with a destructor: longjmp may leave it.
bool encodeLibpng(png_structp png, png_infop info, const QImage& image, QIODevice& device, png_bytep row) {
  // The direct call returns 0 and goes on. When libpng meets an error in any later call, it jumps
  // back here with a nonzero value, and the function returns false, leaving the cleanup to
  // libpngDefault().
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &device, writeRows, flushRows);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // libpng needs this order: the header set, the info written, then every row from the top, then
  // png_write_end().
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // QRgb is 0xAARRGGBB in one word, so 0xFF3C8214 becomes the bytes 3C 82 14 and alpha is
      // dropped. The cast above needs a picture with 32-bit pixels.
      row[3 * x] = png_byte(qRed(p[x]));
      row[3 * x + 1] = png_byte(qGreen(p[x]));
      row[3 * x + 2] = png_byte(qBlue(p[x]));
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// Owns the libpng structs and the row buffer, so that they are released here whether
// encodeLibpng() returns normally or after a jump.
bool libpngDefault(const QImage& image, QIODevice& device) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A failed first call leaves info null as well, so the one test of info below covers both.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(std::size_t(image.width()) * 3);
  const bool ok = info && encodeLibpng(png, info, image, device, row.data());
  png_destroy_write_struct(&png, &info);
  return ok;
}

// The time includes packing each row into three bytes a pixel, which libpngDefault() does as it
// writes.
void BM_PngLibpng(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  run(state, [&](QIODevice& d) { return libpngDefault(image, d); });
}

// Input files for the other tools, written once per picture: PPM, libvips' own format and
// libpng's default PNG.
QString peerFolder() {
  // Made at the first call and removed with its contents when the program exits, so all peer
  // benchmarks share the same input files.
  static QTemporaryDir dir;
  return dir.path();
}

// Returns the path of the picture in the format the suffix names, making it if it is not there
// yet. The PPM comes first whatever the suffix, because vips makes its .v file from it; the PNG is
// encoded straight from the picture in memory.
QString inputFile(BenchPicture which, const char* suffix) {
  const QString base = QDir(peerFolder()).filePath(QString::fromLatin1(bench::benchPictureName(which)));
  const QString path = base + QString::fromLatin1(suffix);
  if (QFileInfo::exists(path)) return path;
  const QString ppm = base + QStringLiteral(".ppm");
  if (!QFileInfo::exists(ppm)) picture(which).convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
  if (path.endsWith(QStringLiteral(".v")))
    QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), ppm, path});
  if (path.endsWith(QStringLiteral(".png"))) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) libpngDefault(picture(which), file);
  }
  return path;
}

struct Peer {
  const char* name;
  const char* program;  // an absolute path, or a name looked up on PATH
  const char* input;    // the suffix of its input file
  // The name picks the command line, and any name but the first two gets zopflipng's form, where
  // -y overwrites without asking. A new tool in kPeers with other arguments needs its own branch.
  QStringList arguments(const QString& in, const QString& out) const {
    if (std::string(name) == "ImageMagick") return {in, out};
    if (std::string(name) == "libvips") return {QStringLiteral("copy"), in, out};
    return {QStringLiteral("-y"), in, out};
  }
};

// /usr/bin/convert is ImageMagick itself; elsewhere on PATH there may be a stand-in of that name.
const Peer kPeers[] = {{"ImageMagick", "/usr/bin/convert", ".ppm"},
                       {"libvips", "vips", ".v"},
                       {"zopflipng", "zopflipng", ".png"}};

// An empty result means not installed. An absolute path is only checked for existence, while a
// bare name is searched for on PATH.
QString programPath(const Peer& peer) {
  if (peer.program[0] == '/')
    return QFileInfo::exists(QString::fromLatin1(peer.program)) ? peer.program : QString();
  return QStandardPaths::findExecutable(QString::fromLatin1(peer.program));
}

void BM_PngPeer(benchmark::State& state) {
  const Peer& peer = kPeers[state.range(1)];
  const QString program = programPath(peer);
  if (program.isEmpty()) {
    // With the state already skipped, the loop below runs no rounds.
    state.SkipWithError("not installed");
    for (auto _ : state) {
    }
    return;
  }
  // Made before the loop, so that writing the input is not timed.
  const QString in = inputFile(pictureOf(state), peer.input);
  const QString out = QDir(peerFolder()).filePath(QStringLiteral("out.png"));
  qint64 bytes = 0;
  for (auto _ : state) {
    // All tools write to this same path. Without the removal, a tool that wrote nothing would be
    // credited with the size of an earlier output; now it reports 0.
    QFile::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const int code = QProcess::execute(program, peer.arguments(in, out));
    // Registered with UseManualTime(), so this value is the time reported: it covers the process
    // from start to exit, but not the removal or the size lookup.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // QProcess::execute() also returns a negative code when the program cannot be started or
    // crashes, so those cases end here too.
    if (code != 0) state.SkipWithError("the tool failed");
    bytes = QFileInfo(out).size();
  }
  state.counters["bytes"] = double(bytes);
  state.SetLabel(std::string(bench::benchPictureName(pictureOf(state))) + " " + peer.name);
}

void BM_JpegOurs(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  const bool progressive = state.range(1) != 0;
  run(state, [&](QIODevice& d) { return codec::writeJpeg(image, {88, progressive}, d).ok(); });
}

// The same file from bands of 64 rows, grey told as writeJpeg finds it.
void BM_JpegRows(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  const bool progressive = state.range(1) != 0;
  // The writer is made before it sees any row, so it has to be told whether the picture is grey.
  // Mask is the one picture for which this is true.
  const bool grey = pictureOf(state) == BenchPicture::Mask;
  run(state, [&](QIODevice& d) {
    const auto writer = codec::makeJpegRowWriter(d, image.width(), image.height(), {88, progressive}, grey);
    for (int y = 0; y < image.height(); y += 64)
      if (!writer->write(image.constScanLine(y), image.bytesPerLine(), std::min(64, image.height() - y)).ok())
        return false;
    return writer->finish().ok();
  });
}

void BM_JpegQt(benchmark::State& state) {
  const QImage& image = picture(pictureOf(state));
  run(state, [&](QIODevice& d) {
    QImageWriter writer(&d, "jpeg");
    // Nothing but the quality is set; the rest stays at Qt's defaults.
    writer.setQuality(88);
    return writer.write(image);
  });
}

// The other tools' JPEG at quality 88 with optimised tables where they offer them, as processes
// (reading their input included): range(1) indexes kJpegPeers.
struct JpegPeer {
  const char* name;
  const char* program;
  const char* input;
  QStringList arguments(const QString& in, const QString& out) const {
    const std::string n = name;
    if (n == "ImageMagick" || n == "GraphicsMagick") {
      QStringList a{in, QStringLiteral("-quality"), QStringLiteral("88"), out};
      // gm takes its subcommand first, giving "gm convert in -quality 88 out".
      if (n == "GraphicsMagick") a.prepend(QStringLiteral("convert"));
      return a;
    }
    // libvips reads save options from brackets after the file name, so they are part of the output
    // argument.
    if (n == "libvips") return {QStringLiteral("copy"), in, out + QStringLiteral("[Q=88,optimize_coding]")};
    // Any other name lands here, which is OpenCV through Python. After -c, sys.argv[0] is "-c"
    // itself, so the input is argv[1] and the output argv[2].
    return {QStringLiteral("-c"),
            QStringLiteral("import cv2, sys; cv2.imwrite(sys.argv[2], cv2.imread(sys.argv[1]), "
                           "[cv2.IMWRITE_JPEG_QUALITY, 88, cv2.IMWRITE_JPEG_OPTIMIZE, 1])"),
            in, out};
  }
};

// For OpenCV the program looked up is the interpreter: where Python is present but cv2 is not, the
// import fails and the result reads "the tool failed", not "not installed".
const JpegPeer kJpegPeers[] = {{"ImageMagick", "/usr/bin/convert", ".ppm"},
                               {"GraphicsMagick", "gm", ".ppm"},
                               {"libvips", "vips", ".v"},
                               {"OpenCV", "/usr/bin/python3", ".ppm"}};

void BM_JpegPeer(benchmark::State& state) {
  const JpegPeer& peer = kJpegPeers[state.range(1)];
  // programPath() takes a Peer and reads nothing but its program, so the other fields just fill
  // the struct.
  const QString program = programPath(Peer{peer.name, peer.program, peer.input});
  if (program.isEmpty()) {
    state.SkipWithError("not installed");
    for (auto _ : state) {
    }
    return;
  }
  const QString in = inputFile(pictureOf(state), peer.input);
  const QString out = QDir(peerFolder()).filePath(QStringLiteral("out.jpg"));
  qint64 bytes = 0;
  for (auto _ : state) {
    QFile::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const int code = QProcess::execute(program, peer.arguments(in, out));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (code != 0) state.SkipWithError("the tool failed");
    bytes = QFileInfo(out).size();
  }
  state.counters["bytes"] = double(bytes);
  state.SetLabel(std::string(bench::benchPictureName(pictureOf(state))) + " " + peer.name);
}

// Must run before RunSpecifiedBenchmarks(). Each picture gets 15 PNG results: one layout search,
// six PngOurs, four PngRows, one libpng and three tools. Each of the three JPEG pictures gets
// nine.
void registerAll() {
  for (BenchPicture p : bench::kBenchPictures) {
    const int pic = int(p);
    benchmark::RegisterBenchmark("ChooseLayout", BM_ChooseLayout)->Arg(pic)->Unit(benchmark::kMillisecond);
    for (int choice : {0, 1, 2})
      for (int threads : {0, 1}) {
        auto* b = benchmark::RegisterBenchmark("PngOurs", BM_PngOurs)
                      ->Args({pic, choice, threads})
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        // Choice 2 leaves the loop body here, so it has no PngRows result. It must also skip
        // MinTime(), as Google Benchmark does not allow a fixed iteration count together with a
        // minimum time.
        if (choice == 2) {
          b->Iterations(1);  // the slowest choice: once is enough
          continue;
        }
        b->MinTime(1);
        benchmark::RegisterBenchmark("PngRows", BM_PngRows)
            ->Args({pic, choice, threads})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1);
      }
    benchmark::RegisterBenchmark("PngLibpng", BM_PngLibpng)
        ->Arg(pic)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    // The bound is the length of kPeers, written by hand: change both together, as BM_PngPeer
    // indexes the array without a check.
    for (int peer = 0; peer < 3; ++peer)
      benchmark::RegisterBenchmark("PngPeer", BM_PngPeer)
          ->Args({pic, peer})
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
  }
  for (BenchPicture p : {BenchPicture::Photo, BenchPicture::Flat, BenchPicture::Mask}) {
    for (int progressive : {0, 1}) {
      benchmark::RegisterBenchmark("JpegOurs", BM_JpegOurs)
          ->Args({int(p), progressive})
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1);
      benchmark::RegisterBenchmark("JpegRows", BM_JpegRows)
          ->Args({int(p), progressive})
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1);
    }
    benchmark::RegisterBenchmark("JpegQt", BM_JpegQt)->Arg(int(p))->Unit(benchmark::kMillisecond)->MinTime(1);
    for (int peer = 0; peer < int(std::size(kJpegPeers)); ++peer)
      benchmark::RegisterBenchmark("JpegPeer", BM_JpegPeer)
          ->Args({int(p), peer})
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform plugin when constructed. A
  // platform set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
