// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/JpegReader.h"
#include "codec/JpegScans.h"
#include "codec/JpegWriter.h"
#include "fixtures/TestPictures.h"
#include "support/OutcomeText.h"

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

namespace pelorin::codec {
namespace {

// Tests the JPEG reader on files that are mostly built in memory. written makes them with the
// project's own writer and compress with libjpeg's compressor; helpers built on segmentAt then
// find markers and patch sizes, drop scan data or add segments. decode runs the reader under
// chosen limits, and the result is held against the source picture, the raw samples, Qt's decoder
// or libjpeg's own coefficients. Scan scripts are passed by pointer throughout, so the vectors
// behind them must outlive each compress call. Tests on public pictures skip themselves when their
// folder is absent.
const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

// The default limits are the reader's own. Tests that override them give the pixel limit, the
// decoder memory limit and, third, whether scans may be decoded ahead.
Outcome decode(const QByteArray& bytes, QImage* picture, const detail::JpegLimits& limits = {}) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return detail::readJpeg(buffer, picture, limits);
}

// A failed write is recorded as a test failure but does not stop the caller, which then gets
// whatever bytes were written.
QByteArray written(const QImage& image, bool progressive = false, int quality = 95) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome outcome = writeJpeg(image, {quality, progressive}, buffer);
  EXPECT_TRUE(outcome.ok()) << test::describe(outcome.detail);
  return bytes;
}

// Where the segment with this marker starts (its 0xFF), -1 if the file has none before the scan.
qsizetype segmentAt(const QByteArray& jpeg, int marker) {
  // Starts behind the two bytes of the SOI, which has no length field and would break the stepping
  // below.
  qsizetype i = 2;
  // Four bytes must remain because the marker and the length field are both read before the next
  // step.
  while (i + 4 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
    const int code = std::uint8_t(jpeg[i + 1]);
    // Compared before the stop at the scan header, so that a search for 0xDA itself finds it.
    if (code == marker) return i;
    if (code == 0xDA) return -1;
    // The length field counts its own two bytes but not the marker's two. A segment with length 67
    // therefore takes 69 bytes in the file.
    i += 2 + (std::uint8_t(jpeg[i + 2]) << 8 | std::uint8_t(jpeg[i + 3]));
  }
  return -1;
}

// COM and APPn segments before the first scan.
int countedSegments(const QByteArray& jpeg) {
  int count = 0;
  // The same walk as in segmentAt, but it counts matches instead of returning at the first one.
  qsizetype i = 2;
  while (i + 4 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
    const int code = std::uint8_t(jpeg[i + 1]);
    if (code == 0xDA) break;
    if (code == 0xFE || (code >= 0xE0 && code <= 0xEF)) ++count;
    i += 2 + (std::uint8_t(jpeg[i + 2]) << 8 | std::uint8_t(jpeg[i + 3]));
  }
  return count;
}

// The file with `count` segments of this marker, each `payload` bytes long, after its SOI.
QByteArray withSegments(const QByteArray& jpeg, int count, int marker, int payload) {
  QByteArray segment(4 + payload, 'x');
  segment[0] = char(0xFF);
  segment[1] = char(marker);
  // The stored length includes the field itself: an empty payload is written as 2, and 65533 bytes
  // as 65535, the most that 16 bits can hold. A larger payload would wrap.
  segment[2] = char((payload + 2) >> 8);
  segment[3] = char((payload + 2) & 0xFF);
  QByteArray out = jpeg.left(2);
  // Some tests append hundreds of thousands of segments; reserving the final size avoids growing
  // the array again and again.
  out.reserve(jpeg.size() + qsizetype(count) * segment.size());
  for (int i = 0; i < count; ++i) out += segment;
  return out + jpeg.mid(2);
}

// A raw picture for libjpeg's compressor, to make files our writer does not: grey, CMYK, YCCK,
// arithmetic coding, scan scripts.
struct RawPicture {
  int width = 0;
  int height = 0;
  int components = 3;
  J_COLOR_SPACE space = JCS_RGB;
  // Interleaved, row after row without padding: width * components bytes for each row.
  // compressInto relies on this stride.
  std::vector<std::uint8_t> samples;
};

// What compressInto changes from libjpeg's defaults. The member order matters, as tests fill it by
// position: {JCS_YCbCr, true, false, true} means stored as YCbCr, marker allowed, no arithmetic
// coding, full chroma.
struct CompressSettings {
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for the input
  bool adobeMarker = true;             // only where libjpeg would write one
  bool arithmetic = false;
  bool fullChroma = false;
  // Borrowed, not copied: the array must stay alive until compress returns.
  const jpeg_scan_info* scans = nullptr;
  int scanCount = 0;
  bool simpleProgression = false;
  unsigned restartInterval = 0;  // MCUs
};

// Plain members only: compressInto calls setjmp.
struct Compressor {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  // Tells compress whether there is a compressor to destroy, since an error can strike inside
  // jpeg_create_compress itself.
  bool created = false;
  // Null with size 0 makes jpeg_mem_dest allocate the buffer with malloc. It belongs to the job,
  // and compress frees it.
  unsigned char* out = nullptr;
  unsigned long size = 0;
};

// libjpeg requires that error_exit does not return, and its default ends the process. Jumping back
// to the setjmp in compressInto turns the error into a false result, so that one bad setting fails
// a test and not the whole run.
void onCompressError(j_common_ptr cinfo) {
  std::longjmp(static_cast<Compressor*>(cinfo->client_data)->jump, 1);
}

