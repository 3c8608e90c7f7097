// SPDX-License-Identifier: MIT
// Our BMP writer gives, byte for byte, what Qt's writer gave for the picture as Format_RGB32 at
// 3780 dots per metre, whatever the picture's format and width.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "codec/BmpWriter.h"
#include "fixtures/TestPictures.h"

using namespace pelorin;

namespace {

// Writes the same pictures with Qt's BMP writer and with codec::writeBmp and asks for equal bytes.
// The Qt side is first brought to Format_RGB32 and a fixed density, while ours gets the picture as
// it is and must reach the same result itself. The row writer is then held to writeBmp, so it
// rests on the first comparison. Failures are checked with read-only buffers and a size too large
// for the format.
QByteArray qtBmp(const QImage& picture) {
  QImage image = picture.convertToFormat(QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(QImageWriter(&buffer, "bmp").write(image));
  return bytes;
}

QByteArray ourBmp(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(codec::writeBmp(picture, buffer).ok());
  return bytes;
}

TEST(BmpWriter, SameBytesAsQtsWriter) {
  QImage withAlpha = test::photoLikePicture(33, 70).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < withAlpha.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(withAlpha.scanLine(y));
    // Alpha grows with x, from 0 in the first column to 32 * 7 = 224 in the last, so the
    // conversion meets clear and partly clear pixels.
    for (int x = 0; x < withAlpha.width(); ++x) row[x] = (row[x] & 0x00FFFFFF) | QRgb(x * 7 % 256) << 24;
  }
  QImage dense = test::photoLikePicture(21, 9);
  // A density other than 3780, which must not show up in the file.
  dense.setDotsPerMeterX(11811);
  // BMP rows are padded to a multiple of four bytes: 1, 2 and 3 pixels take 3, 6 and 9 bytes and
  // need 1, 2 and 3 more.
  const struct {
    const char* name;
    QImage picture;
  } cases[] = {
      {"1 x 1", test::flatPicture(1, 1)},
      {"odd widths need padding", test::photoLikePicture(1, 5)},
      {"2 wide", test::photoLikePicture(2, 3)},
      {"3 wide", test::photoLikePicture(3, 3)},
      {"photo", test::photoLikePicture(97, 53)},
      {"its own density is not kept", dense},
      {"ARGB32", withAlpha},
      {"premultiplied", withAlpha.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
      {"RGB888, over one band of rows",
       test::photoLikePicture(17, 150).convertToFormat(QImage::Format_RGB888)},
      {"indexed", test::flatPicture(40, 20).convertToFormat(QImage::Format_Indexed8)},
      {"grey", test::photoLikePicture(12, 7).convertToFormat(QImage::Format_Grayscale8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray ours = ourBmp(c.picture);
    // Sizes are compared first, so a difference in length is reported in numbers; the bytes
    // themselves are not printed.
    EXPECT_EQ(ours.size(), qtBmp(c.picture).size());
    EXPECT_TRUE(ours == qtBmp(c.picture));
  }
}

TEST(BmpWriter, ADeviceThatRefusesIsAFailure) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Open for reading only, so the buffer refuses every write.
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(codec::writeBmp(test::flatPicture(4, 4), buffer).status, codec::Status::WriteFailed);
}

// Rows top to bottom, in bands of every size, into the bottom-up file.
TEST(BmpRowWriter, SameBytesAsTheWholeWriterAndTheSameRefusals) {
  // A band size of 100 exceeds every height here and hands over the whole picture in one call.
  // With 3, the 11-row picture comes as 3, 3, 3 and 2 rows. The first rows given belong at the end
  // of the file.
  for (const QImage& picture :
       {test::photoLikePicture(13, 11), test::photoLikePicture(64, 1), test::flatPicture(3, 40)})
    for (const int bandRows : {1, 2, 3, 7, 100}) {
      SCOPED_TRACE(bandRows);
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadWrite);
      const auto writer = codec::makeBmpRowWriter(buffer, picture.width(), picture.height());
      for (int y = 0; y < picture.height(); y += bandRows)
        ASSERT_TRUE(writer
                        ->write(picture.constScanLine(y), picture.bytesPerLine(),
                                std::min(bandRows, picture.height() - y))
                        .ok());
      ASSERT_TRUE(writer->finish().ok());
      EXPECT_TRUE(bytes == ourBmp(picture));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  // One row is enough, since the size alone must be refused at the first write: 40000 * 40000
  // pixels of 3 bytes are 4.8 billion bytes, more than the header's 32-bit size field can hold.
  const QImage row = test::flatPicture(40000, 1);
  EXPECT_EQ(codec::makeBmpRowWriter(buffer, 40000, 40000)->write(row.constScanLine(0), row.bytesPerLine(), 1),
            codec::Outcome(codec::Status::TooLarge, codec::SizeDetail{40000, 40000}));
  // The refusal must come before a header or any row is written.
  EXPECT_TRUE(bytes.isEmpty());
  QByteArray none;
  QBuffer refusing(&none);
  // At 40000 by 1 the size is fine, so only the device can cause this failure.
  refusing.open(QIODevice::ReadOnly);
  EXPECT_EQ(
      codec::makeBmpRowWriter(refusing, 40000, 1)->write(row.constScanLine(0), row.bytesPerLine(), 1).status,
      codec::Status::WriteFailed);
}

}  // namespace
