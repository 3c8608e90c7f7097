// SPDX-License-Identifier: MIT
// The band readers against the whole-picture reader: for every conformance and damaged file, the
// rows handed on at any band size make exactly readPicture's picture, with its outcome.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <vector>

#include "codec/CodecLimits.h"
#include "codec/PictureFile.h"
#include "codec/PngReader.h"
#include "codec/RowStream.h"
#include "load/ReadPicture.h"
#include "support/OutcomeText.h"
#include "support/PngBytes.h"

namespace pelorin::codec {
namespace {

using namespace pelorin::test;

// Runs the PNG and BMP band readers against targets that play the receiver: Collector rebuilds the
// picture, Stopper breaks off, and the stripe checkers look at rows of pictures too large to keep.
// Input comes from test folders or is built in memory. The reader calls start once, then take for
// one band after another from the top row down, and ends with the target's outcome as soon as that
// is not Ok. PNG data also goes through a device that cannot seek, since the reader then takes
// another way.
const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);
const QString kRegressions = QStringLiteral(PELORIN_FUZZ_REGRESSIONS_DIR);

// Width, height, then pixels. The cast makes the product 64-bit; it stays below 2^62, so it fits.
constexpr RowLimits kPngSides{0x7FFFFFFF, 0x7FFFFFFF, qint64(0x7FFFFFFF) * 0x7FFFFFFF};
// The sides are set to the pixel limit as well, so neither refuses anything that the pixel count
// would let through.
constexpr RowLimits kWholeLimits{kMaxPixels, kMaxPixels, kMaxPixels};

// Collects the rows into a picture, and checks that they come as a band reader must hand them.
class Collector : public RowTarget {
 public:
  // Makes the picture that take() fills. Callers here pass limits of at most 0x7FFFFFFF a side, so
  // the narrowing to int loses nothing.
  Outcome start(qint64 width, qint64 height) override {
    ++starts;
    picture = QImage(int(width), int(height), QImage::Format_RGB32);
    return {};
  }
  Outcome take(uchar* rows, qsizetype stride, int count) override {
    EXPECT_EQ(starts, 1) << "rows before start";
    EXPECT_GT(count, 0);
    EXPECT_LE(qint64(next) + count, picture.height()) << "more rows than the picture has";
    // The stride may exceed the pixels' 4 bytes each. The copy below steps by stride but takes
    // only width * 4 bytes a row.
    EXPECT_GE(stride, qsizetype(picture.width()) * 4);
    // EXPECT only records a failure and goes on, so this return is what keeps the copy below
    // inside the picture.
    if (count <= 0 || next + count > picture.height()) return {Status::Corrupt};
    largestBand = std::max(largestBand, qint64(stride) * count);
    // The rows are copied out at once, because the reader may reuse the band's memory for the next
    // call.
    for (int r = 0; r < count; ++r)
      std::memcpy(picture.scanLine(next + r), rows + r * stride, std::size_t(picture.width()) * 4);
    next += count;
    return {};
  }

