// SPDX-License-Identifier: MIT
#include "save/RowWriters.h"

#include <QIODevice>
#include <cstdint>
#include <optional>

#include "codec/BmpWriter.h"
#include "codec/JpegWriter.h"
#include "codec/PngRowWriter.h"
#include "codec/TiffWriter.h"

namespace pelorin {

namespace {

using RowWriterMaker = std::unique_ptr<codec::RowWriter> (*)(const SaveSettings& settings, QIODevice& device,
                                                             qint64 width, qint64 height,
                                                             const RowSurvey& survey, int threads);

// Null where the settings are written whole.
RowWriterMaker makerFor(const SaveSettings& settings) {
  // The lambdas capture nothing, which lets them convert to the plain function pointer; that is
  // why each takes the settings again as a parameter.
  switch (settings.SaveFormat) {
    case SaveFormats::Bmp:
      return [](const SaveSettings&, QIODevice& device, qint64 width, qint64 height, const RowSurvey&, int) {
        return codec::makeBmpRowWriter(device, width, height);
      };
    case SaveFormats::Png:
      // The smallest file is chosen between streams of the whole picture.
      if (settings.SaveLevel == std::uint8_t(codec::PngCompression::Smallest)) return nullptr;
      return [](const SaveSettings& settings, QIODevice& device, qint64 width, qint64 height,
                const RowSurvey& survey, int threads) -> std::unique_ptr<codec::RowWriter> {
        return codec::makePngRowWriter(device, width, height, survey.pngLayout,
                                       codec::PngCompression(settings.SaveLevel), threads);
      };
    case SaveFormats::Jpeg:
      return [](const SaveSettings& settings, QIODevice& device, qint64 width, qint64 height,
                const RowSurvey& survey, int) -> std::unique_ptr<codec::RowWriter> {
        return codec::makeJpegRowWriter(device, width, height,
                                        {settings.SaveLevel, settings.SaveProgressive != 0}, survey.grey);
      };
    case SaveFormats::Tiff:
      return [](const SaveSettings&, QIODevice& device, qint64 width, qint64 height, const RowSurvey& survey,
                int threads) {
        return codec::makeTiffRowWriter(device, width, height, survey.blackAndWhite, threads);
      };
    // WebP ends here as well as unknown formats, so both count as not written in rows.
    default:
      return nullptr;
  }
}

}  // namespace

// Fills the fields for all three surveyed formats, so the result serves whichever writer the
// settings choose. The PNG layout is grey at 1 bit.
RowSurvey blackAndWhiteSurvey() {
  RowSurvey survey;
  survey.pngLayout = {codec::PngLayout::Kind::Grey, 1, {}};
  survey.grey = true;
  survey.blackAndWhite = true;
  return survey;
}

struct RowSurveyor::State {
  qint64 width = 0;
  std::optional<codec::PngLayoutSurvey> layout;
  // The need flags are set once from the format. The two findings below start true and are only
  // ever cleared, by the first row that contradicts them.
  bool needGrey = false;
  bool needBlackAndWhite = false;
  bool grey = true;
  bool blackAndWhite = true;
};

RowSurveyor::RowSurveyor(const SaveSettings& settings, qint64 width, qint64 height) : state_(new State) {
  state_->width = width;
  if (settings.SaveFormat == SaveFormats::Png) state_->layout.emplace(width, height);
  state_->needGrey = settings.SaveFormat == SaveFormats::Jpeg;
  state_->needBlackAndWhite = settings.SaveFormat == SaveFormats::Tiff;
}

RowSurveyor::~RowSurveyor() = default;

// Rows are 32-bit pixels, stride bytes apart. The PNG layout survey takes the whole band in one
// call; the loop serves JPEG and TIFF and stops at the first row that settles the question.
void RowSurveyor::take(const uchar* rows, qsizetype stride, int count) {
  State& s = *state_;
  if (s.layout && !s.layout->decided()) s.layout->take(rows, stride, count);
  // No early exit inside a row, so that the loops vectorise.
  for (int y = 0; y < count && !decided(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rows + y * stride);
    if (s.needGrey && s.grey) {
      std::uint32_t differs = 0;
      // The low byte compares blue with green, the next one green with red; the mask drops alpha.
      // 0xFF808080 gives 0x8080 ^ 0x8080 = 0, while 0xFF818080 gives 0x8080 ^ 0x8180 = 0x0100, so
      // its row is not grey.
      for (qint64 x = 0; x < s.width; ++x) differs |= (row[x] ^ (row[x] >> 8)) & 0xFFFFu;
      s.grey = differs == 0;
    }
    if (s.needBlackAndWhite && s.blackAndWhite) {
      bool other = false;
      for (qint64 x = 0; x < s.width; ++x) {
        // Alpha is masked off, so opaque black 0xFF000000 counts as 0 and opaque white as
        // 0xFFFFFF.
        const QRgb p = row[x] & 0xFFFFFFu;
        other |= p != 0 && p != 0xFFFFFFu;
      }
      s.blackAndWhite = !other;
    }
  }
}

// A part that is not needed counts as decided, so BMP and WebP are decided at once. A picture that
// really is grey, or black and white, never gets decided this way, since a later row could still
// contradict it; the caller feeds it to the last row.
bool RowSurveyor::decided() const {
  const State& s = *state_;
  return (!s.layout || s.layout->decided()) && (!s.needGrey || !s.grey) &&
         (!s.needBlackAndWhite || !s.blackAndWhite);
}

RowSurvey RowSurveyor::survey() const {
  RowSurvey survey;
  if (state_->layout) survey.pngLayout = state_->layout->layout();
  // The finding starts true, so it is joined with the need: a format that never looked reports
  // false. Asked too early, true means only that no coloured pixel has turned up yet.
  survey.grey = state_->needGrey && state_->grey;
  survey.blackAndWhite = state_->needBlackAndWhite && state_->blackAndWhite;
  return survey;
}

// Shares makerFor with makeRowWriter, so the two cannot disagree about which settings have a band
// writer.
bool writesInRows(const SaveSettings& settings) { return makerFor(settings) != nullptr; }

std::unique_ptr<codec::RowWriter> makeRowWriter(const SaveSettings& settings, QIODevice& device, qint64 width,
                                                qint64 height, const RowSurvey& survey, int threads) {
  const RowWriterMaker maker = makerFor(settings);
  return maker ? maker(settings, device, width, height, survey, threads) : nullptr;
}

}  // namespace pelorin