// The job lives in the caller, so its members are still valid after a longjmp. Keep objects with
// destructors out of this function: the jump would skip them, which is undefined behaviour.
// compress does the cleanup for both ways out.
bool compressInto(Compressor* job, const RawPicture* picture, const CompressSettings* settings) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->errors);
  job->errors.error_exit = onCompressError;
  // Set before jpeg_create_compress, which clears the rest of the struct but keeps err and
  // client_data. The error handler needs it from the first call on.
  cinfo->client_data = job;
  // Must come before the first libjpeg call that can fail; otherwise onCompressError would jump to
  // a buffer that was never filled.
  if (setjmp(job->jump)) return false;
  jpeg_create_compress(cinfo);
  job->created = true;
  jpeg_mem_dest(cinfo, &job->out, &job->size);
  cinfo->image_width = JDIMENSION(picture->width);
  cinfo->image_height = JDIMENSION(picture->height);
  cinfo->input_components = picture->components;
  cinfo->in_color_space = picture->space;
  // The defaults depend on the input colour space set just above, and they reset the sampling
  // factors, scan script, arithmetic flag and restart interval. All overrides therefore have to
  // follow this call.
  jpeg_set_defaults(cinfo);
  if (settings->stored != JCS_UNKNOWN) jpeg_set_colorspace(cinfo, settings->stored);
  // High quality keeps the coding loss small, so the tests can use tight bounds. TRUE holds the
  // quantizer values to the baseline range of 1 to 255.
  jpeg_set_quality(cinfo, 98, TRUE);
  // All factors at 1 store each component at full resolution (4:4:4). This has to follow
  // jpeg_set_colorspace, which sets the factors again.
  if (settings->fullChroma)
    for (int c = 0; c < cinfo->num_components; ++c)
      cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
  // Only ever switches the marker off. Whether there is one to switch off was decided by the
  // stored colour space above.
  if (!settings->adobeMarker) cinfo->write_Adobe_marker = FALSE;
  cinfo->arith_code = settings->arithmetic ? TRUE : FALSE;
  // Picks its script by the stored colour space and component count, so it comes after both are
  // final.
  if (settings->simpleProgression) jpeg_simple_progression(cinfo);
  if (settings->scans) {
    cinfo->scan_info = settings->scans;
    cinfo->num_scans = settings->scanCount;
  }
  cinfo->restart_interval = settings->restartInterval;
  jpeg_start_compress(cinfo, TRUE);
  const std::size_t stride = std::size_t(picture->width) * std::size_t(picture->components);
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg's interface wants a non-const row, but the compressor only reads from it.
    JSAMPROW row = const_cast<JSAMPROW>(picture->samples.data() + stride * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  // Writes the end marker and stores the final buffer and its size in the job; before this call
  // job->size does not describe the file.
  jpeg_finish_compress(cinfo);
  return true;
}

// Owns the clean-up that compressInto cannot do after a jump. The bytes are copied out before the
// buffer is freed, and a failed run gives an empty array plus a recorded test failure.
QByteArray compress(const RawPicture& picture, const CompressSettings& settings = {}) {
  Compressor job;
  const bool ok = compressInto(&job, &picture, &settings);
  QByteArray bytes;
  if (ok) bytes = QByteArray(reinterpret_cast<const char*>(job.out), qsizetype(job.size));
  if (job.created) jpeg_destroy_compress(&job.cinfo);
  std::free(job.out);
  EXPECT_TRUE(ok);
  return bytes;
}

