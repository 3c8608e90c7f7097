// Saving: encoding 6000 x 4000 pictures with each PNG choice and with JPEG quality 88 (baseline and
// progressive), beside Qt's own PNG and JPEG writers and an OpenCV-style PNG (libpng with OpenCV's
// default settings) on the same pixels, in one run. Each result reports its size in bytes.
//
//   save_bench [--dump=DIR] [benchmark flags]
// --dump writes the three pictures as lossless PNG files into DIR first, for running ImageMagick,
// optipng and zopflipng on the same pixels (see bench/README.md).

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstring>

#include "codec/JpegWriter.h"
#include "codec/PngWriter.h"
#include "support/TestPictures.h"

namespace {

using namespace pelorin;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

enum Picture { Photo, Flat, Mask };

const QImage& picture(int which) {
  static const QImage photo = test::photoLikePicture(kWidth, kHeight);
  static const QImage flat = test::flatPicture(kWidth, kHeight);
  static const QImage mask = test::maskPicture(kWidth, kHeight);
  return which == Photo ? photo : which == Flat ? flat : mask;
}

const char* pictureName(int which) { return which == Photo ? "photo" : which == Flat ? "flat" : "mask"; }

template <typename Encode>
void run(benchmark::State& state, Encode encode) {
  qint64 bytes = 0;
  for (auto _ : state) {
    QByteArray out;
    out.reserve(64 << 20);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!encode(buffer)) state.SkipWithError("encoding failed");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
  state.counters["MB/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 3 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChooseLayout(benchmark::State& state) {
  const QImage& image = picture(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(codec::choosePngLayout(image));
  state.SetLabel(pictureName(int(state.range(0))));
}

void BM_PngOurs(benchmark::State& state) {
  const QImage& image = picture(int(state.range(0)));
  const auto choice = codec::PngCompression(state.range(1));
  run(state, [&](QIODevice& d) { return codec::writePng(image, choice, d, nullptr); });
  state.SetLabel(pictureName(int(state.range(0))));
}

void BM_JpegOurs(benchmark::State& state) {
  const QImage& image = picture(int(state.range(0)));
  const bool progressive = state.range(1) != 0;
  run(state, [&](QIODevice& d) { return codec::writeJpeg(image, {88, progressive}, d).ok(); });
  state.SetLabel(pictureName(int(state.range(0))));
}

void BM_PngQt(benchmark::State& state) {
  const QImage& image = picture(int(state.range(0)));
  run(state, [&](QIODevice& d) { return QImageWriter(&d, "png").write(image); });
  state.SetLabel(pictureName(int(state.range(0))));
}

void BM_JpegQt(benchmark::State& state) {
  const QImage& image = picture(int(state.range(0)));
  run(state, [&](QIODevice& d) {
    QImageWriter writer(&d, "jpeg");
    writer.setQuality(88);
    return writer.write(image);
  });
  state.SetLabel(pictureName(int(state.range(0))));
}

// OpenCV's imwrite defaults for PNG: 8-bit RGB, only the Sub filter, zlib level 1 with run-length
// matching (Z_RLE), libpng's 8 KB image data chunks.
void writeRows(png_structp png, png_bytep data, size_t length) {
  static_cast<QIODevice*>(png_get_io_ptr(png))->write(reinterpret_cast<const char*>(data), qint64(length));
}
void flushRows(png_structp) {}

// Holds nothing with a destructor: longjmp may leave it.
bool encodeOpenCvStyle(png_structp png, png_infop info, const QImage& image, QIODevice& device,
                       png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &device, writeRows, flushRows);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      row[3 * x] = png_byte(qRed(p[x]));
      row[3 * x + 1] = png_byte(qGreen(p[x]));
      row[3 * x + 2] = png_byte(qBlue(p[x]));
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

bool openCvStylePng(const QImage& image, QIODevice& device) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(std::size_t(image.width()) * 3);
  const bool ok = info && encodeOpenCvStyle(png, info, image, device, row.data());
  png_destroy_write_struct(&png, &info);
  return ok;
}

void BM_PngOpenCvStyle(benchmark::State& state) {
  const QImage& image = picture(int(state.range(0)));
  run(state, [&](QIODevice& d) { return openCvStylePng(image, d); });
  state.SetLabel(pictureName(int(state.range(0))));
}

void registerAll() {
  for (int p : {Photo, Flat, Mask}) {
    benchmark::RegisterBenchmark("ChooseLayout", BM_ChooseLayout)->Arg(p)->Unit(benchmark::kMillisecond);
    for (int choice : {0, 1})
      benchmark::RegisterBenchmark("PngOurs", BM_PngOurs)
          ->Args({p, choice})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1);
    // The slowest choice: one iteration is enough.
    benchmark::RegisterBenchmark("PngOurs", BM_PngOurs)
        ->Args({p, 2})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("PngQt", BM_PngQt)->Arg(p)->Unit(benchmark::kMillisecond)->MinTime(1);
    benchmark::RegisterBenchmark("PngOpenCvStyle", BM_PngOpenCvStyle)
        ->Arg(p)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1);
    for (int progressive : {0, 1})
      benchmark::RegisterBenchmark("JpegOurs", BM_JpegOurs)
          ->Args({p, progressive})
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1);
    benchmark::RegisterBenchmark("JpegQt", BM_JpegQt)->Arg(p)->Unit(benchmark::kMillisecond)->MinTime(1);
  }
}

bool dumpPictures(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  for (int p : {Photo, Flat, Mask}) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(pictureName(p)) + QStringLiteral(".png")));
    if (!file.open(QIODevice::WriteOnly) ||
        !codec::writePng(picture(p), codec::PngCompression::Fast, file, nullptr))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dump=", 7) == 0) {
      if (!dumpPictures(QString::fromLocal8Bit(argv[i] + 7))) return 1;
      continue;
    }
    rest.push_back(argv[i]);
  }
  int restCount = int(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