  int starts = 0;
  int next = 0;  // the next row's index
  qint64 largestBand = 0;
  QImage picture;
};

// Hands a file's bytes on in small pieces and cannot seek, as a pipe does.
class Sequential : public QIODevice {
 public:
  explicit Sequential(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  // QIODevice may already have drawn bytes into its own buffer. They are past at_ but not yet read
  // by the caller, so the base's count is added.
  qint64 bytesAvailable() const override { return bytes_.size() - at_ + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 size) override {
    // At most 4099 bytes a call, so data arrives in pieces whose edges fall at odd places in the
    // file. At the end n is 0.
    const qint64 n = std::min<qint64>({size, bytes_.size() - at_, 4099});
    std::memcpy(data, bytes_.constData() + at_, std::size_t(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

// File stands for any device that can seek, including the QBuffer of the generated cases.
enum class Way { File, Sequential };

struct Case {
  QString path;
  int bandRows;  // 0: the reader's own
  Way way;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.path.toStdString() << " in bands of " << c.bandRows
       << (c.way == Way::Sequential ? ", sequential" : "");
}

// Sorted by name, so that the index in a test's name stays the same from run to run. A folder that
// does not exist gives an empty list, and so no cases.
QStringList filesIn(const QString& folder) {
  QStringList files;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) files << dir.filePath(name);
  return files;
}

// Every file with every band size and way: 10 files in 2 ways make 10 * 5 * 2 = 100 cases. Sizes
// 2, 3 and 7 often leave a short last band, and 1 makes every row a band's first.
std::vector<Case> cases(const QStringList& folders, const std::vector<Way>& ways) {
  std::vector<Case> all;
  for (const QString& folder : folders)
    for (const QString& path : filesIn(folder))
      for (int bandRows : {1, 2, 3, 7, 0})
        for (Way way : ways) all.push_back({path, bandRows, way});
  return all;
}

// GoogleTest accepts only letters, digits and underscores, and no name twice. Files such as
// a-b.png and a.b.png both turn into a_b, so the index at the end keeps them apart.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  const QFileInfo file(info.param.path);
  std::string name = (file.dir().dirName() + u'_' + file.completeBaseName()).toStdString();
  for (char& c : name)
    if (!std::isalnum(uchar(c))) c = '_';
  name += "_band" + std::to_string(info.param.bandRows);
  if (info.param.way == Way::Sequential) name += "_sequential";
  return name + '_' + std::to_string(info.index);
}

class PngBands : public ::testing::TestWithParam<Case> {};

TEST_P(PngBands, GiveTheWholeReadersPictureAndOutcome) {
  const Case& c = GetParam();
  const PictureRead whole = readPicture(c.path);
  // The folders also hold damaged files. One that readPicture does not take for a PNG gives
  // nothing to compare with.
  if (whole.format != PictureFormat::Png) GTEST_SKIP() << "not read as PNG";
  QFile file(c.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  Sequential sequential(file.readAll());
  // readAll() above left the file at its end.
  ASSERT_TRUE(file.seek(0));
  QIODevice& device = c.way == Way::File ? static_cast<QIODevice&>(file) : sequential;
  Collector rows;
  const Outcome outcome = detail::readPngRows(device, rows, kPngSides, c.bandRows);
  EXPECT_EQ(outcome.status, whole.outcome.status) << test::describe(outcome.detail);
  EXPECT_EQ(outcome.detail, whole.outcome.detail) << test::describe(outcome.detail);
  // Pixels are compared only when both succeed. After a failure, the rows already handed on are
  // not looked at, only the outcome.
  if (outcome.ok() && whole.outcome.ok()) {
    EXPECT_EQ(rows.starts, 1);
    EXPECT_EQ(rows.next, whole.picture.height()) << "rows handed on";
    EXPECT_EQ(rows.picture, whole.picture);
    if (c.bandRows > 0) {
      // With a set band size the band may take no more than its rows at 4 bytes a pixel. For 0 the
      // reader chooses, so no bound is known here.
      EXPECT_LE(rows.largestBand, qint64(c.bandRows) * whole.picture.width() * 4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngBands,
                         ::testing::ValuesIn(cases({kTestData + QStringLiteral("/pngsuite/png"),
                                                    kTestData + QStringLiteral("/pillow-edge/png"),
                                                    kRegressions + QStringLiteral("/png")},
                                                   {Way::File, Way::Sequential})),
                         caseName);

// Rows of a palette picture, 8 bits, filter 0; the last row's pixels point past a palette of
// two entries when pastPalette.
QByteArray paletteRows(int width, int height, bool pastPalette) {
  QByteArray raw;
  for (int y = 0; y < height; ++y) {
    // Each row begins with its filter byte, here 0 for unfiltered.
    raw += char(0);
    // Index 5 stands only in the last row, so a band reader meets it after it has already handed
    // on the rows above.
    for (int x = 0; x < width; ++x) raw += char(pastPalette && y == height - 1 ? 5 : (x + y) % 2);
  }
  return raw;
}

// RGB rows with every filter type in turn, so that the row above each band's first is needed.
QByteArray rgbRows(int width, int height) {
  QByteArray raw;
  for (int y = 0; y < height; ++y) {
    // Types 0 to 4 in turn. Up, Average and Paeth (2, 3, 4) need the row above: in bands of 3, row
    // 3 has type 3 and needs row 2, which went out with the band before.
    raw += char(y % 5);
    // These are the bytes as stored, after filtering. Any values are valid there, so nothing has
    // to be filtered to make a correct file.
    for (int x = 0; x < 3 * width; ++x) raw += char((x * 7 + y * 13) & 0xFF);
  }
  return raw;
}

// The image data in chunks of `piece` bytes; the CRC of the chunk halfway broken when brokenMiddle.
QByteArray pngInChunks(quint32 width, quint32 height, int depth, int colorType, const QByteArray& raw,
                       int piece, bool brokenMiddle) {
  // Compressed once and cut up afterwards, so a chunk may end anywhere in the zlib stream.
  const QByteArray data = zlibOf(raw);
  QByteArray file = pngSignature() + ihdr(width, height, depth, colorType);
  for (qsizetype at = 0; at < data.size(); at += piece) {
    QByteArray chunk = pngChunk("IDAT", data.mid(at, piece));
    // The middle counts in whole chunks: 100 bytes in pieces of 9 give 100 / 9 / 2 = 5, the sixth
    // chunk. A chunk's last byte belongs to its CRC, and flipping one bit there makes it wrong for
    // certain while the data stays intact.
    if (brokenMiddle && at / piece == data.size() / piece / 2)
      chunk[chunk.size() - 1] = char(chunk.back() ^ 1);
    file += chunk;
  }
  return file + pngChunk("IEND", QByteArray());
}

const QByteArray kPalette = pngChunk("PLTE", QByteArray("\x10\x20\x30\xF0\xE0\xD0", 6));

struct Generated {
  const char* name;
  // A plain function pointer, so the bytes are made when a test runs and not while the tables are
  // set up. The lambdas in the tables must therefore capture nothing.
  QByteArray (*make)();
  Status status;  // readPicture's
};

// Each but the first leads the direct way to leave the file to libpng's, some after rows were
// handed on.
const Generated kGeneratedPngs[] = {
    {"filtered", [] { return pngFile(5, 23, 8, 2, rgbRows(5, 23)); }, Status::Ok},
    {"in many chunks", [] { return pngInChunks(5, 23, 8, 2, rgbRows(5, 23), 7, false); }, Status::Ok},
    {"a chunk's CRC broken halfway", [] { return pngInChunks(5, 23, 8, 2, rgbRows(5, 23), 9, true); },
     Status::Corrupt},
    {"cut after half its rows",
     [] {
       const QByteArray whole = pngFile(64, 40, 8, 2, rgbRows(64, 40));
       return whole.left(whole.size() / 2);
     },
     Status::Truncated},
    {"palette", [] { return pngFile(6, 19, 8, 3, paletteRows(6, 19, false), kPalette); }, Status::Ok},
    {"index past the palette in the last row",
     [] { return pngFile(6, 19, 8, 3, paletteRows(6, 19, true), kPalette); }, Status::Ok},
    {"more data than rows", [] { return pngFile(5, 22, 8, 2, rgbRows(5, 23)); }, Status::Ok},
    {"less data than rows", [] { return pngFile(5, 24, 8, 2, rgbRows(5, 23)); }, Status::Corrupt},
};

class GeneratedPngBands : public ::testing::TestWithParam<std::tuple<Generated, int, Way>> {};

TEST_P(GeneratedPngBands, GiveTheWholeReadersPictureAndOutcome) {
  const auto& [generated, bandRows, way] = GetParam();
  const QByteArray bytes = generated.make();
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  const PictureRead whole = readPicture(buffer);
  ASSERT_EQ(whole.format, PictureFormat::Png);
  // The whole reader is held to a known status too. Otherwise two readers that fail in the same
  // wrong way would agree and pass.
  EXPECT_EQ(whole.outcome.status, generated.status);
  // readPicture has moved the buffer, and the PNG reader starts at the device's position.
  ASSERT_TRUE(buffer.seek(0));
  Sequential sequential(bytes);
  QIODevice& device = way == Way::File ? static_cast<QIODevice&>(buffer) : sequential;
  Collector rows;
  const Outcome outcome = detail::readPngRows(device, rows, kPngSides, bandRows);
  EXPECT_EQ(outcome, whole.outcome) << test::describe(outcome.detail);
  if (outcome.ok()) {
    // Matters most where the direct way gives up midway: libpng's way has to carry on without a
    // second start and without repeating rows already handed on.
    EXPECT_EQ(rows.starts, 1);
    EXPECT_EQ(rows.next, whole.picture.height());
    EXPECT_EQ(rows.picture, whole.picture);
  }
}

// 8 pictures, 5 band sizes and 2 ways make 80 cases.
INSTANTIATE_TEST_SUITE_P(Pictures, GeneratedPngBands,
                         ::testing::Combine(::testing::ValuesIn(kGeneratedPngs),
                                            ::testing::Values(1, 2, 3, 7, 0),
                                            ::testing::Values(Way::File, Way::Sequential)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& c : name)
                             if (!std::isalnum(uchar(c))) c = '_';
                           name += "_band" + std::to_string(std::get<1>(info.param));
                           if (std::get<2>(info.param) == Way::Sequential) name += "_sequential";
                           return name;
                         });

// Stops the reading at the start or at the n-th band with an outcome of its own.
class Stopper : public RowTarget {
 public:
  explicit Stopper(int stopAt) : stopAt_(stopAt) {}
  Outcome start(qint64, qint64) override { return call(); }
  Outcome take(uchar*, qsizetype, int) override { return call(); }

  // A write failure cannot be mistaken for a verdict on the file such as Corrupt or Truncated, so
  // getting it back shows that the target's own outcome came through, detail included.
  static inline const Outcome kStop{Status::WriteFailed, ErrnoDetail{28}};
  int calls = 0;
  int callsAfterStop = 0;

 private:
  // Call 0 is start, call n the n-th band. With stopAt 4, calls 0 to 3 answer Ok and call 4
  // answers kStop, leaving calls at 5. Any further call finds 5 > 4 and is counted in
  // callsAfterStop.
  Outcome call() {
    if (calls++ > stopAt_) ++callsAfterStop;
    return calls - 1 == stopAt_ ? kStop : Outcome();
  }
  int stopAt_;
};

struct StopCase {
  const char* name;
  QByteArray (*make)();
  // The way matters as much as the bytes: "direct" and "libpng" use the same file and differ only
  // in whether the device can seek.
  Way way;
};

// Returns an empty array when the file cannot be opened, which the test takes as a reason to skip.
QByteArray suiteFile(const char* name) {
  QFile file(kTestData + QStringLiteral("/pngsuite/png/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const StopCase kStopCases[] = {
    {"direct", [] { return pngFile(5, 23, 8, 2, rgbRows(5, 23)); }, Way::File},
    {"libpng", [] { return pngFile(5, 23, 8, 2, rgbRows(5, 23)); }, Way::Sequential},
    {"left_by_the_direct_way", [] { return pngFile(6, 19, 8, 3, paletteRows(6, 19, true), kPalette); },
     Way::File},
    {"interlaced", [] { return suiteFile("basi2c08.png"); }, Way::File},
};

class PngBandsStopped : public ::testing::TestWithParam<std::tuple<StopCase, int>> {};

TEST_P(PngBandsStopped, ByTheTargetEndWithItsOutcome) {
  const auto& [stopCase, stopAt] = GetParam();
  const QByteArray bytes = stopCase.make();
  if (bytes.isEmpty()) GTEST_SKIP() << "no PngSuite at " << kTestData.toStdString();
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Sequential sequential(bytes);
  QIODevice& device = stopCase.way == Way::File ? static_cast<QIODevice&>(buffer) : sequential;
  Stopper target(stopAt);
  EXPECT_EQ(detail::readPngRows(device, target, kPngSides, 3), Stopper::kStop);
  // start counts as a call, so stopping at band 4 makes five.
  EXPECT_EQ(target.calls, stopAt + 1);
  EXPECT_EQ(target.callsAfterStop, 0);
}

// 0: at the start; 1: the first band; 7: the last band, short.
INSTANTIATE_TEST_SUITE_P(Targets, PngBandsStopped,
                         ::testing::Combine(::testing::ValuesIn(kStopCases), ::testing::Values(0, 1, 4, 7)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_at_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A 3 x 100 picture against limits just wide, tall and large enough, and one short on each.
struct LimitCase {
  RowLimits limits;
  bool taken;
};
// The limits are inclusive: 3 x 100 is taken at exactly 300 pixels and refused at 299. Each
// refused case is one short in a single value, so each of the three checks is proved by itself.
const LimitCase kLimitCases[] = {
    {{3, 100, 300}, true}, {{2, 100, 300}, false}, {{3, 99, 300}, false}, {{3, 100, 299}, false}};

// Shared by the PNG and BMP limit tests. A refusal has to name the picture's real size and come
// before start, so that a target never sets aside memory for a picture that is too large.
void expectWithinLimits(const LimitCase& limitCase, const Outcome& outcome, const Collector& rows) {
  if (limitCase.taken) {
    EXPECT_EQ(outcome.status, Status::Ok);
    EXPECT_EQ(rows.next, 100);
  } else {
    EXPECT_EQ(outcome, Outcome(Status::TooLarge, SizeDetail{3, 100}));
    EXPECT_EQ(rows.starts, 0) << "started past the limits";
  }
}

class PngBandLimits : public ::testing::TestWithParam<std::tuple<LimitCase, Way>> {};

// Both ways through the PNG reader must apply the limits passed in, including the tight ones that
// readPicture would never impose on so small a file.
TEST_P(PngBandLimits, AreTheReadersOwn) {
  const auto& [limitCase, way] = GetParam();
  const QByteArray bytes = pngFile(3, 100, 8, 2, rgbRows(3, 100));
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Sequential sequential(bytes);
  QIODevice& device = way == Way::File ? static_cast<QIODevice&>(buffer) : sequential;
  Collector rows;
  const Outcome outcome = detail::readPngRows(device, rows, limitCase.limits, 0);
  expectWithinLimits(limitCase, outcome, rows);
}

INSTANTIATE_TEST_SUITE_P(Limits, PngBandLimits,
                         ::testing::Combine(::testing::ValuesIn(kLimitCases),
                                            ::testing::Values(Way::File, Way::Sequential)));

// Checks every row of a picture of black and white rows in turn without keeping it, and the bands'
// memory.
class StripeChecker : public RowTarget {
 public:
  Outcome start(qint64 width, qint64 height) override {
    width_ = width;
    height_ = height;
    return {};
  }
  Outcome take(uchar* rows, qsizetype stride, int count) override {
    largestBand = std::max(largestBand, qint64(stride) * count);
    if (!first_) first_ = rows;
    // Counts the bands that do not lie where the first one did; zero means that one piece of
    // memory served them all.
    if (rows != first_) ++bandsMoved;
    for (int r = 0; r < count; ++r, ++next) {
      // Even rows are opaque black, odd ones opaque white. `next` runs on across bands, so a band
      // with an odd number of rows does not upset the order.
      const QRgb want = next % 2 ? 0xFFFFFFFFu : 0xFF000000u;
      const auto* row = reinterpret_cast<const QRgb*>(rows + r * stride);
      // Three pixels a row, the two ends and the middle, keep the check cheap over hundreds of
      // thousands of rows.
      if (row[0] != want || row[width_ - 1] != want || row[width_ / 2] != want) ++wrongRows;
    }
    return {};
  }

  qint64 next = 0;
  qint64 wrongRows = 0;
  qint64 bandsMoved = 0;
  qint64 largestBand = 0;

 private:
  qint64 width_ = 0;
  qint64 height_ = 0;
  const uchar* first_ = nullptr;
};

TEST(PngBandsPastThePixelLimit, AreReadInOneSmallBand) {
  constexpr quint32 kWidth = 1024;
  constexpr quint32 kHeight = 266'000;
  static_assert(qint64(kWidth) * kHeight > kMaxPixels);
  // At 1 bit a pixel a row is 1024 / 8 = 128 bytes plus the filter byte, so 266,000 rows take
  // about 34 MB. As 4-byte pixels the whole picture would need over 1 GB.
  QByteArray raw(qsizetype(kHeight) * (kWidth / 8 + 1), '\0');
  // Sets the odd rows to ones, which is white in 1-bit grey. The + 1 steps over the filter byte,
  // which must stay 0.
  for (quint32 y = 1; y < kHeight; y += 2)
    std::memset(raw.data() + y * (kWidth / 8 + 1) + 1, 0xFF, kWidth / 8);
  const QByteArray bytes = pngFile(kWidth, kHeight, 1, 0, raw);
  // Lets the uncompressed rows go before the reading starts.
  raw = QByteArray();
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  // Proves that the picture really is past the whole reader's limit; without that, the band
  // reading below would show nothing special.
  EXPECT_EQ(readPicture(buffer).outcome, Outcome(Status::TooLarge, SizeDetail{kWidth, kHeight}));
  ASSERT_TRUE(buffer.seek(0));
  StripeChecker rows;
  ASSERT_EQ(readPngRows(buffer, rows, kPngSides).status, Status::Ok);
  EXPECT_EQ(rows.next, kHeight);
  EXPECT_EQ(rows.wrongRows, 0);
  EXPECT_EQ(rows.bandsMoved, 0) << "one band reused";
  // A row takes 4096 bytes here, so 8 MB allows at most 2048 rows in a band.
  EXPECT_LE(rows.largestBand, qint64(8) << 20);
}

class BmpBands : public ::testing::TestWithParam<Case> {};

TEST_P(BmpBands, GiveTheWholeReadersPictureAndOutcome) {
  const Case& c = GetParam();
  const PictureRead whole = readPicture(c.path);
  if (whole.format != PictureFormat::Bmp) GTEST_SKIP() << "not read as BMP";
  QFile file(c.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  Collector rows;
  // The whole reader's own limit: past it (reallybig.bmp) a 24-bit file would be read in bands.
  const Outcome outcome = detail::readBmpRows(file, rows, kWholeLimits, c.bandRows);
  EXPECT_EQ(outcome, whole.outcome) << test::describe(outcome.detail);
  if (outcome.ok() && whole.outcome.ok()) {
    EXPECT_EQ(rows.starts, 1);
    EXPECT_EQ(rows.next, whole.picture.height()) << "rows handed on";
    EXPECT_EQ(rows.picture, whole.picture);
  }
}

// Only devices that can seek: a bottom-up BMP stores its top row last, while the target is given
// the top row first.
INSTANTIATE_TEST_SUITE_P(Files, BmpBands,
                         ::testing::ValuesIn(cases({kTestData + QStringLiteral("/bmpsuite/g"),
                                                    kTestData + QStringLiteral("/bmpsuite/q"),
                                                    kTestData + QStringLiteral("/bmpsuite/b"),
                                                    kRegressions + QStringLiteral("/bmp")},
                                                   {Way::File})),
                         caseName);

// Writes the bytes in the file's order whatever the machine's own order is.
QByteArray le32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

QByteArray le16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// A BMP with a 40-byte header (and the masks after it when given); height < 0: top-down. Each
// pixel's bytes count up from its place, so that every row differs.
QByteArray bmpFile(qint32 width, qint32 height, int bitCount, std::vector<quint32> masks = {}) {
  const int rows = height < 0 ? -height : height;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16 bytes
  // for 15 bytes of colour.
  const qint64 stride = (qint64(width) * bitCount + 31) / 32 * 4;
  const quint32 offBits = 14 + 40 + 4 * quint32(masks.size());
  QByteArray file = "BM" + le32(quint32(offBits + stride * rows)) + le32(0) + le32(offBits);
  // The casts keep a negative height's bit pattern, which is how the header marks a top-down file.
  file += le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(quint16(bitCount));
  // The compression field: 0 for plain pixels, 3 when three colour masks follow the header, 6 when
  // a fourth mask for alpha comes with them.
  file += le32(masks.empty()       ? 0
               : masks.size() == 4 ? 6
                                   : 3) +
          le32(quint32(stride * rows)) + le32(2835) + le32(2835) + le32(0) + le32(0);
  for (quint32 mask : masks) file += le32(mask);
  // The padding gets the pattern as well, so a reader that took padding for pixels would give a
  // different picture.
  for (int y = 0; y < rows; ++y)
    for (qint64 x = 0; x < stride; ++x) file += char((x * 29 + y * 71) & 0xFF);
  return file;
}

// A palette file of `entries` colours (biClrUsed set when fewer than the bits can index), its
// rows as bmpFile makes them, so that some indices may lie past the palette.
QByteArray paletteBmp(qint32 width, qint32 height, int bitCount, int entries) {
  QByteArray file = bmpFile(width, height, bitCount);
  QByteArray palette;
  for (int i = 0; i < entries; ++i)
    palette += char(i * 7) + QByteArray(1, char(255 - i)) + char(i * 3) + '\0';
  // The palette goes right behind the 14 + 40 header bytes, and the fields that depend on its
  // length are then set again: pixel offset at 10, file size at 2. With 5 entries of 4 bytes the
  // pixels start at 74.
  file.insert(54, palette);
  qToLittleEndian(quint32(54 + palette.size()), file.data() + 10);
  qToLittleEndian(quint32(file.size()), file.data() + 2);
  // Left at 0 when the palette is full, because 0 already means all 2^bitCount entries.
  if (entries != 1 << bitCount) qToLittleEndian(quint32(entries), file.data() + 46);
  return file;
}

QByteArray greyBmp(qint32 width, qint32 height) { return paletteBmp(width, height, 8, 256); }

// A run-length coded 8-bit file, a kind read whole: each row a run of colour y % 2, one pixel short.
QByteArray runLengthBmp(qint32 width, qint32 height) {
  // Keeps the headers and the two 4-byte palette entries and drops the plain rows, which the coded
  // ones replace.
  QByteArray file = paletteBmp(width, height, 8, 2).left(54 + 8);
  // A row is four bytes: run length, colour index, then 0 0 for end of line. The length must fit
  // one byte, so width may be 256 at most. The last pixel of each row is never set by the file.
  for (qint32 y = 0; y < height; ++y)
    file += QByteArray(1, char(width - 1)) + char(y % 2) + QByteArray(2, '\0');
  // 0 1 ends the bitmap. Offset 30 holds the compression, where 1 means 8-bit run-length coding.
  file += QByteArray("\x00\x01", 2);
  qToLittleEndian(quint32(1), file.data() + 30);
  qToLittleEndian(quint32(file.size()), file.data() + 2);
  return file;
}

// A 24-bit file whose rows start where the file header says: after a palette it does not use, or
// inside the information header (then read whole by Qt, from right after it).
QByteArray trueColourAt(qint32 height, int paletteBytes, quint32 offBits) {
  QByteArray file = bmpFile(5, height, 24);
  // The inserted bytes and the offset are set apart from each other so that they can disagree: 20
  // lies inside the 54 header bytes.
  file.insert(54, QByteArray(paletteBytes, '\x7F'));
  qToLittleEndian(offBits, file.data() + 10);
  return file;
}

const Generated kGeneratedBmps[] = {
    {"24-bit bottom-up", [] { return bmpFile(5, 23, 24); }, Status::Ok},
    {"24-bit top-down", [] { return bmpFile(6, -23, 24); }, Status::Ok},
    {"24-bit after a palette", [] { return trueColourAt(23, 64, 54 + 64); }, Status::Ok},
    {"24-bit offset into the header", [] { return trueColourAt(-23, 0, 20); }, Status::Ok},
    {"24-bit cut after half its rows",
     [] {
       const QByteArray whole = bmpFile(6, 20, 24);
       return whole.left(whole.size() / 2);
     },
     Status::Truncated},
    {"32-bit bottom-up", [] { return bmpFile(5, 23, 32); }, Status::Ok},
    {"32-bit top-down", [] { return bmpFile(5, -23, 32); }, Status::Ok},
    {"16-bit 565 bottom-up",
     [] {
       return bmpFile(7, 17, 16, {0xF800, 0x07E0, 0x001F});
     },
     Status::Ok},
    {"32-bit with alpha",
     [] {
       return bmpFile(3, 11, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
     },
     Status::Ok},
    {"32-bit cut after half its rows",
     [] {
       const QByteArray whole = bmpFile(6, 20, 32);
       return whole.left(whole.size() / 2);
     },
     Status::Truncated},
    {"masks that overlap",
     [] {
       // 0xF800 and 0x0FE0 both claim bit 11 (0x0800), so red and green cannot be told apart
       // there.
       return bmpFile(4, 4, 16, {0xF800, 0x0FE0, 0x001F});
     },
     Status::Unsupported},
    {"8-bit palette", [] { return greyBmp(5, 23); }, Status::Ok},
    {"8-bit, indices past 5 entries", [] { return paletteBmp(9, -13, 8, 5); }, Status::Ok},
    {"4-bit, indices past 3 entries", [] { return paletteBmp(9, 13, 4, 3); }, Status::Ok},
    {"4-bit palette", [] { return paletteBmp(10, -7, 4, 16); }, Status::Ok},
    {"1-bit palette", [] { return paletteBmp(37, 11, 1, 2); }, Status::Ok},
    {"8-bit run-length coded, read whole", [] { return runLengthBmp(6, 23); }, Status::Ok},
};

class GeneratedBmpBands : public ::testing::TestWithParam<std::tuple<Generated, int>> {};

TEST_P(GeneratedBmpBands, GiveTheWholeReadersPictureAndOutcome) {
  const auto& [generated, bandRows] = GetParam();
  const QByteArray bytes = generated.make();
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  const PictureRead whole = readPicture(buffer);
  ASSERT_EQ(whole.format, PictureFormat::Bmp);
  EXPECT_EQ(whole.outcome.status, generated.status);
  Collector rows;
  // No seek(0) comes before this, unlike in the PNG test: the call begins wherever readPicture
  // left the buffer.
  const Outcome outcome = detail::readBmpRows(buffer, rows, kPngSides, bandRows);
  EXPECT_EQ(outcome, whole.outcome) << test::describe(outcome.detail);
  if (outcome.ok()) {
    EXPECT_EQ(rows.starts, 1);
    EXPECT_EQ(rows.next, whole.picture.height());
    EXPECT_EQ(rows.picture, whole.picture);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GeneratedBmpBands,
                         ::testing::Combine(::testing::ValuesIn(kGeneratedBmps),
                                            ::testing::Values(1, 2, 3, 7, 0)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& c : name)
                             if (!std::isalnum(uchar(c))) c = '_';
                           return name + "_band" + std::to_string(std::get<1>(info.param));
                         });

class BmpBandsStopped : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(BmpBandsStopped, ByTheTargetEndWithItsOutcome) {
  const auto& [direct, stopAt] = GetParam();
  // Plain 32-bit rows against a run-length coded file that is read whole. The second is still
  // handed on in bands of 3, so the same call counts hold for both. 23 rows make 8 bands, the last
  // of 2 rows, which is why 8 is the highest stop.
  const QByteArray bytes = direct ? bmpFile(5, 23, 32) : runLengthBmp(5, 23);
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Stopper target(stopAt);
  EXPECT_EQ(detail::readBmpRows(buffer, target, kPngSides, 3), Stopper::kStop);
  EXPECT_EQ(target.calls, stopAt + 1);
  EXPECT_EQ(target.callsAfterStop, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, BmpBandsStopped,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 4, 8)));

class BmpBandLimits : public ::testing::TestWithParam<std::tuple<LimitCase, int>> {};

TEST_P(BmpBandLimits, AreTheReadersOwnAndTheWholeLimitForKindsReadWhole) {
  const auto& [limitCase, bitCount] = GetParam();
  // Top-down, so the header holds -100, yet a refusal has to report the height as 100.
  const QByteArray bytes = bitCount == 8   ? greyBmp(3, -100)
                           : bitCount == 1 ? paletteBmp(3, -100, 1, 2)
                                           : bmpFile(3, -100, bitCount);
  QBuffer buffer;
  buffer.setData(bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Collector rows;
  const Outcome outcome = detail::readBmpRows(buffer, rows, limitCase.limits, 0);
  expectWithinLimits(limitCase, outcome, rows);
}

INSTANTIATE_TEST_SUITE_P(Limits, BmpBandLimits,
                         ::testing::Combine(::testing::ValuesIn(kLimitCases), ::testing::Values(32, 24)));

TEST(BmpBandsPastThePixelLimit, AreTakenInBandsButKindsReadWholeAreNot) {
  // Headers alone: an uncompressed picture past kMaxPixels is refused as cut short, not as too
  // large, so the limit that applies is the band reader's own; a run-length coded one is read whole.
  for (int bitCount : {32, 24, 8, 1}) {
    for (bool runLength : {false, true}) {
      if (runLength && bitCount != 8) continue;
      // Made with a single row and then given a height of -20000 at offset 22, so the headers
      // claim 400,000,000 pixels. At 32 bits the full file would take 1.6 GB.
      QByteArray bytes = bitCount == 8   ? greyBmp(20000, -1)
                         : bitCount == 1 ? paletteBmp(20000, -1, 1, 2)
                                         : bmpFile(20000, -1, bitCount);
      qToLittleEndian(quint32(-20000), bytes.data() + 22);
      if (runLength) qToLittleEndian(quint32(1), bytes.data() + 30);
      QBuffer buffer;
      buffer.setData(bytes);
      ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
      Collector rows;
      const Outcome outcome = detail::readBmpRows(buffer, rows, kPngSides, 0);
      const Outcome tooLarge(Status::TooLarge, SizeDetail{20000, 20000});
      // Truncated shows that the reader got past the size check and found the rows missing.
      // TooLarge for the run-length file shows that a kind read whole keeps the whole reader's
      // limit even when wider limits are passed in.
      EXPECT_EQ(outcome, runLength ? tooLarge : Outcome(Status::Truncated)) << bitCount;
      EXPECT_EQ(readPicture(buffer).outcome, tooLarge);
    }
  }
}

// Hands a file of many rows out of a few bytes: the headers of a 24-bit bottom-up picture, then
// its rows, each of the same bytes, without holding them.
class RepeatedRows : public QIODevice {
 public:
  // Takes the 54 header bytes of a one-row file and puts the real height in. Pixels are stored
  // blue, green, red, so 3 * x + 2 is red; column 1023 gets 1023 & 0xFF = 255.
  RepeatedRows(qint32 width, qint32 height) : header_(bmpFile(width, 1, 24).left(54)) {
    qToLittleEndian(quint32(height), header_.data() + 22);
    row_ = QByteArray((qint64(width) * 24 + 31) / 32 * 4, '\0');
    for (qint32 x = 0; x < width; ++x) row_[3 * x + 2] = char(x & 0xFF);  // red counts across
    size_ = header_.size() + row_.size() * qint64(height);
    // Unbuffered, so that QIODevice does not read ahead and at_ stays equal to the position its
    // users see.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  qint64 size() const override { return size_; }
  // readData goes by at_ alone, so at_ has to move together with the base class's position.
  bool seek(qint64 pos) override {
    at_ = pos;
    return QIODevice::seek(pos);
  }
  qint64 seeks = 0;

 protected:
  qint64 readData(char* data, qint64 most) override {
    qint64 n = 0;
    while (n < most && at_ < size_) {
      const QByteArray& from = at_ < header_.size() ? header_ : row_;
      // Past the header, the position is folded back into the one stored row: with rows of 3072
      // bytes, file offset 54 + 3072 + 10 reads byte 10.
      const qint64 in = at_ < header_.size() ? at_ : (at_ - header_.size()) % row_.size();
      // Each step ends at the edge of the header or of the row, and the loop goes on from there,
      // so a single read may span the header and many rows.
      const qint64 step = std::min(most - n, from.size() - in);
      std::memcpy(data + n, from.constData() + in, std::size_t(step));
      n += step;
      at_ += step;
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray header_;
  QByteArray row_;
  qint64 size_ = 0;
  qint64 at_ = 0;
};

TEST(BmpBandsPastThePixelLimit, AreReadInOneSmallBand) {
  constexpr qint32 kWidth = 1024;
  constexpr qint32 kHeight = 266'000;
  static_assert(qint64(kWidth) * kHeight > kMaxPixels);
  // The device poses as a file of about 817 MB (3072 * 266,000 bytes of rows) while holding one
  // row.
  RepeatedRows device(kWidth, kHeight);
  EXPECT_EQ(readPicture(device).outcome, Outcome(Status::TooLarge, SizeDetail{kWidth, kHeight}));
  ASSERT_TRUE(device.seek(0));
  class Checker : public RowTarget {
   public:
    Outcome start(qint64, qint64) override { return {}; }
    Outcome take(uchar* rows, qsizetype stride, int count) override {
      largestBand = std::max(largestBand, qint64(stride) * count);
      for (int r = 0; r < count; ++r, ++next) {
        const auto* row = reinterpret_cast<const QRgb*>(rows + r * stride);
        // The first and last pixel show both a shifted row and a wrong channel order: red runs
        // from 0 to 255 at the right edge, green and blue stay 0.
        if (row[0] != 0xFF000000u || row[kWidth - 1] != qRgb((kWidth - 1) & 0xFF, 0, 0)) ++wrongRows;
      }
      return {};
    }
    qint64 next = 0;
    qint64 wrongRows = 0;
    qint64 largestBand = 0;
  } rows;
  ASSERT_EQ(readBmpRows(device, rows, kPngSides).status, Status::Ok);
  EXPECT_EQ(rows.next, kHeight);
  EXPECT_EQ(rows.wrongRows, 0);
  // At 4096 bytes a row this allows bands of up to 512 rows.
  EXPECT_LE(rows.largestBand, qint64(2) << 20);
}

// The conformance folders sit beside the checkout; a package build has only the regressions.
TEST(PngBandFolders, HoldFiles) {
  // An empty or misplaced folder would simply produce no band tests, without any failure. The
  // regressions are checked before the skip below, so they are required in every build.
  EXPECT_FALSE(filesIn(kRegressions + QStringLiteral("/png")).isEmpty());
  EXPECT_FALSE(filesIn(kRegressions + QStringLiteral("/bmp")).isEmpty());
  if (!QFileInfo(kTestData).isDir()) GTEST_SKIP() << "no test pictures at " << kTestData.toStdString();
  EXPECT_GE(filesIn(kTestData + QStringLiteral("/pngsuite/png")).size(), 170);
  EXPECT_FALSE(filesIn(kTestData + QStringLiteral("/pillow-edge/png")).isEmpty());
  for (const char* folder : {"/bmpsuite/g", "/bmpsuite/q", "/bmpsuite/b"})
    EXPECT_FALSE(filesIn(kTestData + QLatin1String(folder)).isEmpty()) << folder;
}

}  // namespace
}  // namespace pelorin::codec
