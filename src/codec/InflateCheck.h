// SPDX-License-Identifier: MIT
#pragma once
// What zlib's inflate would make of a raw deflate stream, without producing the data: libdeflate
// quietly reads some invalid streams (reserved symbols, distances past the data, oversized or
// half-empty codes) that zlib refuses, and the PNG reader's two ways must agree on every file.

#include <cstddef>
#include <cstdint>

namespace pelorin::codec::detail {

// True when zlib would inflate the raw deflate stream at in without an error and it ends within
// in, yielding exactly outSize bytes; *consumed then holds the stream's bytes, the last one whole.
bool zlibWouldInflate(const std::uint8_t* in, std::size_t inSize, std::size_t outSize, std::size_t* consumed);

}  // namespace pelorin::codec::detail
