// SPDX-License-Identifier: MIT
// A picture read from a stream that cannot seek: in pieces, stopped as soon as the bytes cannot be
// a picture that is read.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "load/ReadPicture.h"
#include "support/LoadFixtures.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using codec::Status;
using test::encoded;
using test::pngClaiming;

namespace {

// Its head, then the filler over and over for ever (or nothing more when endless is false); counts
// what it gave.
class Stream : public QIODevice {
 public:
  Stream(QByteArray head, bool endless, QByteArray filler = QByteArray(1, '\0'))
      : head_(std::move(head)), endless_(endless), filler_(filler) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  qint64 given() const { return given_; }

 protected:
  qint64 readData(char* data, qint64 most) override {
    const qint64 fromHead = std::min(most, qint64(head_.size()) - given_);
    qint64 n = 0;
    if (fromHead > 0) {
      std::memcpy(data, head_.constData() + given_, std::size_t(fromHead));
      n = fromHead;
    } else if (endless_) {
      n = std::min<qint64>(most, 1 << 16);
      for (qint64 i = 0; i < n; ++i) data[i] = filler_[(given_ - head_.size() + i) % filler_.size()];
    }
    given_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray head_;
  bool endless_;
  QByteArray filler_;
  qint64 given_ = 0;
};

QByteArray bmpClaiming(qint32 width, qint32 height) {
  QByteArray bmp = encoded(QImage(2, 2, QImage::Format_RGB32), "bmp");
  qToLittleEndian<qint32>(width, bmp.data() + 18);
  qToLittleEndian<qint32>(height, bmp.data() + 22);
  return bmp;
}

// A JPEG with this many empty comments before its frame header.
QByteArray jpegWithComments(int count) {
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const QByteArray jpeg = encoded(picture, "jpeg");
  QByteArray out = jpeg.left(2);
  for (int i = 0; i < count; ++i) out += QByteArray("\xFF\xFE\x00\x02", 4);
  return out + jpeg.mid(2);
}

struct StreamCase {
  const char* name;
  QByteArray head;
  bool endless;
  Status status;
  qint64 mostGiven;  // the stream may have given at most this many bytes
};

class StreamRead : public testing::TestWithParam<StreamCase> {};

constexpr qint64 kPiece = 1 << 16;

TEST_P(StreamRead, StopsAsSoonAsTheBytesCannotBeAPicture) {
  const StreamCase& c = GetParam();
  Stream stream(c.head, c.endless);
  QByteArray bytes;
  const codec::Outcome outcome = readPictureStream(stream, &bytes);
  EXPECT_EQ(outcome.status, c.status) << outcome;
  EXPECT_LE(stream.given(), c.mostGiven + kPiece);  // what the device read ahead besides
  EXPECT_LE(bytes.size(), stream.given());
  if (!c.endless && c.status == Status::Ok) {
    EXPECT_EQ(bytes, c.head);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRead,
    testing::Values(
        StreamCase{"a small picture, whole", encoded(QImage(40, 30, QImage::Format_RGB32), "png"), false,
                   Status::Ok, 1 << 20},
        StreamCase{"text for ever", QByteArray("just words\n"), true, Status::Ok, kPiece},
        StreamCase{"PNG over the limit", pngClaiming(100000, 100000), true, Status::TooLarge, kPiece},
        StreamCase{"BMP over the limit", bmpClaiming(20000, 20000), true, Status::TooLarge, kPiece},
        StreamCase{"10 x 10 PNG, then bytes for ever", pngClaiming(10, 10), true, Status::TooLarge,
                   largestPictureFile(100) + kPiece},
        StreamCase{"250,000 comments before the frame", jpegWithComments(250'000), false, Status::Ok,
                   qint64(1) << 21}),
    [](const testing::TestParamInfo<StreamCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(StreamRead, HeadersThatNeverEndStopAtTheLargestFileTheLimitAllows) {
  // A JPEG start, then one empty comment after another, never the frame header.
  const qint64 maxPixels = 1000;
  QByteArray head("\xFF\xD8", 2);
  Stream stream(head, true, QByteArray("\xFF\xFE\x00\x02", 4));  // empty comments for ever
  QByteArray bytes;
  const codec::Outcome outcome = readPictureStream(stream, &bytes, maxPixels);
  EXPECT_EQ(outcome.status, Status::TooLarge) << outcome;
  EXPECT_EQ(outcome.detail, codec::Detail(codec::LimitDetail{.of = codec::LimitDetail::Of::StreamBytes,
                                                             .value = largestPictureFile(maxPixels)}));
  EXPECT_LE(bytes.size(), largestPictureFile(maxPixels));
  EXPECT_EQ(largestPictureFile(codec::kMaxPixels), codec::kMaxPixels * 16 + (qint64(64) << 20));
}

TEST(StreamRead, WhatWasReadReadsAsThePicture) {
  QImage picture(23, 17, QImage::Format_RGB32);
  picture.fill(qRgb(10, 200, 30));
  Stream stream(encoded(picture, "png"), false);
  QByteArray bytes;
  ASSERT_TRUE(readPictureStream(stream, &bytes).ok());
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(readPicture(buffer).picture, picture);
}

}  // namespace
