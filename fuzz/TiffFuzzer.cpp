// SPDX-License-Identifier: MIT
// The TIFF reader on arbitrary bytes: no crash, hang or stray memory access; a read either fails
// with a status and no picture, or gives an opaque picture of the size the directory claims. Read
// in bands, it gives the same outcome and, row for row, the same picture.
#include <cstring>

#include "FuzzPicture.h"
#include "codec/TiffReader.h"

namespace {

using pelorin::codec::Outcome;

// Compares every band with the whole reader's picture, where it gave one.
class SameRows : public pelorin::codec::RowTarget {
 public:
  explicit SameRows(const QImage& whole) : whole_(whole) {}
  Outcome start(qint64 width, qint64 height) override {
    if (started_ || (!whole_.isNull() && (width != whole_.width() || height != whole_.height())))
      std::abort();
    started_ = true;
    height_ = height;
    return {};
  }
  Outcome take(uchar* rows, qsizetype stride, int count) override {
    if (!started_ || count < 1 || row_ + count > height_) std::abort();
    for (int i = 0; i < count; ++i, ++row_)
      if (!whole_.isNull() && std::memcmp(rows + qsizetype(i) * stride, whole_.constScanLine(int(row_)),
                                          std::size_t(whole_.width()) * 4))
        std::abort();
    return {};
  }
  qint64 rows() const { return row_; }

 private:
  const QImage& whole_;
  bool started_ = false;
  qint64 height_ = 0;
  qint64 row_ = 0;
};

// The whole reader's limit, so that both refuse the same sizes.
constexpr pelorin::codec::RowLimits kLimits{pelorin::codec::kMaxPixels, pelorin::codec::kMaxPixels,
                                            pelorin::codec::kMaxPixels};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelorin;
  return fuzz::readAgainstProbe(data, size, codec::probeTiff, [&](QIODevice& device, QImage* picture) {
    codec::TiffRead about;
    const Outcome whole = codec::readTiff(device, picture, &about);
    SameRows target(*picture);
    bool severalPages = false;
    const int bandRows = size == 0 ? 1 : 1 + data[size - 1] % 19;
    const Outcome rows = codec::detail::readTiffRows(device, target, kLimits, &severalPages, bandRows);
    if (!(rows == whole) ||
        (rows.ok() && (target.rows() != picture->height() || severalPages != about.severalPages)))
      std::abort();
    return whole;
  });
}
