// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>
#include <cstdint>
#include <cstring>

#include "core/BigBuffer.h"
#include "core/BigImage.h"

namespace pelorin {
namespace {

// Tests a big-block allocator and the pictures built on top of it. A block from allocateBig goes
// back through freeBig together with its byte count, and may then stay in a process-wide store
// whose size keepFreedBigBlocks limits and keptBigBytes reports. The allocator tests follow single
// blocks in and out of that store by address. The picture tests put makeBigImage beside a plain
// QImage of the same shape, first by properties, then through copying, converting and painting,
// and finally watch the store to see when a picture lets its block go.
bool hugeAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % kHugePageBytes == 0; }

// Every test starts and ends with nothing kept.
class BigMemory : public testing::Test {
 protected:
  // A limit of 0 also drops what is already kept, not just what is freed later. The store outlives
  // a test, so a block left by an earlier one would otherwise count in keptBigBytes() and could be
  // handed out here.
  void SetUp() override { keepFreedBigBlocks(0); }
  void TearDown() override { keepFreedBigBlocks(0); }
};

// Adds the parameter to BigMemory through WithParamInterface, because TestWithParam would bring in
// a second testing::Test base. That way each size runs between the fixture's two resets.
class BigBlockSize : public BigMemory, public testing::WithParamInterface<std::size_t> {};

TEST_P(BigBlockSize, IsWritableToItsLastByteAndHugeAlignedFromTwoMegabytes) {
  const std::size_t bytes = GetParam();
  auto* block = static_cast<unsigned char*>(allocateBig(bytes));
  ASSERT_NE(block, nullptr);
  // The size asked for decides the promise: from kHugePageBytes up the block starts on a huge
  // page, below that it has just the alignment any type needs.
  if (bytes >= kHugePageBytes) {
    EXPECT_TRUE(hugeAligned(block));
  } else {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
  }
  // Writing the whole length touches every page of the block, so one that was rounded down or
  // mapped short would fail here or at bytes - 1.
  std::memset(block, 0xA5, bytes);
  EXPECT_EQ(block[0], 0xA5);
  EXPECT_EQ(block[bytes - 1], 0xA5);
  freeBig(block, bytes);
}

// The sizes stand on both sides of each edge. One byte below kHugePageBytes gets ordinary
// alignment, one byte above needs a second huge page, and 96,000,000 is no whole number of 2 MB
// pages (45.8, so 46).
INSTANTIATE_TEST_SUITE_P(Sizes, BigBlockSize,
                         testing::Values(std::size_t(1), std::size_t(4096), kHugePageBytes - 1,
                                         kHugePageBytes, kHugePageBytes + 1, 3 * kHugePageBytes - 1,
                                         3 * kHugePageBytes, std::size_t(96000000)));

// One measurement: the time to touch one huge page, the time to touch smallBytes of small pages,
// and the answer expected from the two.
struct FaultTimes {
  const char* name;
  std::chrono::microseconds hugePage;
  std::chrono::microseconds smallPages;
  std::size_t smallBytes;
  bool huge;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const FaultTimes& t, std::ostream* os) { *os << t.name; }

class HugePagesPay : public testing::TestWithParam<FaultTimes> {};

// Times as a virtual machine shows them: a huge page the system kept ready, one it had to make anew,
// and small pages, which cost about the same either way.
TEST_P(HugePagesPay, OnlyWhereAByteCostsLessThanOnSmallPages) {
  const FaultTimes& t = GetParam();
  // The two times cover different amounts, so they compare per byte. 256 KB in 90 us makes 720 us
  // for 2 MB: a huge page at 719 pays, one at 720 does not, since a tie goes to small pages. With
  // zero bytes measured there is no price per byte, and the answer is false.
  EXPECT_EQ(hugePagesPay(t.hugePage, t.smallPages, t.smallBytes), t.huge);
}

INSTANTIATE_TEST_SUITE_P(
    Times, HugePagesPay,
    testing::Values(
        FaultTimes{"ready", std::chrono::microseconds(47), std::chrono::microseconds(90), 256 << 10, true},
        FaultTimes{"madeAnew", std::chrono::microseconds(4300), std::chrono::microseconds(90), 256 << 10,
                   false},
        FaultTimes{"justCheaper", std::chrono::microseconds(719), std::chrono::microseconds(90), 256 << 10,
                   true},
        FaultTimes{"asDear", std::chrono::microseconds(720), std::chrono::microseconds(90), 256 << 10, false},
        FaultTimes{"nothingMeasured", std::chrono::microseconds(0), std::chrono::microseconds(0), 0, false}),
    [](const testing::TestParamInfo<FaultTimes>& info) { return std::string(info.param.name); });

TEST_F(BigMemory, NothingForNothingOrForASizeThatWouldWrap) {
  // Null is the answer both to a request for nothing and to one that is refused, so null alone
  // does not tell the two apart.
  EXPECT_EQ(allocateBig(0), nullptr);
  // Rounding up to huge pages would wrap around: refused before any allocator sees it.
  EXPECT_EQ(allocateBig(std::size_t(-1) - 4096), nullptr);
  freeBig(nullptr, kHugePageBytes);  // must not crash
}

TEST_F(BigMemory, KeptBlocksGoOnlyToRequestsOfTheirRoundedSize) {
  // 64 MB is far more than the 16 MB this test frees, so no block is pushed out by the limit and
  // the addresses depend on size alone.
  keepFreedBigBlocks(std::size_t(64) << 20);
  void* a = allocateBig(5'000'000);  // rounds to 6 MB
  ASSERT_NE(a, nullptr);
  freeBig(a, 5'000'000);
  EXPECT_EQ(keptBigBytes(), std::size_t(6) << 20);
  void* other = allocateBig(9'000'000);  // 10 MB: not that block
  // The kept 6 MB block is too small for 10 MB and has to stay in the store, which the unchanged
  // count below confirms.
  EXPECT_NE(other, a);
  EXPECT_EQ(keptBigBytes(), std::size_t(6) << 20);
  void* again = allocateBig(6'000'000);  // also 6 MB
  EXPECT_EQ(again, a);
  EXPECT_EQ(keptBigBytes(), 0u);
  freeBig(other, 9'000'000);
  // The size passed is that of the latest request, not the 5,000,000 the block was first made for.
  // Both round to 6 MB, so the store ends at 10 + 6 = 16 MB.
  freeBig(again, 6'000'000);
  EXPECT_EQ(keptBigBytes(), std::size_t(16) << 20);
}

TEST_F(BigMemory, TheLimitGivesBackTheOldestFirstAndNeverKeepsSmallBlocks) {
  keepFreedBigBlocks(std::size_t(10) << 20);
  // All three are taken before any is freed. Freeing in between would let the store hand the same
  // block out again, and the addresses compared below would not be distinct.
  void* first = allocateBig(std::size_t(4) << 20);
  void* second = allocateBig(std::size_t(4) << 20);
  void* third = allocateBig(std::size_t(4) << 20);
  void* small = allocateBig(1000);
  void* tooBig = allocateBig(std::size_t(12) << 20);
  // Neither of these two may be kept although the store is empty: 1000 bytes is under a huge page,
  // and 12 MB alone is over the 10 MB limit.
  freeBig(small, 1000);
  freeBig(tooBig, std::size_t(12) << 20);
  EXPECT_EQ(keptBigBytes(), 0u);
  freeBig(first, std::size_t(4) << 20);
  freeBig(second, std::size_t(4) << 20);
  // Keeping all three would make 12 MB against a limit of 10, so the oldest leaves and 8 MB
  // remain.
  freeBig(third, std::size_t(4) << 20);  // first goes back to make room
  EXPECT_EQ(keptBigBytes(), std::size_t(8) << 20);
  // The newest comes out first; the first one is no longer kept.
  void* a = allocateBig(std::size_t(4) << 20);
  void* b = allocateBig(std::size_t(4) << 20);
  EXPECT_EQ(a, third);
  EXPECT_EQ(b, second);
  EXPECT_EQ(keptBigBytes(), 0u);
  freeBig(a, std::size_t(4) << 20);
  freeBig(b, std::size_t(4) << 20);
  // Lowering the limit trims the store at once, from 8 MB to 4, without waiting for the next
  // freeBig.
  keepFreedBigBlocks(std::size_t(4) << 20);
  EXPECT_EQ(keptBigBytes(), std::size_t(4) << 20);
  keepFreedBigBlocks(0);
  EXPECT_EQ(keptBigBytes(), 0u);
}

// Big pictures must be indistinguishable from QImage's own.
struct Shape {
  const char* name;
  int width;
  int height;
  QImage::Format format;
};

class BigPicture : public BigMemory, public testing::WithParamInterface<Shape> {};

// Fills whole rows up to bytesPerLine(), padding included. The value depends on both x and y, so a
// row copied to the wrong place shows. scanLine() detaches first, so a shared picture gets its own
// pixels before the write.
void fillPattern(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (qsizetype x = 0; x < image.bytesPerLine(); ++x) row[x] = uchar(x * 7 + y * 13);
  }
}

