// SPDX-License-Identifier: MIT
#pragma once
// CRC-32 on libdeflate, faster than zlib's.

#include <cstddef>
#include <cstdint>

namespace pelorin::codec::detail {

// CRC-32 as PNG and zlib define it, continued from crc (0 to start).
std::uint32_t crc32Of(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace pelorin::codec::detail