// Reads through pixel(), so any QImage format ends up as the tight RGB triplets that RawPicture
// needs.
RawPicture rawRgb(const QImage& image) {
  RawPicture raw{image.width(), image.height(), 3, JCS_RGB, {}};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      raw.samples.insert(raw.samples.end(),
                         {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
    }
  return raw;
}

TEST(JpegReader, OurWriterRoundTripsWithinABound) {
  struct Case {
    const char* name;
    QImage picture;
    bool progressive;
    double bound;
  };
  // The bounds are average differences from the source, so they leave room for JPEG's loss. The
  // one-pixel and one-row pictures check sizes that do not fill a block.
  const Case cases[] = {
      {"photo baseline", test::photoLikePicture(203, 77), false, 3.0},
      {"photo progressive", test::photoLikePicture(203, 77), true, 3.0},
      // Sharp edges in subsampled chroma.
      {"flat baseline", test::flatPicture(120, 90), false, 6.0},
      {"flat progressive", test::flatPicture(120, 90), true, 6.0},
      {"one pixel", test::photoLikePicture(1, 1), false, 3.0},
      {"one row", test::photoLikePicture(1000, 1), true, 3.0},
  };
  for (const Case& c : cases) {
    QImage back;
    const Outcome outcome = decode(written(c.picture, c.progressive), &back);
    ASSERT_EQ(outcome.status, Status::Ok) << c.name << ": " << test::describe(outcome.detail);
    EXPECT_EQ(outcome.detail, Detail()) << c.name;
    ASSERT_EQ(back.format(), QImage::Format_RGB32) << c.name;
    ASSERT_EQ(back.size(), c.picture.size()) << c.name;
    EXPECT_TRUE(test::allOpaque(back)) << c.name;
    EXPECT_LT(test::meanDifference(back, c.picture), c.bound) << c.name;
    // Qt's plugin runs the same library: the same pixels.
    QImage qt =
        QImage::fromData(written(c.picture, c.progressive), "JPEG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(qt.size(), back.size()) << c.name;
    EXPECT_LE(test::maxChannelDifference(back, qt), 1) << c.name;
  }
}

TEST(JpegReader, ReadsFromTheDevicesPosition) {
  const QImage picture = test::flatPicture(64, 48);
  QByteArray bytes = QByteArray("leading junk") + written(picture);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // 12 is the length of "leading junk", so the device stands on the SOI when the reader starts. A
  // reader that went back to position 0 would find no JPEG there.
  buffer.seek(12);
  QImage back;
  EXPECT_EQ(readJpeg(buffer, &back).status, Status::Ok);
  EXPECT_EQ(back.size(), picture.size());
}

// Flat 16 x 16 blocks, so that the lossy coding changes the colours little.
template <typename Sample>
RawPicture blocks(int components, J_COLOR_SPACE space, Sample sample) {
  // 96 x 64 makes 6 by 4 squares, numbered row by row: the pixel (40, 20) is in column 2 of row 1,
  // so its block is 2 + 6 * 1 = 8. With 2 x 2 chroma sampling an MCU also covers 16 x 16 pixels,
  // so each MCU holds a single colour.
  RawPicture raw{96, 64, components, space, {}};
  for (int y = 0; y < raw.height; ++y)
    for (int x = 0; x < raw.width; ++x)
      for (int c = 0; c < components; ++c) raw.samples.push_back(sample(x / 16 + 6 * (y / 16), c));
  return raw;
}

// The factor 7 exceeds the highest component count of 4, so no two pairs of block and component
// feed the same number to mixBits. The values are the same in each run.
std::uint8_t blockValue(int block, int component) {
  return std::uint8_t(test::mixBits(std::uint32_t(block * 7 + component)) % 256);
}

// ink gives the light a channel lets through, 255 for none of that ink. Inverted samples hold this
// already; plain ones are subtracted from 255. Adding 127 rounds the product: plain samples 55 and
// 125 give 200 and 130, and (26000 + 127) / 255 is 102, where plain division would give 101.
QRgb cmykToRgb(const std::uint8_t* p, bool inverted) {
  auto ink = [&](int i) { return inverted ? p[i] : 255 - p[i]; };
  return qRgb((ink(0) * ink(3) + 127) / 255, (ink(1) * ink(3) + 127) / 255, (ink(2) * ink(3) + 127) / 255);
}

// Works straight from the raw samples, with no codec involved, so an error shared by compressor
// and reader cannot hide. The adobe flag matters only for four components, where it says that the
// samples are inverted.
QImage expectedFrom(const RawPicture& raw, bool adobe) {
  QImage image(raw.width, raw.height, QImage::Format_RGB32);
  for (int y = 0; y < raw.height; ++y)
    for (int x = 0; x < raw.width; ++x) {
      const std::uint8_t* p = raw.samples.data() + (std::size_t(y) * raw.width + x) * raw.components;
      image.setPixel(x, y,
                     raw.components == 1   ? qRgb(p[0], p[0], p[0])
                     : raw.components == 3 ? qRgb(p[0], p[1], p[2])
                                           : cmykToRgb(p, adobe));
    }
  return image;
}

TEST(JpegReader, ColourSpaces) {
  struct Case {
    const char* name;
    RawPicture raw;
    CompressSettings settings;
    // Whether the samples are to be read as inverted CMYK; not the same as whether the file has an
    // Adobe marker.
    bool adobe;
  };
  const Case cases[] = {
      {"grey", blocks(1, JCS_GRAYSCALE, blockValue), {}, false},
      {"YCbCr", blocks(3, JCS_RGB, blockValue), {JCS_YCbCr, true, false, true}, false},
      {"RGB stored", blocks(3, JCS_RGB, blockValue), {JCS_RGB, true, false, true}, false},
      {"CMYK with Adobe marker", blocks(4, JCS_CMYK, blockValue), {JCS_CMYK, true}, true},
      {"CMYK without Adobe marker", blocks(4, JCS_CMYK, blockValue), {JCS_CMYK, false}, false},
      {"YCCK", blocks(4, JCS_CMYK, blockValue), {JCS_YCCK, true, false, true}, true},
  };
  for (const Case& c : cases) {
    const QByteArray jpeg = compress(c.raw, c.settings);
    // Makes sure that the file is of the kind the case is meant to test. The stored-RGB case is
    // the exception to the flag: libjpeg writes an Adobe marker there too, to say that no colour
    // transform was applied.
    ASSERT_EQ(segmentAt(jpeg, 0xEE) >= 0, c.adobe || c.settings.stored == JCS_RGB) << c.name;
    QImage back;
    const Outcome outcome = decode(jpeg, &back);
    ASSERT_EQ(outcome.status, Status::Ok) << c.name << ": " << test::describe(outcome.detail);
    ASSERT_EQ(back.size(), QSize(c.raw.width, c.raw.height)) << c.name;
    EXPECT_TRUE(test::allOpaque(back)) << c.name;
    const QImage expected = expectedFrom(c.raw, c.adobe);
    EXPECT_LT(test::meanDifference(back, expected), 1.5) << c.name;
    ASSERT_EQ(expected.size(), back.size()) << c.name;
    // The mean alone could miss one bad block: 30 levels off in one of 24 blocks shifts an average
    // by only 1.25. The maximum catches that.
    EXPECT_LE(test::maxChannelDifference(back, expected), 12) << c.name;
  }
}

TEST(JpegReader, ArithmeticCoding) {
#ifndef C_ARITH_CODING_SUPPORTED
  GTEST_SKIP() << "this libjpeg is built without arithmetic encoding";
#else
  const QImage picture = test::photoLikePicture(150, 100);
  for (bool progressive : {false, true}) {
    CompressSettings settings;
    settings.arithmetic = true;
    // Declared outside the if, because settings keeps a pointer to its data until compress has
    // run.
    std::vector<jpeg_scan_info> scans;
    if (progressive) {
      // The members are component count, component indices, first and last coefficient, then the
      // high and low bit positions. DC may be sent for all components together, but an AC scan of
      // a progressive file may hold only one.
      scans.push_back({3, {0, 1, 2}, 0, 0, 0, 0});
      for (int c = 0; c < 3; ++c) scans.push_back({1, {c}, 1, 63, 0, 0});
      settings.scans = scans.data();
      settings.scanCount = int(scans.size());
    }
    const QByteArray jpeg = compress(rawRgb(picture), settings);
    // 0xC9 marks a sequential and 0xCA a progressive frame with arithmetic coding; this shows that
    // the setting took effect.
    ASSERT_GE(segmentAt(jpeg, progressive ? 0xCA : 0xC9), 0) << progressive;
    QImage back;
    const Outcome outcome = decode(jpeg, &back);
    ASSERT_EQ(outcome.status, Status::Ok) << test::describe(outcome.detail);
    ASSERT_EQ(back.size(), picture.size());
    EXPECT_LT(test::meanDifference(back, picture), 3.0) << progressive;
  }
#endif
}

// A scan script for three components: one DC scan, then the AC coefficients of each component in
// bands, `total` scans in all.
std::vector<jpeg_scan_info> scanScript(int total) {
  std::vector<jpeg_scan_info> scans{{3, {0, 1, 2}, 0, 0, 0, 0}};
  const int ac = total - 1;
  for (int c = 0; c < 3; ++c) {
    // The first ac % 3 components take one band more when the count does not divide evenly. A
    // total of 100 gives 33 bands each, and 190 gives 63, one per coefficient. 190 is the largest
    // usable total, since more bands than coefficients would leave some empty.
    const int bands = ac / 3 + (c < ac % 3 ? 1 : 0);
    // Each band starts one past the previous end, so 1 to 63 is covered without gap or overlap.
    // With 33 bands the first is 1 to 63 / 33 = 1, the second is 2 to 126 / 33 = 3, and the last
    // ends at 63.
    for (int b = 0; b < bands; ++b) scans.push_back({1, {c}, 1 + 63 * b / bands, 63 * (b + 1) / bands, 0, 0});
  }
  return scans;
}

// The file with its frame header claiming another size: every scan's data then runs out after the
// first blocks, and the decoder goes on over the rest with nothing.
QByteArray claimingSize(QByteArray jpeg, int width, int height) {
  // The frame markers that the compressors here can write. 0xC4 is left out because it marks
  // Huffman tables, not a frame.
  for (int marker : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
    const qsizetype sof = segmentAt(jpeg, marker);
    if (sof < 0) continue;
    // Behind the marker (2 bytes), the length (2) and the precision (1) come the height and then
    // the width, both big-endian.
    qToBigEndian<quint16>(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// The file with everything between its first scan header and the end of image taken out.
QByteArray withoutScanData(const QByteArray& jpeg) {
  const qsizetype sos = segmentAt(jpeg, 0xDA);
  EXPECT_GT(sos, 0);
  // The scan header's own length, which counts the field but not the marker, hence the 2 added
  // below. Everything after the header is entropy-coded data or later scans.
  const int length = std::uint8_t(jpeg[sos + 2]) << 8 | std::uint8_t(jpeg[sos + 3]);
  return jpeg.left(sos + 2 + length) + QByteArray("\xFF\xD9", 2);
}

// One colour throughout leaves every AC coefficient zero, so AC scans of this picture carry almost
// no information.
QImage solid(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(200, 40, 40));
  return image;
}

TEST(JpegReader, ManySmallScansOfRealDataRead) {
  struct Case {
    const char* name;
    QImage picture;
    int scans;
    bool arithmetic;
  };
  // Each AC scan visits one component only. For the solid 512 x 512 picture a component has 64 *
  // 64 = 4096 blocks, so 100 scans make 3 * 4096 + 99 * 4096 = 417,792 block visits for very few
  // bytes. These are honest files and have to stay readable under the scan work rule.
  const Case cases[] = {
      {"photo, 100 scans", test::photoLikePicture(96, 64), 100, false},
      {"photo, 190 scans", test::photoLikePicture(96, 64), 190, false},
      {"photo, 190 arithmetic scans", test::photoLikePicture(96, 64), 190, true},
      // Nearly every AC scan of a flat picture is one end-of-band run: the DC scan pays for them.
      {"flat, 190 scans", test::flatPicture(1024, 1024), 190, false},
      // Under arithmetic coding such a scan costs next to no bytes: read on the fixed blocks.
      {"solid, 100 arithmetic scans", solid(512, 512), 100, true},
      {"solid, 190 arithmetic scans", solid(256, 256), 190, true},
  };
  for (const Case& c : cases) {
    const std::vector<jpeg_scan_info> scans = scanScript(c.scans);
    ASSERT_EQ(int(scans.size()), c.scans);
    CompressSettings settings;
    // Gives all three components the same number of blocks, so the scans of each cost the same
    // work.
    settings.fullChroma = true;
    settings.arithmetic = c.arithmetic;
    settings.scans = scans.data();
    settings.scanCount = c.scans;
    QImage back;
    const Outcome outcome = decode(compress(rawRgb(c.picture), settings), &back);
    EXPECT_EQ(outcome.status, Status::Ok) << c.name << ": " << outcome;
    EXPECT_LT(test::meanDifference(back, c.picture), 6.0) << c.name;
  }
}

TEST(JpegReader, ScansThatAddNothingCannotMultiplyTheWork) {
  const QImage picture = test::photoLikePicture(32, 32);
  const std::vector<jpeg_scan_info> scans = scanScript(100);
  CompressSettings settings;
  settings.fullChroma = true;
  settings.scans = scans.data();
  settings.scanCount = int(scans.size());
  const QByteArray small = compress(rawRgb(picture), settings);
  QImage back;
  // The unpatched file has to read well; only then can the refusal below be put down to the
  // claimed size.
  ASSERT_EQ(decode(small, &back).status, Status::Ok);
  // The same few hundred bytes of scans over 4096 x 4096: a hundred passes over 786,432 blocks.
  QImage none;
  const Outcome bomb = decode(claimingSize(small, 4096, 4096), &none);
  EXPECT_EQ(bomb.status, Status::Corrupt);
  const auto* work = std::get_if<ScanWorkDetail>(&bomb.detail);
  ASSERT_NE(work, nullptr) << bomb;
  // 4096 / 8 = 512 blocks each way, for three components at full resolution.
  constexpr qint64 kBlocks = 3 * 512 * 512;
  EXPECT_GE(work->passes, kJpegFreePasses);
  // The allowance in blocks is the free passes, a fixed number of free blocks and a share for each
  // byte of scan data. Dividing by the blocks of one pass turns it into whole passes. A higher
  // count would mean that the reader kept working past its allowance.
  EXPECT_LE(work->passes,
            (kJpegFreePasses * kBlocks + kJpegFreeBlocks + kJpegBlocksPerByte * work->dataBytes) / kBlocks);
  // Only scan data earns work; if headers were counted as well, this could reach the size of the
  // file.
  EXPECT_LT(work->dataBytes, small.size());
  EXPECT_TRUE(none.isNull());
  // One scan over the same claim is a cut file: what there is, with the warning.
  const QByteArray baseline = written(picture);
  const Outcome single = decode(claimingSize(baseline, 4096, 4096), &none);
  EXPECT_EQ(single.status, Status::Incomplete) << single;
  // The picture keeps the claimed size even though the data covers only a small part of it.
  EXPECT_EQ(none.size(), QSize(4096, 4096));
}

// 43 scans: the DC of all components, ten bands of each component's AC at a quarter of their
// precision, then two rounds of refinement in two bands each.
std::vector<jpeg_scan_info> refinedScans() {
  std::vector<jpeg_scan_info> scans{{3, {0, 1, 2}, 0, 0, 0, 0}};
  // The ten bands cover 1 to 63 without a gap. The refinement bands below, 1 to 5 and 6 to 63,
  // join several of them, so one refinement scan works on coefficients that came from different
  // first scans.
  const int bands[][2] = {{1, 2},   {3, 5},   {6, 9},   {10, 14}, {15, 20},
                          {21, 27}, {28, 35}, {36, 44}, {45, 54}, {55, 63}};
  for (int c = 0; c < 3; ++c)
    for (const auto& band : bands) scans.push_back({1, {c}, band[0], band[1], 0, 2});
  // A refinement scan adds one bit, and its high position must equal the low position of the scan
  // before it. A coefficient of 13 is first sent as 13 >> 2 = 3; the round from 2 to 1 adds a 0
  // and makes 6, and the round from 1 to 0 adds a 1 and makes 13.
  for (int bit = 2; bit > 0; --bit)
    for (int c = 0; c < 3; ++c) {
      scans.push_back({1, {c}, 1, 5, bit, bit - 1});
      scans.push_back({1, {c}, 6, 63, bit, bit - 1});
    }
  return scans;
}

// The settings may point into scan vectors owned by the test, so a case must not outlive them.
struct ProgressiveCase {
  const char* name;
  RawPicture raw;
  CompressSettings settings;
};

// Takes the scripts by reference and stores pointers to their data in the cases it returns.
// Callers keep both vectors as locals for the whole loop; a temporary would leave the pointers
// dangling.
std::vector<ProgressiveCase> progressiveCases(const std::vector<jpeg_scan_info>& refined,
                                              const std::vector<jpeg_scan_info>& hundred) {
  CompressSettings simple;
  simple.simpleProgression = true;
  CompressSettings full = simple;
  full.fullChroma = true;
  CompressSettings restarts = simple;
  restarts.restartInterval = 3;
  CompressSettings many;
  many.scans = refined.data();
  many.scanCount = int(refined.size());
  CompressSettings manyRestarts = many;
  manyRestarts.restartInterval = 7;
  CompressSettings bands;
  bands.fullChroma = true;
  bands.scans = hundred.data();
  bands.scanCount = int(hundred.size());
  const RawPicture photo = rawRgb(test::photoLikePicture(203, 77));
  // The 9 x 17 photo is there for block padding. With 2 x 2 sampling its luma is 2 by 3 blocks,
  // but the interleaved DC scan writes whole MCUs and so 2 by 4, while the AC scans cover just the
  // real 2 by 3.
  return {
      {"photo, simple progression", photo, simple},
      {"photo 4:4:4, simple progression", photo, full},
      {"photo, restarts every 3 MCUs", photo, restarts},
      {"photo, 43 scans with refinements", photo, many},
      {"photo, 43 scans, restarts every 7 MCUs", photo, manyRestarts},
      {"small photo, 43 scans", rawRgb(test::photoLikePicture(9, 17)), many},
      {"flat, 100 scans", rawRgb(test::flatPicture(300, 200)), bands},
      {"grey, simple progression", blocks(1, JCS_GRAYSCALE, blockValue), simple},
      {"CMYK, simple progression", blocks(4, JCS_CMYK, blockValue), simple},
  };
}

// The coefficients libjpeg itself reads from the file, component by component.
std::vector<std::vector<JCOEF>> libjpegCoefficients(const QByteArray& jpeg) {
  // Keeps libjpeg's default error handler, which ends the process, so this is only for files that
  // compress made and nobody damaged.
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  // Reads all scans and stops at the quantized coefficients, without inverse transform or colour
  // conversion. The arrays belong to cinfo, so they are copied out before it is finished and
  // destroyed.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  std::vector<std::vector<JCOEF>> all;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    std::vector<JCOEF>& coefficients = all.emplace_back();
    // Counts real blocks only. The padding that fills up the last MCU is left out here and in
    // coefficientsAhead, so the two results can be compared directly.
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
      JBLOCKARRAY rows = cinfo.mem->access_virt_barray(j_common_ptr(&cinfo), arrays[c], row, 1, FALSE);
      for (JDIMENSION column = 0; column < comp.width_in_blocks; ++column)
        coefficients.insert(coefficients.end(), rows[0][column], rows[0][column] + DCTSIZE2);
    }
  }
  // A warning would mean that libjpeg had to patch the data up, and its coefficients would be no
  // yardstick.
  EXPECT_EQ(errors.num_warnings, 0);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return all;
}

// The same through decodeScans, which must take the file; empty where it does not.
std::vector<std::vector<JCOEF>> coefficientsAhead(const QByteArray& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
  // Stops right after the first scan header, so the source then points at the first byte of scan
  // data. That is the position handed to decodeScans below.
  jpeg_read_header(&cinfo, TRUE);
  std::vector<std::vector<JCOEF>> storage(std::size_t(cinfo.num_components));
  std::vector<std::vector<JBLOCKROW>> rows(std::size_t(cinfo.num_components));
  std::vector<detail::ScanBlocks> blocks;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const auto roundUp = [](JDIMENSION n, int f) {
      return (n + JDIMENSION(f) - 1) / JDIMENSION(f) * JDIMENSION(f);
    };
    // An interleaved scan writes whole MCUs, including blocks beyond the picture's edge. Rounding
    // up to the sampling factor makes room for them: 3 blocks down with a factor of 2 become 4.
    // Without it the last MCU row would write past the storage.
    const JDIMENSION across = roundUp(comp.width_in_blocks, comp.h_samp_factor);
    const JDIMENSION down = roundUp(comp.height_in_blocks, comp.v_samp_factor);
    // Starts at zero, since a scan only codes what differs from it. The vector is not resized
    // after this, so the row pointers taken from it below stay valid.
    storage[std::size_t(c)].assign(std::size_t(across) * down * DCTSIZE2, 0);
    for (JDIMENSION row = 0; row < down; ++row)
      rows[std::size_t(c)].push_back(
          reinterpret_cast<JBLOCKROW>(storage[std::size_t(c)].data() + std::size_t(row) * across * DCTSIZE2));
    // Taken once all rows of the component are in place, because a later push_back could move the
    // pointer table.
    blocks.push_back({rows[std::size_t(c)].data(), across, down});
  }
  const bool taken =
      detail::decodeScans(&cinfo, cinfo.src->next_input_byte, cinfo.src->bytes_in_buffer, blocks.data());
  std::vector<std::vector<JCOEF>> all;
  // If decodeScans declined the file, the loop does not run and the result stays empty, which is
  // how the test recognises a refusal.
  for (int c = 0; taken && c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    std::vector<JCOEF>& coefficients = all.emplace_back();
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row)
      for (JDIMENSION column = 0; column < comp.width_in_blocks; ++column)
        coefficients.insert(coefficients.end(), rows[std::size_t(c)][row][column],
                            rows[std::size_t(c)][row][column] + DCTSIZE2);
  }
  // Only the header was read through cinfo, so there is no decompression to finish; destroying is
  // allowed at any stage.
  jpeg_destroy_decompress(&cinfo);
  return all;
}