TEST_P(BigPicture, LooksLikeQImagesOwn) {
  const Shape s = GetParam();
  const QImage big = makeBigImage(s.width, s.height, s.format);
  const QImage plain(s.width, s.height, s.format);
  ASSERT_FALSE(big.isNull());
  EXPECT_EQ(big.size(), plain.size());
  EXPECT_EQ(big.format(), plain.format());
  // Rows must be padded to 4 bytes as QImage pads them: 1001 RGB888 pixels take 3003 bytes and a
  // row of 3004.
  EXPECT_EQ(big.bytesPerLine(), plain.bytesPerLine());
  EXPECT_EQ(big.sizeInBytes(), plain.sizeInBytes());
  EXPECT_EQ(big.dotsPerMeterX(), plain.dotsPerMeterX());
  EXPECT_EQ(big.devicePixelRatio(), plain.devicePixelRatio());
  EXPECT_EQ(big.colorSpace(), plain.colorSpace());
  EXPECT_EQ(big.hasAlphaChannel(), plain.hasAlphaChannel());
  EXPECT_TRUE(big.isDetached());
  // Holds in both directions: rgb32_small is 24,000 bytes and is expected off a huge page
  // boundary, the larger shapes on one.
  EXPECT_EQ(hugeAligned(big.constBits()), plain.sizeInBytes() >= qsizetype(kHugePageBytes));
}

