// SPDX-License-Identifier: MIT
#pragma once
// The three save settings: which file type the save command writes and with which options.

#include <cstdint>

namespace pelorin {

// The values of SaveSettings::SaveFormat.
namespace SaveFormats {
inline constexpr std::uint8_t Bmp = 0;
inline constexpr std::uint8_t Png = 1;
inline constexpr std::uint8_t Jpeg = 2;
}  // namespace SaveFormats

struct SaveSettings {
  std::uint8_t SaveFormat = SaveFormats::Bmp;  // one of SaveFormats
  std::uint8_t SaveLevel = 0;                  // PNG choice 0..2, JPEG quality 1..100; unused with BMP
  std::int16_t SaveProgressive = 0;            // -1 progressive, 0 baseline; used only with JPEG
  friend bool operator==(const SaveSettings&, const SaveSettings&) = default;
};

}  // namespace pelorin
