// SPDX-License-Identifier: MIT
#include "codec/Crc32.h"

#include <libdeflate.h>

namespace pelorin::codec::detail {

// Hands the running value straight to libdeflate, so data may arrive in pieces.
std::uint32_t crc32Of(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace pelorin::codec::detail
