#pragma once
// The three save settings: which file type the save command writes and with which options.

#include <cstdint>

namespace pelorin {

struct SaveSettings {
  std::uint8_t SaveFormat = 0;       // 0 BMP, 1 PNG, 2 JPEG
  std::uint8_t SaveLevel = 0;        // PNG choice 0..2, JPEG quality 1..100; unused with BMP
  std::int16_t SaveProgressive = 0;  // -1 progressive, 0 baseline; used only with JPEG
  friend bool operator==(const SaveSettings&, const SaveSettings&) = default;
};

}  // namespace pelorin