TEST(JpegReader, ScansDecodedAheadHoldLibjpegsCoefficients) {
  const std::vector<jpeg_scan_info> refined = refinedScans();
  const std::vector<jpeg_scan_info> hundred = scanScript(100);
  for (const ProgressiveCase& c : progressiveCases(refined, hundred)) {
    const QByteArray jpeg = compress(c.raw, c.settings);
    const std::vector<std::vector<JCOEF>> ahead = coefficientsAhead(jpeg);
    ASSERT_FALSE(ahead.empty()) << c.name << ": not taken";
    EXPECT_EQ(ahead, libjpegCoefficients(jpeg)) << c.name;
  }
  // Not taken: arithmetic coding, a single scan, a file without its end, or a component's
  // coefficients left short of full precision.
  CompressSettings arithmetic;
  arithmetic.simpleProgression = true;
  arithmetic.arithmetic = true;
  // Luma's AC scan stops at bit position 1 and no later scan brings the last bit. The chroma scans
  // are complete, so one short component has to be enough for a refusal.
  const std::vector<jpeg_scan_info> unrefined = {
      {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}};
  CompressSettings coarse;
  coarse.scans = unrefined.data();
  coarse.scanCount = int(unrefined.size());
  CompressSettings simple;
  simple.simpleProgression = true;
  const RawPicture photo = rawRgb(test::photoLikePicture(64, 48));
  const QByteArray progressive = compress(photo, simple);
  EXPECT_TRUE(coefficientsAhead(compress(photo, arithmetic)).empty());
  EXPECT_TRUE(coefficientsAhead(compress(photo)).empty());
  // Cuts off just the two bytes of the end marker; all scan data is still there.
  EXPECT_TRUE(coefficientsAhead(progressive.left(progressive.size() - 2)).empty());
  EXPECT_TRUE(coefficientsAhead(compress(photo, coarse)).empty());
}

