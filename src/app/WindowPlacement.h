// SPDX-License-Identifier: MIT
#pragma once
// Where the main window opens.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace pelorin {

// The frame's place and size for a window whose frame is frameSize: at designPos when the frame
// placed there lies wholly inside `available` (the screen's available geometry), otherwise centred
// in it; a frame larger than the screen in a direction takes the screen's size there, so that the
// whole frame, title bar and edges, stays on the screen.
QRect placeWindow(QSize frameSize, QPoint designPos, QRect available);

}  // namespace pelorin
