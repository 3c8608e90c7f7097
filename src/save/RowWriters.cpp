// SPDX-License-Identifier: MIT
#include "save/RowWriters.h"

#include <QIODevice>

#include "codec/JpegWriter.h"

namespace pelorin {

namespace {

using RowWriterMaker = std::unique_ptr<codec::RowWriter> (*)(const SaveSettings& settings, QIODevice& device,
                                                             qint64 width, qint64 height,
                                                             const RowSurvey& survey, int threads);

// Null where the settings are written whole.
RowWriterMaker makerFor(const SaveSettings& settings) {
  switch (settings.SaveFormat) {
    case SaveFormats::Jpeg:
      return [](const SaveSettings& settings, QIODevice& device, qint64 width, qint64 height,
                const RowSurvey& survey, int) -> std::unique_ptr<codec::RowWriter> {
        return codec::makeJpegRowWriter(device, width, height,
                                        {settings.SaveLevel, settings.SaveProgressive != 0}, survey.grey);
      };
    default:
      return nullptr;
  }
}

}  // namespace

RowSurvey blackAndWhiteSurvey() {
  RowSurvey survey;
  survey.pngLayout = {codec::PngLayout::Kind::Grey, 1, {}};
  survey.grey = true;
  survey.blackAndWhite = true;
  return survey;
}

bool writesInRows(const SaveSettings& settings) { return makerFor(settings) != nullptr; }

std::unique_ptr<codec::RowWriter> makeRowWriter(const SaveSettings& settings, QIODevice& device, qint64 width,
                                                qint64 height, const RowSurvey& survey, int threads) {
  const RowWriterMaker maker = makerFor(settings);
  return maker ? maker(settings, device, width, height, survey, threads) : nullptr;
}

}  // namespace pelorin