// Decoded ahead or by libjpeg alone: the same pixels and the same outcome, for clean files and for
// damaged ones, which libjpeg then reads itself from where it stood.
TEST(JpegReader, ScansDecodedAheadGiveLibjpegsOwnPicture) {
  const std::vector<jpeg_scan_info> refined = refinedScans();
  const std::vector<jpeg_scan_info> hundred = scanScript(100);
  for (const ProgressiveCase& c : progressiveCases(refined, hundred)) {
    const QByteArray jpeg = compress(c.raw, c.settings);
    const qsizetype scan = segmentAt(jpeg, 0xDA);
    ASSERT_GT(scan, 0) << c.name;
    QByteArray garbled = jpeg;
    // Starts halfway through the scans and leaves the end marker alone. Modulo 255 gives 0 to 254,
    // so none of the bytes written is 0xFF.
    for (qsizetype i = (scan + jpeg.size()) / 2, n = 0; n < 40 && i < jpeg.size() - 2; ++i, ++n)
      garbled[i] = char(test::mixBits(std::uint32_t(n)) % 255);
    QByteArray extra = jpeg;
    extra.insert(extra.size() - 2, "\x12\x34", 2);  // bytes after the last scan's data
    const struct {
      const char* name;
      QByteArray bytes;
      bool clean;
    } variants[] = {
        {"whole", jpeg, true},
        {"cut in the scans", jpeg.left(jpeg.size() * 6 / 10), false},
        {"cut before the end marker", jpeg.left(jpeg.size() - 2), false},
        {"garbled scan data", garbled, false},
        {"extraneous bytes", extra, false},
    };
    for (const auto& v : variants) {
      QImage ahead, alone;
      const Outcome aheadOutcome = decode(v.bytes, &ahead);
      // The false turns decoding ahead off, so libjpeg reads this one alone.
      const Outcome aloneOutcome = decode(v.bytes, &alone, {kMaxPixels, 0, false});
      EXPECT_EQ(aheadOutcome, aloneOutcome) << c.name << ", " << v.name;
      EXPECT_EQ(ahead, alone) << c.name << ", " << v.name;
      // Only the whole file has a fixed status. For the damaged ones the test asks for agreement,
      // whatever the outcome is.
      if (v.clean) {
        EXPECT_EQ(aheadOutcome.status, Status::Ok) << c.name;
      }
    }
  }
  // Refused by the scan work rule after the scan decoder gave up: the bytes it had looked at are
  // counted once.
  CompressSettings bands;
  bands.fullChroma = true;
  bands.scans = hundred.data();
  bands.scanCount = int(hundred.size());
  const QByteArray bomb = claimingSize(compress(rawRgb(test::flatPicture(64, 48)), bands), 4096, 4096);
  QImage ahead, alone;
  const Outcome aheadOutcome = decode(bomb, &ahead);
  // Outcomes compare with their details, so counting bytes twice after the switch to libjpeg would
  // show up here as a different ScanWorkDetail.
  EXPECT_EQ(aheadOutcome, decode(bomb, &alone, {kMaxPixels, 0, false}));
  EXPECT_TRUE(std::holds_alternative<ScanWorkDetail>(aheadOutcome.detail)) << aheadOutcome;
}