TEST_P(BigPicture, CopiesDetachAndOutliveTheOriginal) {
  const Shape s = GetParam();
  QImage original = makeBigImage(s.width, s.height, s.format);
  ASSERT_FALSE(original.isNull());
  fillPattern(original);
  const uchar* before = original.constBits();
  QImage copy = original;
  EXPECT_EQ(copy.constBits(), before);  // shared until written
  // The non-const scanLine() detaches the copy before the write. Flipping all bits changes the
  // byte whatever it held, and the same flip further down restores it for the comparison.
  copy.scanLine(s.height - 1)[0] ^= 0xFF;
  EXPECT_NE(copy.constBits(), before);
  EXPECT_EQ(original.constBits(), before);
  EXPECT_NE(copy.constScanLine(s.height - 1)[0], original.constScanLine(s.height - 1)[0]);
  copy.scanLine(s.height - 1)[0] ^= 0xFF;
  EXPECT_EQ(copy, original);

  // A copy that is only read keeps the block alive after the original is gone.
  QImage reader = original;
  // A deep copy in memory of its own. If it shared the block, a block released too early would
  // change both sides alike and the comparison would still pass.
  const QImage expected = original.copy();
  original = QImage();
  EXPECT_EQ(reader.constBits(), before);
  EXPECT_EQ(reader, expected);
  // Written while not shared: in place.
  reader.scanLine(0)[0] = 1;
  EXPECT_EQ(reader.constBits(), before);
}

