// SPDX-License-Identifier: MIT
#pragma once
// The three save settings: which file type the save command writes and with which options.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace pelorin {

// The values of SaveSettings::SaveFormat.
namespace SaveFormats {
inline constexpr std::uint8_t Bmp = 0;
inline constexpr std::uint8_t Png = 1;
inline constexpr std::uint8_t Jpeg = 2;
// Written by the batch command only; the window's save types stay the three above.
inline constexpr std::uint8_t Tiff = 3;
inline constexpr std::uint8_t Webp = 4;
}  // namespace SaveFormats

// The format a word names, as a user writes it (an option's value, a file name's extension): "bmp",
// "png", "jpeg" or "jpg", "tiff" or "tif", "webp", in any case.
inline std::optional<std::uint8_t> saveFormatNamed(QStringView word) {
  const auto is = [word](const char* name) {
    return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
  };
  if (is("bmp")) return SaveFormats::Bmp;
  if (is("png")) return SaveFormats::Png;
  if (is("jpeg") || is("jpg")) return SaveFormats::Jpeg;
  if (is("tiff") || is("tif")) return SaveFormats::Tiff;
  if (is("webp")) return SaveFormats::Webp;
  return std::nullopt;
}

// The extension a file of the format is given, without the dot; BMP's for a value outside them.
inline QString saveFormatExtension(std::uint8_t format) {
  switch (format) {
    case SaveFormats::Png:
      return QStringLiteral("png");
    case SaveFormats::Jpeg:
      return QStringLiteral("jpg");
    case SaveFormats::Tiff:
      return QStringLiteral("tif");
    case SaveFormats::Webp:
      return QStringLiteral("webp");
    default:
      return QStringLiteral("bmp");
  }
}

struct SaveSettings {
  std::uint8_t SaveFormat = SaveFormats::Bmp;  // one of SaveFormats
  std::uint8_t SaveLevel = 0;                  // PNG choice 0..2, JPEG quality 1..100, WebP quality 0..100
  std::int16_t SaveProgressive = 0;            // JPEG: -1 progressive, 0 baseline; WebP: -1 lossy, 0 lossless
  friend bool operator==(const SaveSettings&, const SaveSettings&) = default;
};

}  // namespace pelorin
