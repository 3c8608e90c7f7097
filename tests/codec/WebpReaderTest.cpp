// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QBuffer>
#include <vector>

#include "codec/WebpReader.h"
#include "core/OverWhite.h"

namespace pelorin::codec {
namespace {

// Width and height differ and both are odd. A swapped pair shows up, and the halved chroma planes
// of lossy WebP have to round up, here to 23 x 17. Pictures from the encoders below all have this
// size, and libwebpFirstFrame relies on it.
constexpr int kWidth = 45;
constexpr int kHeight = 33;

// RGBA bytes with colour ramps and, with alpha, every kind of alpha from 0 to 255.
std::vector<uint8_t> rgbaPixels(bool alpha, int seed = 0) {
  // Four bytes a pixel with no row padding, so the stride given to libwebp is kWidth * 4 = 180
  // bytes.
  std::vector<uint8_t> out(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &out[(std::size_t(y) * kWidth + x) * 4];
      // With seed 0 the ramps stay below 256: red ends at 44 * 5 = 220, green at 32 * 7 = 224.
      // Larger seeds may wrap in the cast, which is harmless because the pixels only need to be
      // repeatable.
      p[0] = uint8_t(x * 5 + seed);
      p[1] = uint8_t(y * 7);
      p[2] = uint8_t((x + y) * 3 + seed * 2);
      // Pixel (0, 0) gets alpha 0 and pixel (1, 2) gets 13 + 58 = 71, so transparent and partly
      // transparent pixels both occur.
      p[3] = alpha ? uint8_t((x * 13 + y * 29) % 256) : 255;
    }
  return out;
}

// Encodes one still picture of kWidth x kHeight. The quality counts for lossy alone. When the
// encoder fails, its size is 0 and the result is an empty array, which callers can check for.
QByteArray encoded(const std::vector<uint8_t>& rgba, bool lossless, int quality = 80) {
  uint8_t* out = nullptr;
  const std::size_t size =
      lossless ? WebPEncodeLosslessRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, &out)
               : WebPEncodeRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, float(quality), &out);
  // Copies the bytes, so libwebp's buffer can be freed on the next line.
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  WebPFree(out);
  return bytes;
}

// Builds a lossless animation whose frames last 100 ms each. Frame 0 is opaque with seed 0, so it
// equals rgbaPixels(false). Odd frames carry alpha, and the seed grows by 40 a frame to keep
// neighbours different.
QByteArray animation(int frames) {
  WebPAnimEncoderOptions options;
  EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options));
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> rgba = rgbaPixels(i % 2 == 1, i * 40);
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Must be set before the import, which then fills the ARGB buffer that lossless coding works
    // from instead of converting to YUV.
    picture.use_argb = 1;
    picture.width = kWidth;
    picture.height = kHeight;
    WebPPictureImportRGBA(&picture, rgba.data(), kWidth * 4);
    EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, i * 100, &config));
    WebPPictureFree(&picture);
  }
  // A null frame ends the stream, and its timestamp gives the last frame its duration. Three
  // frames start at 0, 100 and 200 ms and end at 300.
  WebPAnimEncoderAdd(encoder, nullptr, frames * 100, nullptr);
  WebPData data;
  WebPDataInit(&data);
  EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
  // The copy has to come before WebPDataClear, which frees the assembled bytes.
  QByteArray bytes(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// RGBA as one of libwebp's decoders gave it, flattened over white by our rule.
QImage flattened(const uint8_t* rgba, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = rgba + (std::size_t(y) * width + x) * 4;
      image.setPixel(x, y, qRgb(overWhite(p[0], p[3]), overWhite(p[1], p[3]), overWhite(p[2], p[3])));
    }
  return image;
}

// Reference for still pictures: libwebp's simple decoder, with its straight alpha flattened by the
// same rule. Returns a null image when libwebp cannot decode the bytes.
QImage libwebpStill(const QByteArray& bytes) {
  int width = 0, height = 0;
  uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 std::size_t(bytes.size()), &width, &height);
  if (!rgba) return {};
  QImage image = flattened(rgba, width, height);
  WebPFree(rgba);
  return image;
}

