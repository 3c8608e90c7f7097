// SPDX-License-Identifier: MIT
#pragma once
// The status line under the picture area, composed from plain values so that it is tested apart.
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

#include "canvas/ViewScale.h"
#include "core/PackedColor.h"
#include "messages/StatusWords.h"  // groupedNumber

namespace pelorin {

struct StatusInfo {
  QSize picture;                        // the picture's size
  std::optional<QPoint> pointer;        // the picture pixel under the pointer, when it is over the picture
  PackedColor color = 0;                // that pixel's colour
  ViewScale scale;                      // the zoom
  int tolerance = 0;                    // the tolerance of the colour to find, shown when not 0
  std::optional<std::int64_t> matches;  // pixels that the last run matched, once there was a run
  QString activity;                     // a load or save under way, with its progress
};

// "640 × 480 | (12, 34) R=255 G=0 B=0 | 100% | 一致 1,234 ピクセル"; the pointer part only while the
// pointer is over the picture, the count only after a run; a load or save under way last.
QString statusText(const StatusInfo& info);

// The zoom as a percentage without a needless fraction: "6.25", "33.3", "150".
QString percentText(ViewScale scale);

}  // namespace pelorin