TEST(JpegReader, ScansWithoutAByteOfDataAreNoPicture) {
  const QImage picture = test::photoLikePicture(40, 24);
  const QByteArray baseline = written(picture);
  const QByteArray progressive = written(picture, true);
  struct Case {
    const char* name;
    QByteArray bytes;
    Status status;
  };
  // A picture for the 16384 x 16384 claims would take 1 GiB at four bytes a pixel, with nothing in
  // the file to fill it. In the last case 60 bytes are kept from the scan marker on: a
  // three-component scan header takes 14 of them, which leaves 46 bytes of real data and so a
  // partial picture.
  const Case cases[] = {
      {"baseline", withoutScanData(baseline), Status::NoPictureData},
      {"baseline claiming 16384 x 16384", withoutScanData(claimingSize(baseline, 16384, 16384)),
       Status::NoPictureData},
      {"progressive", withoutScanData(progressive), Status::NoPictureData},
      {"progressive claiming 16384 x 16384", withoutScanData(claimingSize(progressive, 16384, 16384)),
       Status::NoPictureData},
      {"baseline, the end of image left out too", withoutScanData(baseline).chopped(2),
       Status::NoPictureData},
      // Some data, then the end: today's rule for a cut file.
      {"cut after a few rows", baseline.left(segmentAt(baseline, 0xDA) + 60) + QByteArray("\xFF\xD9", 2),
       Status::Incomplete},
  };
  for (const Case& c : cases) {
    QImage back;
    const Outcome outcome = decode(c.bytes, &back);
    EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome;
    EXPECT_EQ(back.isNull(), c.status != Status::Incomplete) << c.name;
  }
}

TEST(JpegReader, MarkerSegmentsAsManyAsTheFileHolds) {
  const QByteArray jpeg = written(test::flatPicture(40, 30));
  ASSERT_GE(countedSegments(jpeg), 1);  // the writer's JFIF segment
  struct Case {
    const char* name;
    int count;
    int marker;
    int payload;
  };
  // What is tested is the number of segments as much as their size: 250,000 empty comments are
  // only 1,000,000 bytes, but each one is a marker to handle.
  const Case cases[] = {
      {"250000 empty comments", 250'000, 0xFE, 0}, {"100000 application segments", 100'000, 0xE1, 3},
      {"60000 JFIF segments", 60'000, 0xE0, 14},   {"40000 Adobe segments", 40'000, 0xEE, 12},
      {"24 MiB of segments", 400, 0xE2, 65533},
  };
  for (const Case& c : cases) {
    QImage back;
    const QByteArray bytes = withSegments(jpeg, c.count, c.marker, c.payload);
    // Checks the construction: the segments were added with correct lengths, and the walk still
    // reaches the scan.
    ASSERT_EQ(countedSegments(bytes), countedSegments(jpeg) + c.count) << c.name;
    const Outcome outcome = decode(bytes, &back);
    EXPECT_EQ(outcome.status, Status::Ok) << c.name << ": " << test::describe(outcome.detail);
    EXPECT_EQ(back.size(), QSize(40, 30)) << c.name;
    QBuffer buffer;
    buffer.setData(bytes);
    // A buffer of its own, so that the probe also starts at the SOI and has to get past all the
    // segments.
    buffer.open(QIODevice::ReadOnly);
    JpegHeader header;
    EXPECT_EQ(probeJpeg(buffer, &header).status, Status::Ok) << c.name;
    EXPECT_EQ(header.width, 40) << c.name;
    EXPECT_EQ(header.height, 30) << c.name;
  }
}

TEST(JpegReader, AdobeSegmentAmongManyIsStillRead) {
  // The transform comes from the Adobe segment even behind thousands of others.
  const RawPicture raw = blocks(4, JCS_CMYK, blockValue);
  // The added segments have the Adobe marker code, but their payload is all 'x' and lacks the
  // "Adobe" name. They sit right after the SOI, ahead of the genuine one. A reader that stopped
  // looking too early would take the inverted samples for plain ones and miss the bound below.
  const QByteArray jpeg = withSegments(compress(raw, {JCS_CMYK, true}), 5000, 0xEE, 40);
  QImage back;
  ASSERT_EQ(decode(jpeg, &back).status, Status::Ok);
  EXPECT_LT(test::meanDifference(back, expectedFrom(raw, true)), 1.5);
}

// The file with its frame header's precision and size patched.
QByteArray patchedFrame(QByteArray jpeg, int precision, int width, int height) {
  const qsizetype sof = segmentAt(jpeg, 0xC0);
  EXPECT_GE(sof, 0);
  // EXPECT_GE only records the failure, so this return keeps the writes below from using a
  // negative offset.
  if (sof < 0) return jpeg;
  // Offsets from the marker: 4 is the precision, 5 and 6 the height, 7 and 8 the width.
  jpeg[sof + 4] = char(precision);
  jpeg[sof + 5] = char(height >> 8);
  jpeg[sof + 6] = char(height & 0xFF);
  jpeg[sof + 7] = char(width >> 8);
  jpeg[sof + 8] = char(width & 0xFF);
  return jpeg;
}

TEST(JpegReader, RefusedAfterTheHeader) {
  const QByteArray jpeg = written(test::flatPicture(100, 100));
  struct Case {
    const char* name;
    QByteArray bytes;
    qint64 maxPixels;
    Status status;
    Detail detail;  // monostate: not checked
  };
  // 65535 x 16 is only 1,048,560 pixels, so that case is refused for its side and not for its
  // area. The lower limit is inclusive: 100 x 100 passes at 10,000 pixels, while 101 x 100 makes
  // 10,100 and is refused.
  const Case cases[] = {
      {"over the pixel limit", patchedFrame(jpeg, 8, 20000, 20000), kMaxPixels, Status::TooLarge,
       SizeDetail{20000, 20000}},
      {"one side over JPEG's limit", patchedFrame(jpeg, 8, 65535, 16), kMaxPixels, Status::TooLarge,
       SizeDetail{65535, 16}},
      {"at a lower limit", jpeg, 100 * 100, Status::Ok, {}},
      {"over a lower limit", patchedFrame(jpeg, 8, 101, 100), 100 * 100, Status::TooLarge,
       SizeDetail{101, 100}},
      {"12-bit", patchedFrame(jpeg, 12, 100, 100), kMaxPixels, Status::Unsupported,
       FormatDetail{QStringLiteral("12-bit JPEG")}},
      {"zero height", patchedFrame(jpeg, 8, 100, 0), kMaxPixels, Status::Corrupt, {}},
  };
  for (const Case& c : cases) {
    QImage back;
    // Leaves the third limit at its default; the 0 is the memory limit, which these cases do not
    // test.
    const Outcome outcome = decode(c.bytes, &back, {c.maxPixels, 0});
    EXPECT_EQ(outcome.status, c.status) << c.name << ": " << test::describe(outcome.detail);
    if (!std::holds_alternative<std::monostate>(c.detail)) {
      EXPECT_EQ(outcome.detail, c.detail) << c.name;
    }
    EXPECT_EQ(back.isNull(), c.status != Status::Ok) << c.name;
  }
}

TEST(JpegReader, DecoderMemoryIsBounded) {
  const QByteArray progressive = written(test::photoLikePicture(512, 512), true);
  const QByteArray baseline = written(test::photoLikePicture(512, 512), false);
  QImage back;
  // The coefficients of 512 x 512 in 4:2:0 take 768 KiB.
  Outcome outcome = decode(progressive, &back, {kMaxPixels, 512 * 1024});
  EXPECT_EQ(outcome.status, Status::NoMemory) << test::describe(outcome.detail);
  EXPECT_TRUE(back.isNull());
  // A single-scan file needs no whole-picture buffer.
  EXPECT_EQ(decode(baseline, &back, {kMaxPixels, 512 * 1024}).status, Status::Ok);
  back = QImage();
  // The same file under the default limits, which shows that the refusal above came from the
  // memory limit alone.
  EXPECT_EQ(decode(progressive, &back).status, Status::Ok);
}

TEST(JpegReader, DamagedFilesLoadIncomplete) {
  const QImage picture = test::photoLikePicture(256, 256);
  for (bool progressive : {false, true}) {
    const QByteArray jpeg = written(picture, progressive);
    const qsizetype scan = segmentAt(jpeg, 0xDA);
    ASSERT_GT(scan, 0);
    QByteArray garbled = jpeg;
    // Damages up to 300 bytes from the middle of the scans on, so the start of the data stays as
    // it was written.
    for (qsizetype i = (scan + jpeg.size()) / 2, n = 0; n < 300; ++i, ++n)
      garbled[i] = char(test::mixBits(std::uint32_t(n)) % 255);  // never 0xFF: no marker appears
    const struct {
      const char* name;
      QByteArray bytes;
    } cases[] = {
        {"cut in the scans", jpeg.left(jpeg.size() * 6 / 10)},
        {"cut before the end marker", jpeg.left(jpeg.size() - 2)},
        {"garbled scan data", garbled},
    };
    for (const auto& c : cases) {
      QImage back;
      const Outcome outcome = decode(c.bytes, &back);
      EXPECT_EQ(outcome.status, Status::Incomplete) << c.name << " " << progressive;
      EXPECT_FALSE(test::reasonOf(outcome).isEmpty()) << c.name;
      ASSERT_EQ(back.size(), picture.size()) << c.name;
      EXPECT_TRUE(test::allOpaque(back)) << c.name;
      // The top rows were in the file.
      EXPECT_LT(test::meanDifference(back.copy(0, 0, 256, 32), picture.copy(0, 0, 256, 32)), 8.0)
          << c.name << " " << progressive;
    }
  }
}

TEST(JpegReader, FilesThatAreNoPicture) {
  const QByteArray jpeg = written(test::flatPicture(40, 30));
  // The GIF bytes need an explicit length because they contain zeros. In the last case the
  // quantization segment claims length 1, less than the two bytes the length field itself takes,
  // so there is no valid place to go on from.
  const struct {
    const char* name;
    QByteArray bytes;
    Status status;
  } cases[] = {
      {"empty", QByteArray(), Status::NotPicture},
      {"another format", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), Status::NotPicture},
      {"start marker alone", jpeg.left(2), Status::Truncated},
      {"cut in the headers", jpeg.left(segmentAt(jpeg, 0xDA) - 20), Status::Truncated},
      {"segment of bad length", jpeg.left(2) + QByteArray::fromHex("ffdb0001") + jpeg.mid(2),
       Status::Corrupt},
  };
  for (const auto& c : cases) {
    QImage back;
    const Outcome outcome = decode(c.bytes, &back);
    EXPECT_EQ(outcome.status, c.status) << c.name << ": " << test::describe(outcome.detail);
    EXPECT_TRUE(back.isNull()) << c.name;
  }
}

// A device that fails after the first bytes.
class FailingDevice : public QIODevice {
 public:
  explicit FailingDevice(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }

