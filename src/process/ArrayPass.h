// SPDX-License-Identifier: MIT
#pragma once
// The passes over pixels that live outside a QImage: 8-bit red, green and blue (and alpha) at any
// strides, as an array of another program holds them. Each piece of a row is gathered into 32-bit
// pixels that stay in the cache and goes through the very row kernels of the other passes, so an
// array matches exactly as a picture does.

#include <QImage>
#include <cstddef>
#include <cstdint>

#include "process/Passes.h"

namespace pelorin {

// Pixels of 8-bit channels: red of pixel (x, y) at data + y * rowStride + x * pixelStride, green and
// blue (and alpha) each channelStride further. Strides are in bytes and may be negative or 0.
struct ChannelRows {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t rowStride = 0;
  std::ptrdiff_t pixelStride = 3;
  std::ptrdiff_t channelStride = 1;
  bool alpha = false;  // a fourth channel: read, pixels are flattened over white as the loaders do
};

// One byte a pixel, at data + y * rowStride + x * pixelStride.
struct ByteRows {
  std::uint8_t* data = nullptr;
  std::ptrdiff_t rowStride = 0;
  std::ptrdiff_t pixelStride = 1;
};

// Writes 1 where a pixel of src matches, 0 elsewhere, into mask (src's size); returns the matches.
std::int64_t maskChannels(const ChannelRows& src, const ByteRows& mask, const ColorMatch& match,
                          int threads = 0);

// The change pass from src into dst (src's size; with alpha, dst's alpha becomes 255). dst may be src
// itself, at the very same addresses, but must not overlap it otherwise. Returns the matches.
std::int64_t changeChannels(const ChannelRows& src, const ChannelRows& dst, const ColorMatch& match,
                            PackedColor write, int threads = 0);

// The pixels of src that match.
std::int64_t countChannels(const ChannelRows& src, const ColorMatch& match, int threads = 0);

// src as a Format_RGB32 picture, as the writers take it; null when memory cannot be had.
QImage pictureFromChannels(const ChannelRows& src, int threads = 0);

// A mask (non-zero: found) as the mask pass draws it: black where found, white elsewhere.
QImage pictureFromMask(const ByteRows& mask, int width, int height, int threads = 0);

// An RGB32 picture's red, green and blue (with alpha: 255) into dst of its size.
void channelsFromPicture(const QImage& picture, const ChannelRows& dst, int threads = 0);

namespace detail {
// Whether packed red, green and blue are gathered and scattered eight pixels at a time with AVX2 where
// the processor has it (the default) or one at a time, so that tests reach both; returns whether
// AVX2 is now in use. Not while a pass runs.
bool setWideGathering(bool wanted);
}  // namespace detail

}  // namespace pelorin