TEST_P(BigPicture, ConvertsAndPaintsAsAPlainOne) {
  const Shape s = GetParam();
  QImage big = makeBigImage(s.width, s.height, s.format);
  ASSERT_FALSE(big.isNull());
  fillPattern(big);
  QImage plain(s.width, s.height, s.format);
  // Copied row by row so that `plain` keeps its own QImage memory; assigning `big` would merely
  // share the block under test.
  for (int y = 0; y < s.height; ++y)
    std::memcpy(plain.scanLine(y), big.constScanLine(y), size_t(big.bytesPerLine()));
  for (const QImage::Format to : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Grayscale8})
    EXPECT_EQ(big.convertToFormat(to), plain.convertToFormat(to)) << int(to);
  // In place as well, the way the transparency rule converts.
  QImage inPlace = big;
  // Both still share pixels with the pictures painted on below, so convertTo() has to leave those
  // untouched.
  QImage plainInPlace = plain;
  inPlace.convertTo(QImage::Format_ARGB32);
  plainInPlace.convertTo(QImage::Format_ARGB32);
  EXPECT_EQ(inPlace, plainInPlace);
  // Each painter ends with its turn of the loop, so both are finished before the comparison. The
  // rectangle fits even the smallest shape, 100 x 60.
  for (QImage* image : {&big, &plain}) {
    QPainter painter(image);
    painter.fillRect(3, 2, 10, 10, Qt::red);
  }
  EXPECT_EQ(big, plain);
}

TEST_P(BigPicture, FaultingInWritesOnlyItsOwnCopy) {
  const Shape s = GetParam();
  QImage original = makeBigImage(s.width, s.height, s.format);
  ASSERT_FALSE(original.isNull());
  fillPattern(original);
  const QImage expected = original.copy();
  QImage shared = original;
  faultInPixels(shared);
  EXPECT_EQ(original, expected);
  // Only the size of `shared` is checked. What its pixels hold after faultInPixels is not relied
  // on, just that the write detached it from `original`.
  EXPECT_EQ(shared.size(), original.size());
}

// The sizes matter: rgb888_odd_width is 3004 * 700 = 2,102,800 bytes, barely over the 2,097,152 of
// a huge page, and rgb32_small is the one shape below it.
INSTANTIATE_TEST_SUITE_P(Shapes, BigPicture,
                         testing::Values(Shape{"rgb32_big", 1024, 600, QImage::Format_RGB32},
                                         Shape{"argb32_big", 1500, 1000, QImage::Format_ARGB32},
                                         Shape{"rgb888_odd_width", 1001, 700, QImage::Format_RGB888},
                                         Shape{"rgb32_small", 100, 60, QImage::Format_RGB32},
                                         Shape{"grey8_big", 2001, 1100, QImage::Format_Grayscale8}),
                         [](const testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(BigMemory, TheBlockGoesBackWithTheLastCopyOnly) {
  keepFreedBigBlocks(std::size_t(64) << 20);
  QImage a = makeBigImage(2000, 1000, QImage::Format_RGB32);  // 8,000,000 bytes: 8 MB of huge pages
  ASSERT_FALSE(a.isNull());
  QImage b = a;
  a = QImage();
  EXPECT_EQ(keptBigBytes(), 0u);
  b = QImage();
  EXPECT_EQ(keptBigBytes(), std::size_t(8) << 20);
  // A detached copy is QImage's own memory: dropping it gives nothing back here.
  QImage c = makeBigImage(2000, 1000, QImage::Format_RGB32);
  EXPECT_EQ(keptBigBytes(), 0u);
  QImage d = c;
  // The non-const bits() moves `d` to memory of its own and leaves `c` as the block's last owner.
  // So dropping `c` returns 8 MB, and dropping `d` later must not raise that to 16.
  d.bits();
  c = QImage();
  EXPECT_EQ(keptBigBytes(), std::size_t(8) << 20);
  d = QImage();
  EXPECT_EQ(keptBigBytes(), std::size_t(8) << 20);
}

TEST_F(BigMemory, EmptyOrInvalidSizesGiveNullPictures) {
  EXPECT_TRUE(makeBigImage(0, 100, QImage::Format_RGB32).isNull());
  EXPECT_TRUE(makeBigImage(100, -1, QImage::Format_RGB32).isNull());
  EXPECT_TRUE(makeBigImage(3000, 3000, QImage::Format_Invalid).isNull());
  // Indexed pictures need QImage's colour table.
  const QImage indexed = makeBigImage(3000, 3000, QImage::Format_Indexed8);
  EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
  EXPECT_EQ(indexed.size(), QSize(3000, 3000));
}

}  // namespace
}  // namespace pelorin
