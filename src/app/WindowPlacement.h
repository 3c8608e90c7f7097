// SPDX-License-Identifier: MIT
#pragma once
// Where the main window opens.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace pelorin {

// The top-left corner for a window of frameSize: designPos when the window placed there lies wholly
// inside `available` (the screen's available geometry), otherwise centred in it (the top-left
// corner of available when the window is larger than the screen, so that its title bar stays on it).
QPoint placeWindow(QSize frameSize, QPoint designPos, QRect available);

}  // namespace pelorin
