// SPDX-License-Identifier: MIT
// The JPEG band reader against the whole-picture reader, which readPicture uses for every JPEG.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "codec/JpegReader.h"
#include "codec/JpegWriter.h"
#include "fixtures/TestPictures.h"
#include "support/OutcomeText.h"

namespace pelorin::codec {
namespace {

// Decodes the same JPEG bytes with readJpeg and with the band reader, and requires equal outcomes
// and equal pixels. PictureTarget joins the bands again while it checks the order of calls: one
// start, then bands from the top down. The files, their cut copies and the generated pictures all
// pass through expectSameAsWhole. StoppingTarget serves the other side of the contract, where the
// target ends the reading with an outcome of its own, and the last tests cover size limits.
const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

// Both sides reach the largest value of JPEG's 16-bit fields. Their product is just under 2^32, so
// the limit of 2^40 pixels never decides.
constexpr RowLimits kJpegLimits{.maxWidth = 65535, .maxHeight = 65535, .maxPixels = qint64(1) << 40};

// Joins the bands into one picture, checking that they come as the target's contract says.
class PictureTarget : public RowTarget {
 public:
  // With bandRows at 0 the band height is the reader's own choice, and the check for short bands
  // is off.
  explicit PictureTarget(int bandRows = 0) : bandRows_(bandRows) {}
  Outcome start(qint64 width, qint64 height) override {
    // Counts up as it checks, so a second start fails here.
    EXPECT_EQ(starts++, 0);
    picture = QImage(int(width), int(height), QImage::Format_RGB32);
    EXPECT_FALSE(picture.isNull());
    return {};
  }
  Outcome take(uchar* rows, qsizetype stride, int count) override {
    EXPECT_EQ(starts, 1);
    EXPECT_GT(count, 0);
    EXPECT_LE(row + count, picture.height());
    // Only the band that completes the picture may be short: 45 rows in bands of 7 come as six
    // full ones and one of 3.
    if (bandRows_ > 0 && row + count < picture.height()) {
      EXPECT_EQ(count, bandRows_) << "a short band before the last";
    }
    EXPECT_GE(stride, qsizetype(picture.width()) * 4);
    // The second condition matters because a failed EXPECT_LE doesn't stop the call: surplus rows
    // are reported above but not copied past the end of the picture.
    for (int i = 0; i < count && row < picture.height(); ++i, ++row)
      std::memcpy(picture.scanLine(row), rows + qsizetype(i) * stride, std::size_t(picture.width()) * 4);
    // The rows are ours to change until the call returns.
    std::memset(rows, 0x5A, std::size_t(stride) * std::size_t(count));
    ++bands;
    return {};
  }
  QImage picture;
  int starts = 0;
  // Rows stored so far, and so the index of the next one; it must equal the picture's height at
  // the end.
  int row = 0;
  int bands = 0;

 private:
  int bandRows_;
};

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

Outcome readWhole(const QByteArray& bytes, QImage* picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readJpeg(buffer, picture);
}

Outcome readRows(const QByteArray& bytes, PictureTarget& target, int bandRows,
                 const RowLimits& limits = kJpegLimits) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // 0 takes the public function with its own band height, any other value the inner one that lets
  // the test set it.
  return bandRows == 0 ? readJpegRows(buffer, target, limits)
                       : detail::readJpegRows(buffer, target, limits, bandRows);
}

QByteArray written(const QImage& image, JpegOptions options) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writeJpeg(image, options, buffer).ok());
  return bytes;
}

// The same outcome, and where there is a picture, the same pixels in every row.
void expectSameAsWhole(const QByteArray& bytes, int bandRows) {
  QImage whole;
  const Outcome expected = readWhole(bytes, &whole);
  PictureTarget target(bandRows);
  const Outcome outcome = readRows(bytes, target, bandRows);
  // An ASSERT leaves only this helper, so a caller that loops over cuts goes on with the next one.
  ASSERT_EQ(outcome, expected) << test::describe(outcome.detail) << " / " << test::describe(expected.detail);
  // Where both fail alike there is no whole picture to compare with, so bands delivered before the
  // failure go unchecked.
  if (!expected.ok()) return;
  // Catches a reader that reports success but hands over too few rows.
  ASSERT_EQ(target.row, whole.height());
  ASSERT_EQ(target.picture.size(), whole.size());
  // Row by row, so that a failure names the first row that differs. All four bytes of a pixel
  // count, the unused one included.
  for (int y = 0; y < whole.height(); ++y)
    ASSERT_EQ(
        std::memcmp(target.picture.constScanLine(y), whole.constScanLine(y), std::size_t(whole.width()) * 4),
        0)
        << "row " << y;
}

// Every JPEG of the public suites and of the fuzzer's findings, and a few of our own writer's.
std::vector<std::string> jpegFiles() {
  // Takes only files lying directly in the three folders, sorted by name so that the order of the
  // cases doesn't depend on the file system.
  std::vector<std::string> paths;
  for (const QString& folder :
       {kTestData + QStringLiteral("/libjpeg-turbo"), kTestData + QStringLiteral("/pillow-edge/jpeg"),
        QStringLiteral(PELORIN_TEST_SOURCE_DIR "/../fuzz-regressions/jpeg")})
    for (const QFileInfo& info :
         QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
      paths.push_back(info.filePath().toStdString());
  return paths;
}

// The 0 stands for the reader's own band height.
const int kBandRows[] = {1, 2, 3, 7, 0};

// Generated: odd sizes, progressive and baseline, grey and colour.
QByteArray generated(int which) {
  switch (which) {
    case 0:
      return written(test::photoLikePicture(61, 45), {90, false});
    case 1:
      return written(test::photoLikePicture(37, 53), {75, true});
    default:
      return written(test::maskPicture(29, 41), {50, true});
  }
}

class JpegRowsFile : public testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(JpegRowsFile, SameOutcomeAndPixelsAsTheWholeReader) {
  const auto& [path, bandRows] = GetParam();
  expectSameAsWhole(fileBytes(QString::fromStdString(path)), bandRows);
}

// Cut in the headers, in the first rows, halfway and near the end.
TEST_P(JpegRowsFile, CutFilesSameAsTheWholeReader) {
  const auto& [path, bandRows] = GetParam();
  const QByteArray bytes = fileBytes(QString::fromStdString(path));
  // For 1000 bytes the cuts fall at 2, 100, 250, 500, 750 and 998; the first leaves just the start
  // marker, the last takes off the end marker of a file that closes with one.
  for (const qsizetype at : {qsizetype(2), qsizetype(100), bytes.size() / 4, bytes.size() / 2,
                             bytes.size() * 3 / 4, bytes.size() - 2}) {
    // Short files make some cuts meaningless: one of 90 bytes has no cut at 100, and one of 2
    // bytes would be cut to nothing.
    if (at <= 0 || at >= bytes.size()) continue;
    SCOPED_TRACE("cut at " + std::to_string(at));
    expectSameAsWhole(bytes.left(at), bandRows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegRowsFile, testing::Combine(testing::ValuesIn(jpegFiles()), testing::ValuesIn(kBandRows)),
    [](const auto& info) {
      // The band height keeps the cases of one file apart. The folder isn't part of the name, so
      // base names must differ across all three folders, or gtest meets the same name twice.
      std::string name =
          QFileInfo(QString::fromStdString(std::get<0>(info.param))).completeBaseName().toStdString() + "_" +
          std::to_string(std::get<1>(info.param));
      // gtest accepts only letters, digits and underscores, so a.b.jpg in bands of 7 becomes
      // a_b_7. The cast is needed because isalnum is undefined for negative char values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

class JpegRowsGenerated : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(JpegRowsGenerated, SameAsTheWholeReaderWholeAndCut) {
  const auto& [which, bandRows] = GetParam();
  const QByteArray bytes = generated(which);
  expectSameAsWhole(bytes, bandRows);
  // No bounds check is needed here, as the tables in a JPEG's header alone take more than 40
  // bytes. The last cut drops the end marker and some of what comes before it.
  for (const qsizetype at : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 40}) {
    SCOPED_TRACE("cut at " + std::to_string(at));
    expectSameAsWhole(bytes.left(at), bandRows);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegRowsGenerated,
                         testing::Combine(testing::Values(0, 1, 2), testing::ValuesIn(kBandRows)));

// Stops at its `stopAt`th call with the outcome it was given.
class StoppingTarget : public RowTarget {
 public:
  StoppingTarget(int stopAt, Outcome stop) : stopAt_(stopAt), stop_(std::move(stop)) {}
  Outcome start(qint64 width, qint64 height) override {
    size = {width, height};
    // The start is call 1 and the first band call 2, as both methods share the counter.
    return ++calls == stopAt_ ? stop_ : Outcome{};
  }
  Outcome take(uchar*, qsizetype, int count) override {
    // Counted before the stop is decided, so the band that is turned down is included.
    rows += count;
    return ++calls == stopAt_ ? stop_ : Outcome{};
  }
  int calls = 0;
  int rows = 0;
  SizeDetail size;

 private:
  int stopAt_;
  Outcome stop_;
};

struct TargetStop {
  const char* name;
  int stopAt;  // 1: at start
  bool progressive;
  Outcome stop;
};

class JpegRowsTargetStops : public testing::TestWithParam<TargetStop> {};

TEST_P(JpegRowsTargetStops, TheReaderStopsWithTheTargetsOutcome) {
  const TargetStop& param = GetParam();
  // 100 rows in bands of 10 make ten bands, so with the start there are 11 calls.
  const QByteArray bytes = written(test::photoLikePicture(40, 100), {85, param.progressive});
  StoppingTarget target(param.stopAt, param.stop);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(detail::readJpegRows(buffer, target, kJpegLimits, 10), param.stop);
  // The reader must not call the target again once it has been told to stop.
  EXPECT_EQ(target.calls, param.stopAt);
  // The start brings no rows: stopping at call 5 means four bands, 40 rows, and stopping at call 1
  // means none.
  EXPECT_EQ(target.rows, (param.stopAt - 1) * 10);
}

// The outcomes differ in status and in kind of detail, so the reader has to hand them through
// unchanged. At call 11 the picture is already complete, and the target's outcome still wins over
// success.
INSTANTIATE_TEST_SUITE_P(
    Stops, JpegRowsTargetStops,
    testing::Values(
        TargetStop{"AtStart", 1, false, {Status::NoMemory, SizeDetail{40, 100}}},
        TargetStop{"AtTheFirstBand", 2, false, {Status::WriteFailed, ReasonDetail{QStringLiteral("full")}}},
        TargetStop{"InTheMiddle", 5, true, {Status::NoSpace}},
        TargetStop{"AtTheLastBand", 11, false, {Status::Incomplete}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  RowLimits limits;
  bool taken;
};

class JpegRowsLimits : public testing::TestWithParam<LimitCase> {};

// Past the caller's limits: refused before the target starts, so before any row memory.
TEST_P(JpegRowsLimits, TooLargeBeforeTheTargetStarts) {
  const LimitCase& param = GetParam();
  const QByteArray bytes = written(test::photoLikePicture(64, 48), {85, false});
  PictureTarget target;
  // Band height 0, so the limits are tested through the public function.
  const Outcome outcome = readRows(bytes, target, 0, param.limits);
  if (param.taken) {
    EXPECT_EQ(outcome.status, Status::Ok);
    EXPECT_EQ(target.row, 48);
  } else {
    EXPECT_EQ(outcome, Outcome(Status::TooLarge, SizeDetail{64, 48}));
    EXPECT_EQ(target.starts, 0);
  }
}

// The limits are inclusive: 64 x 48 = 3072 pixels pass when all three match exactly. Each refused
// case is one short in a single limit, 63, 47 or 3071, with the others wide enough, so it shows
// that limit alone at work.
INSTANTIATE_TEST_SUITE_P(Limits, JpegRowsLimits,
                         testing::Values(LimitCase{"Exactly", {64, 48, 64 * 48}, true},
                                         LimitCase{"Wider", {63, 48, 1 << 20}, false},
                                         LimitCase{"Taller", {64, 47, 1 << 20}, false},
                                         LimitCase{"MorePixels", {1000, 1000, 64 * 48 - 1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sides JPEG itself holds, past the whole reader's pixel limit: read in bands.
TEST(JpegRows, PastTheWholeReadersLimitWithinJpegs) {
  QByteArray bytes = written(test::photoLikePicture(16, 16), {85, false});
  // Finds the baseline frame header, whose sides are then overwritten to make a small file claim a
  // huge picture.
  const qsizetype frame = bytes.indexOf("\xFF\xC0");
  ASSERT_GT(frame, 0);
  // 275,100,000 pixels, about 1.1 GB at four bytes each, yet each side fits JPEG's 16 bits.
  constexpr int kWidth = 65500, kHeight = 4200;  // over kMaxPixels
  // After marker, length and precision the height stands at offset 5 and the width at 7, high byte
  // first: 4200 is 10 68 and 65500 is FF DC.
  bytes[frame + 5] = char(kHeight >> 8);
  bytes[frame + 6] = char(kHeight & 0xFF);
  bytes[frame + 7] = char(kWidth >> 8);
  bytes[frame + 8] = char(kWidth & 0xFF);
  QImage whole;
  EXPECT_EQ(readWhole(bytes, &whole), Outcome(Status::TooLarge, SizeDetail{kWidth, kHeight}));
  // Stops at the first band: this proves that reading begins without decoding hundreds of millions
  // of pixels. One band of 16 rows takes about 4 MB.
  StoppingTarget target(2, {Status::NoSpace});
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(detail::readJpegRows(buffer, target, kJpegLimits, 16), Outcome(Status::NoSpace));
  EXPECT_EQ(target.size, (SizeDetail{kWidth, kHeight}));
  EXPECT_EQ(target.rows, 16);
}

}  // namespace
}  // namespace pelorin::codec