// Reference for animations. The decoder reads from the caller's bytes without copying them, so
// they must outlive it. The size is taken from the constants, so this fits the output of
// animation() and not just any file.
QImage libwebpFirstFrame(const QByteArray& bytes) {
  const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return {};
  uint8_t* frame = nullptr;
  int timestamp = 0;
  QImage image;
  // The frame buffer belongs to the decoder, so it is flattened into an image of its own before
  // the decoder is deleted.
  if (WebPAnimDecoderGetNext(decoder, &frame, &timestamp)) image = flattened(frame, kWidth, kHeight);
  WebPAnimDecoderDelete(decoder);
  return image;
}

// Runs readWebp on bytes in memory through a QBuffer. The data is set before opening because
// QBuffer ignores setData once it is open.
Outcome readBytes(const QByteArray& bytes, QImage* picture, WebpRead* about = nullptr,
                  bool keepAlpha = false) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readWebp(buffer, picture, about, keepAlpha);
}

struct WebpKind {
  const char* name;
  bool lossless;
  bool alpha;
  int quality;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WebpKind. Failures then print the name instead of raw bytes.
void PrintTo(const WebpKind& kind, std::ostream* os) { *os << kind.name; }

class WebpKinds : public testing::TestWithParam<WebpKind> {};

TEST_P(WebpKinds, ReadsWhatWebPDecodeRGBAGivesOverWhite) {
  const WebpKind& k = GetParam();
  const QByteArray bytes = encoded(rgbaPixels(k.alpha), k.lossless, k.quality);
  ASSERT_FALSE(bytes.isEmpty());
  QImage picture;
  WebpRead about;
  const Outcome outcome = readBytes(bytes, &picture, &about);
  ASSERT_EQ(outcome.status, Status::Ok);
  EXPECT_EQ(picture.format(), QImage::Format_RGB32);
  EXPECT_FALSE(about.severalFrames);
  EXPECT_EQ(picture, libwebpStill(bytes));
  // Lossy coding changes pixels, so just the lossless kinds can also be held against their source.
  // Colours the encoder alters under alpha 0 do not matter here, since those pixels flatten to
  // white.
  if (k.lossless) {
    EXPECT_EQ(picture, flattened(rgbaPixels(k.alpha).data(), kWidth, kHeight));
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Encoded, WebpKinds,
    testing::Values(WebpKind{"lossy", false, false, 80}, WebpKind{"lossy_low", false, false, 5},
                    WebpKind{"lossy_alpha", false, true, 80}, WebpKind{"lossless", true, false, 0},
                    WebpKind{"lossless_alpha", true, true, 0}),
    [](const testing::TestParamInfo<WebpKind>& info) { return std::string(info.param.name); });

TEST(WebpReader, KeepsItsOwnAlphaWhenAsked) {
  const std::vector<uint8_t> rgba = rgbaPixels(true);
  QImage picture;
  ASSERT_EQ(readBytes(encoded(rgba, true), &picture, nullptr, true).status, Status::Ok);
  ASSERT_EQ(picture.format(), QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
      const QRgb got = picture.pixel(x, y);
      ASSERT_EQ(qAlpha(got), p[3]);
      // By default the lossless encoder may change the colour of fully transparent pixels, as at
      // (0, 0), so there the alpha alone is compared.
      if (p[3] != 0) {
        ASSERT_EQ(got & 0xFFFFFF, qRgb(p[0], p[1], p[2]) & 0xFFFFFF) << x << "," << y;
      }
    }
}

TEST(WebpReader, AnAnimationGivesItsFirstFrameAndSaysSo) {
  for (const int frames : {1, 3}) {
    const QByteArray bytes = animation(frames);
    QImage picture;
    WebpRead about;
    ASSERT_EQ(readBytes(bytes, &picture, &about).status, Status::Ok) << frames;
    EXPECT_EQ(about.severalFrames, frames > 1);
    EXPECT_EQ(picture, libwebpFirstFrame(bytes));
    // One frame is stored as a still picture: the same pixels either way.
    EXPECT_EQ(picture, flattened(rgbaPixels(false).data(), kWidth, kHeight));
  }
}

TEST(WebpReader, ProbesTheHeaderAlone) {
  // Lossy with alpha needs the extended VP8X container, as an animation does. The probe therefore
  // cannot take that container alone as a sign of animation.
  const QByteArray bytes = encoded(rgbaPixels(true), false);
  const QByteArray animated = animation(2);
  for (const bool isAnimated : {false, true}) {
    QBuffer buffer;
    buffer.setData(isAnimated ? animated : bytes);
    buffer.open(QIODevice::ReadOnly);
    WebpHeader header;
    ASSERT_TRUE(probeWebp(buffer, &header).ok());
    EXPECT_EQ(header.width, kWidth);
    EXPECT_EQ(header.height, kHeight);
    EXPECT_EQ(header.animated, isAnimated);
  }
}

// A VP8X header that claims an animation canvas of 20000 x 20000.
QByteArray hugeCanvas() {
  QByteArray chunk("VP8X", 4);
  // The lengths are given outright because the literals contain zero bytes, at which a plain
  // conversion would stop.
  chunk += QByteArray("\x0A\0\0\0", 4);
  chunk += QByteArray("\x02\0\0\0", 4);  // animation
  // The container stores each canvas side less one in 24 bits, low byte first: 0x4E1F is 19999,
  // for a side of 20000.
  chunk += QByteArray("\x1F\x4E\0\x1F\x4E\0", 6);
  QByteArray file("RIFF", 4);
  // The RIFF size counts the four bytes of "WEBP" and the 18 of the chunk, 22 in all, so the two
  // upper size bytes can be written as zero.
  const quint32 size = quint32(4 + chunk.size());
  file += char(size & 0xFF), file += char(size >> 8 & 0xFF), file += char(0), file += char(0);
  return file + "WEBP" + chunk;
}

TEST(WebpReader, RefusesOrMarksDamagedFiles) {
  const QByteArray lossy = encoded(rgbaPixels(false), false, 95);
  const QByteArray lossless = encoded(rgbaPixels(false), true);
  QByteArray flipped = lossless;
  // Starts after the container and lossless headers, which take 25 bytes, so the size still parses
  // and the damage lies in the coded pixels.
  for (qsizetype i = 30; i < flipped.size(); i += 3) flipped[i] = char(~flipped[i]);
  struct Case {
    const char* name;
    QByteArray bytes;
    Status status;
  };
  // The cut at 12 bytes leaves just the RIFF header. The cut at 24 ends four bytes into the lossy
  // frame header, before the dimensions stored there.
  const Case cases[] = {
      {"RIFF header only", lossy.left(12), Status::Truncated},
      {"cut in the frame header", lossy.left(24), Status::Truncated},
      {"lossy cut in its data", lossy.left(lossy.size() * 3 / 4), Status::Incomplete},
      {"lossless damaged", flipped, Status::Corrupt},
      {"not WebP inside", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) + QByteArray(16, '\0'), Status::Corrupt},
      {"canvas past the limit", hugeCanvas(), Status::TooLarge},
  };
  for (const Case& c : cases) {
    QImage picture;
    const Outcome outcome = readBytes(c.bytes, &picture);
    EXPECT_EQ(outcome.status, c.status) << c.name;
    // A picture comes back exactly when the outcome is ok. Incomplete counts as ok, since the
    // checks below need its picture.
    EXPECT_EQ(picture.isNull(), !outcome.ok()) << c.name;
    if (outcome.status == Status::Incomplete) {
      EXPECT_EQ(picture.size(), QSize(kWidth, kHeight));
      // In the source this pixel is (0, 224, 96) and the one at the top right is (220, 0, 132).
      // Black therefore means not decoded and cannot be the picture's own colour.
      EXPECT_EQ(picture.pixel(0, kHeight - 1), qRgb(0, 0, 0)) << "the rows not decoded are black";
      EXPECT_NE(picture.pixel(kWidth - 1, 0), qRgb(0, 0, 0)) << "the first rows are decoded";
    }
  }
}

}  // namespace
}  // namespace pelorin::codec
