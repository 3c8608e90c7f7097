#pragma once
// Picture files in, without widgets: for the window and for command-line programs alike.

#include <QString>

#include "canvas/PictureFile.h"

namespace pelorin {

// Reads a BMP, JPEG, GIF or PNG file, recognised by its content, as Format_RGB32 over white.
// Refused with a Japanese reason in error (picture null): the empty path, a file that cannot be
// opened, is no picture of these formats, is corrupt, is over codec::kMaxPixels pixels or needs
// memory that cannot be had, and a PNG or BMP that is cut short. A JPEG or GIF that is cut short
// loads with incomplete set.
LoadedPicture loadPictureFile(const QString& path);

}  // namespace pelorin
