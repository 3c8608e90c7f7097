// SPDX-License-Identifier: MIT
#pragma once
// Picture formats told apart by their first bytes, never by a file's name.
#include <QByteArray>
#include <QString>

namespace pelorin::codec {

enum class PictureFormat { Unknown, Bmp, Jpeg, Gif, Png, Tiff, Webp, Other };

// The number of leading bytes sniffPictureFormat looks at.
inline constexpr int kSniffBytes = 32;

// The format that the first bytes of a file show. Other: a picture format that is not read here,
// named in *otherName (ICO, PSD, AVIF, ...).
PictureFormat sniffPictureFormat(const QByteArray& head, QString* otherName = nullptr);

}  // namespace pelorin::codec