 protected:
  qint64 readData(char* data, qint64 size) override {
    if (at_ >= 200) {
      setErrorString(QStringLiteral("the disk went away"));
      return -1;
    }
    // Stops at 200 bytes or at the end of the data, whichever comes first. The call that reaches
    // 200 is merely short; the one after it fails with -1, as a disk would in the middle of a
    // file.
    const qint64 n = std::min({size, qint64(200) - at_, qint64(bytes_.size()) - at_});
    std::copy_n(bytes_.constData() + at_, n, data);
    at_ += n;
    return n;
  }
  // QIODevice declares this pure virtual, so it has to exist although the device is opened for
  // reading only.
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

TEST(JpegReader, ADeviceThatFailsIsAReadFailure) {
  FailingDevice device(written(test::photoLikePicture(64, 64)));
  QImage back;
  const Outcome outcome = readJpeg(device, &back);
  // A cut file would be Truncated here. The reader has to tell an end of data from a device error
  // and pass on the device's own message.
  EXPECT_EQ(outcome.status, Status::ReadFailed);
  EXPECT_EQ(test::reasonOf(outcome), QStringLiteral("the disk went away"));
  EXPECT_TRUE(back.isNull());
}

// Returns the picture and hands the outcome back through the pointer, so callers can compare
// pictures directly. The file is read from its start.
QImage readFile(const QString& path, Outcome* outcome) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QImage picture;
  *outcome = readJpeg(file, &picture);
  return picture;
}

TEST(JpegReader, LibjpegTurboTestPictures) {
  const QDir dir(kTestData + QStringLiteral("/libjpeg-turbo"));
  if (!dir.exists()) GTEST_SKIP() << "no test pictures at " << dir.path().toStdString();
  const QImage reference =
      QImage(dir.filePath(QStringLiteral("testorig.ppm")), "PPM").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(reference.isNull());
  // The same coefficients, baseline and progressive: the same pixels, close to the reference.
  Outcome baselineOutcome, progressiveOutcome;
  const QImage baseline = readFile(dir.filePath(QStringLiteral("testorig.jpg")), &baselineOutcome);
  const QImage progressive =
      readFile(dir.filePath(QStringLiteral("testorig-progressive.jpg")), &progressiveOutcome);
  ASSERT_EQ(baselineOutcome.status, Status::Ok);
  ASSERT_EQ(progressiveOutcome.status, Status::Ok);
  EXPECT_EQ(baseline, progressive);
  ASSERT_EQ(baseline.size(), reference.size());
  EXPECT_LT(test::meanDifference(baseline, reference), 1.0);
  EXPECT_LE(test::maxChannelDifference(baseline, reference), 4);
  // These files come from different encodings than testorig.jpg, so they are held to a wider bound
  // against the same reference.
  for (const char* name : {"testimgint.jpg", "testimgari.jpg"}) {
    Outcome outcome;
    const QImage picture = readFile(dir.filePath(QString::fromLatin1(name)), &outcome);
    ASSERT_EQ(outcome.status, Status::Ok) << name;
    ASSERT_EQ(picture.size(), reference.size()) << name;
    EXPECT_LT(test::meanDifference(picture, reference), 4.0) << name;
  }
  Outcome outcome;
  EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("monkey12.jpg")), &outcome).isNull());
  EXPECT_EQ(outcome.status, Status::Unsupported);
  EXPECT_EQ(outcome.detail, Detail(FormatDetail{QStringLiteral("12-bit JPEG")}));
}

TEST(JpegReader, CmykSampleLooksLikeItsRgbTwin) {
  const QDir dir(kTestData + QStringLiteral("/pillow-edge/jpeg"));
  if (!dir.exists()) GTEST_SKIP() << "no test pictures at " << dir.path().toStdString();
  Outcome cmykOutcome, rgbOutcome;
  const QImage cmyk = readFile(dir.filePath(QStringLiteral("pil_sample_cmyk.jpg")), &cmykOutcome);
  const QImage rgb = readFile(dir.filePath(QStringLiteral("pil_sample_rgb.jpg")), &rgbOutcome);
  ASSERT_EQ(cmykOutcome.status, Status::Ok);
  ASSERT_EQ(rgbOutcome.status, Status::Ok);
  ASSERT_EQ(cmyk.size(), rgb.size());
  // Far looser than the other bounds, because the two files were converted separately. It is still
  // tight enough to notice CMYK read the wrong way round, which gives something close to a
  // negative.
  EXPECT_LT(test::meanDifference(cmyk, rgb), 12.0);
}

// Every public JPEG: no crash, and where Qt reads it as well, the same picture within a bound.
TEST(JpegReader, PublicPicturesAgreeWithQt) {
  QStringList paths;
  for (const char* folder : {"libjpeg-turbo", "pillow-edge/jpeg"})
    for (const QFileInfo& info :
         QDir(kTestData + QLatin1Char('/') + QLatin1String(folder))
             .entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files))
      paths << info.filePath();
  if (paths.isEmpty()) GTEST_SKIP() << "no JPEG test pictures in " << kTestData.toStdString();
  int compared = 0;
  for (const QString& path : paths) {
    Outcome outcome;
    const QImage ours = readFile(path, &outcome);
    SCOPED_TRACE(path.toStdString() + ": " + test::describe(outcome.detail));
    // A picture comes back exactly when the outcome counts as ok. Refused files are fine here, as
    // long as they leave no picture behind.
    EXPECT_EQ(ours.isNull(), !outcome.ok());
    if (!outcome.ok()) continue;
    EXPECT_EQ(ours.format(), QImage::Format_RGB32);
    EXPECT_TRUE(test::allOpaque(ours));
    QImageReader reader(path, "jpeg");
    // Stops Qt from applying an EXIF orientation, so both pictures are compared as stored, without
    // a turn that could swap width and height.
    reader.setAutoTransform(false);
    const QImage qt = reader.read().convertToFormat(QImage::Format_RGB32);
    if (qt.isNull()) continue;
    ASSERT_EQ(ours.size(), qt.size());
    EXPECT_LT(test::meanDifference(ours, qt), 1.0);
    ++compared;
  }
  // Without this the test would pass even if each file were skipped above.
  EXPECT_GT(compared, 0);
}

TEST(JpegReader, FuzzRegressions) {
  const QDir dir(QStringLiteral(PELORIN_TEST_SOURCE_DIR "/../fuzz-regressions/jpeg"));
  // These inputs sit in the source tree, so a missing folder is a failure and not a reason to
  // skip.
  ASSERT_TRUE(dir.exists());
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
    if (info.fileName() == QLatin1String("README.txt")) continue;
    Outcome outcome;
    const QImage picture = readFile(info.filePath(), &outcome);
    // No particular status is expected of an input, only that picture and status agree and that a
    // picture, where there is one, is opaque.
    EXPECT_EQ(picture.isNull(), !outcome.ok()) << info.fileName().toStdString();
    EXPECT_TRUE(picture.isNull() || test::allOpaque(picture)) << info.fileName().toStdString();
  }
}

}  // namespace
}  // namespace pelorin::codec
