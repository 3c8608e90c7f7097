// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>

#include "codec/PngProbe.h"
#include "support/PngBytes.h"

namespace pelorin::codec {
namespace {

// Checks the probe that tells a PNG by its signature and reads the claimed width and height from
// the header behind it. The tests build bytes in memory, send them through one helper that wraps
// them in a read-only buffer, and compare the fields of the result. The signature alone decides
// isPng, while hasHeader also needs a whole first IHDR chunk with both sides in range.
PngProbe probeBytes(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return probePng(buffer);
}

QByteArray header(quint32 width, quint32 height) {
  return test::pngSignature() + test::ihdr(width, height, 8, 2);
}

struct Size {
  quint32 width;
  quint32 height;
};

class PngProbeSize : public testing::TestWithParam<Size> {};

TEST_P(PngProbeSize, ReadsTheWholeFourByteWidthAndHeight) {
  const PngProbe probe = probeBytes(header(GetParam().width, GetParam().height));
  EXPECT_TRUE(probe.isPng);
  EXPECT_TRUE(probe.hasHeader);
  EXPECT_EQ(probe.width, GetParam().width);
  EXPECT_EQ(probe.height, GetParam().height);
}

// A reader that kept too few bytes would show here: 261 is 0x0105 and would become 5 from one
// byte, and 70000 is 0x11170 and would become 4464 from two.
INSTANTIATE_TEST_SUITE_P(Headers, PngProbeSize,
                         testing::Values(Size{640, 480}, Size{261, 1}, Size{4000, 3}, Size{70000, 1},
                                         Size{1, 70000}, Size{100000, 100000}, Size{0x7FFFFFFF, 0x12345678}));

TEST(PngProbe, AnyOneDifferentSignatureByteIsNoPng) {
  for (int i = 0; i < 8; ++i) {
    QByteArray bytes = header(640, 480);
    bytes[i] = char(bytes[i] ^ 0x01);
    EXPECT_FALSE(probeBytes(bytes).isPng) << "byte " << i;
  }
  EXPECT_FALSE(probeBytes(QByteArray()).isPng);
  EXPECT_FALSE(probeBytes(test::pngSignature().left(7)).isPng);
}

TEST(PngProbe, BytesPastTheEndCountAsZero) {
  const PngProbe bare = probeBytes(test::pngSignature());
  EXPECT_TRUE(bare.isPng);
  EXPECT_EQ(bare.width, 0u);
  EXPECT_EQ(bare.height, 0u);
  // Cut inside the width: its present bytes are the high ones.
  const PngProbe cut = probeBytes(header(0x01020304, 9).left(18));
  // Width starts at offset 16, so 18 bytes keep its first two, 01 and 02, and the missing two
  // count as zero.
  EXPECT_EQ(cut.width, 0x01020000u);
  EXPECT_EQ(cut.height, 0u);
}

TEST(PngProbe, TheSizeCountsOnlyFromAFirstChunkThatIsAWholeIhdr) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool hasHeader;
  };
  QByteArray longer = header(640, 480);
  // Offset 11 is the low byte of the chunk length, which goes from 13 to 14.
  longer[11] = 14;
  // At the offsets of width and height this holds 0x7F7F7F7F, a size in range, so only the chunk
  // type can rule it out.
  const QByteArray idat = test::pngSignature() + test::pngChunk("IDAT", QByteArray(200, '\x7F'));
  const Case cases[] = {
      {"IHDR", header(640, 480), true},
      {"largest sides", header(0x7FFFFFFF, 0x7FFFFFFF), true},
      {"a side of 2^31", header(0x80000000u, 1), false},
      {"zero width", header(0, 480), false},
      {"zero height", header(640, 0), false},
      {"IDAT first", idat, false},
      {"text first", test::pngSignature() + test::pngChunk("tEXt", QByteArray(20, 'a')) + header(9, 9).mid(8),
       false},
      {"IHDR of 14 bytes", longer, false},
      {"cut in the height", header(640, 480).left(22), false},
  };
  for (const Case& c : cases) {
    const PngProbe probe = probeBytes(c.bytes);
    EXPECT_TRUE(probe.isPng) << c.name;
    EXPECT_EQ(probe.hasHeader, c.hasHeader) << c.name;
  }
}

}  // namespace
}  // namespace pelorin::codec
