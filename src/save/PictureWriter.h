#pragma once
// Writes a picture as the save settings say: BMP, PNG (choice 0 normal, 1 fast, 2 smallest) or
// JPEG (quality 1..100, baseline or progressive). The file type follows the settings alone, never
// the file name. The same pixels and settings always give the same bytes.

#include <QImage>
#include <QString>

#include "save/SaveSettings.h"

class QIODevice;

namespace pelorin {

// Encodes the picture as the settings say. False and *error (Japanese, without the file name) on
// failure, including settings outside their ranges; the device may then hold part of a file.
bool writePicture(const QImage& image, const SaveSettings& settings, QIODevice& device, QString* error);

// Writes through a temporary file beside path (QSaveFile), renamed over it only when complete: on
// failure an existing file at path is left exactly as it was. False and *error on failure.
bool savePictureFile(const QImage& image, const SaveSettings& settings, const QString& path, QString* error);

}  // namespace pelorin
