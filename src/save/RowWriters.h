// SPDX-License-Identifier: MIT
#pragma once
// The one way a picture is written in bands of rows, for jobs that never hold the whole picture:
// the same bytes writePicture gives for the same pixels and settings.
#include <QtGlobal>
#include <memory>

#include "codec/PngRows.h"
#include "codec/RowStream.h"
#include "save/SaveSettings.h"

class QIODevice;

namespace pelorin {

// What a band writer must know of the whole picture before its first byte.
struct RowSurvey {
  codec::PngLayout pngLayout;  // PNG: choosePngLayout of the whole picture
  bool grey = false;           // JPEG: red, green and blue are equal in every pixel
  bool blackAndWhite = false;  // TIFF: every pixel is black or white
  friend bool operator==(const RowSurvey&, const RowSurvey&) = default;
};

// The survey of a picture known to hold black and white only (a mask), without a look at it.
RowSurvey blackAndWhiteSurvey();

// Whether the settings have a band writer: makeRowWriter gives one exactly when this is true.
bool writesInRows(const SaveSettings& settings);

// A band writer of a width x height picture to device (seekable: some formats go back to their
// headers) on up to `threads` threads (0: every core), or null where the settings have none (see
// writesInRows). Every failure, settings outside their ranges too, comes from its write() or
// finish(); on a failure the device may hold part of a file.
std::unique_ptr<codec::RowWriter> makeRowWriter(const SaveSettings& settings, QIODevice& device, qint64 width,
                                                qint64 height, const RowSurvey& survey, int threads);

// Finds a picture's survey for the settings' band writer from its rows, fed in order until decided()
// (no further row can change what the writer needs) or to the last row. Then survey() holds what
// the whole picture shows in what the writer needs; the rest stays as a RowSurvey starts. Settings
// whose writer needs nothing are decided from the start.
class RowSurveyor {
 public:
  RowSurveyor(const SaveSettings& settings, qint64 width, qint64 height);
  ~RowSurveyor();
  RowSurveyor(const RowSurveyor&) = delete;
  RowSurveyor& operator=(const RowSurveyor&) = delete;
  void take(const uchar* rows, qsizetype stride, int count);
  bool decided() const;
  RowSurvey survey() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelorin
