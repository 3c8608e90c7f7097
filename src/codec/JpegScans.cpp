// SPDX-License-Identifier: MIT
#include "codec/JpegScans.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/CodecLimits.h"

namespace pelorin::codec::detail {

namespace {

// The natural position of each coefficient in zigzag order.
constexpr std::array<std::uint8_t, DCTSIZE2> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Codes of up to this many bits resolve in one table access; longer ones go through the search by
// length in Bits::symbol().
constexpr int kLookBits = 9;
constexpr int kMarkerEoi = 0xD9;
constexpr int kMarkerSos = 0xDA;
constexpr int kMarkerDht = 0xC4;
constexpr int kMarkerDri = 0xDD;
constexpr int kMarkerRst0 = 0xD0;
constexpr int kMarkerApp0 = 0xE0;
constexpr int kMarkerCom = 0xFE;

// A Huffman table, checked as libjpeg checks it, with a lookup of the short codes.
struct Huffman {
  std::uint8_t lookLength[1 << kLookBits] = {};  // 0: a longer code, or none
  std::uint8_t lookSymbol[1 << kLookBits] = {};
  std::int32_t maxCode[18] = {};
  // Added to a code of that length, gives its index in symbols.
  std::int32_t offset[18] = {};
  std::uint8_t symbols[256] = {};
  bool defined = false;
};

// Assigns canonical codes: consecutive values within a length, doubled on the step to the next
// length. With two codes of 2 bits and one of 3, the codes are 00, 01 and 100; offset[3] is then 2
// - 4 = -2, so code 4 finds symbols[2]. counts[0] is ignored, and values must hold as many bytes
// as counts[1..16] add up to. On false the table has lost its earlier contents and stays
// undefined.
bool buildHuffman(const std::uint8_t counts[17], const std::uint8_t* values, bool dc, Huffman* table) {
  *table = Huffman{};
  std::uint8_t lengths[257];
  int total = 0;
  for (int length = 1; length <= 16; ++length) {
    if (total + counts[length] > 256) return false;
    for (int i = 0; i < counts[length]; ++i) lengths[total++] = std::uint8_t(length);
  }
  lengths[total] = 0;
  std::uint32_t codes[256];
  std::uint32_t code = 0;
  int size = lengths[0];
  for (int p = 0; lengths[p];) {
    while (lengths[p] == size) codes[p++] = code++;
    // code is now one past the last code of this length. Two 1-bit codes leave it at 2, which is
    // not below 1 << 1, so the table is refused. The check also keeps the lookup indexes below
    // within their 512 entries.
    if (code >= (std::uint32_t(1) << size)) return false;  // an all-ones code
    code <<= 1;
    ++size;
  }
  int p = 0;
  for (int length = 1; length <= 16; ++length) {
    if (counts[length]) {
      table->offset[length] = p - std::int32_t(codes[p]);
      p += counts[length];
      table->maxCode[length] = std::int32_t(codes[p - 1]);
    } else {
      table->maxCode[length] = -1;
    }
  }
  for (int i = 0; i < total; ++i) {
    if (dc && values[i] > 15) return false;
    table->symbols[i] = values[i];
    if (lengths[i] > kLookBits) continue;
    const int shift = kLookBits - lengths[i];
    // Each 9-bit value that begins with the code gets an entry: the 2-bit code 01 has shift 7 and
    // fills entries 128 to 255.
    for (std::uint32_t fill = 0; fill < (std::uint32_t(1) << shift); ++fill) {
      table->lookLength[codes[i] << shift | fill] = lengths[i];
      table->lookSymbol[codes[i] << shift | fill] = values[i];
    }
  }
  table->defined = true;
  return true;
}

// The entropy-coded bits of one scan: stuffed bytes taken out, zero bits past its end. Reading
// into those zeroes is what libjpeg warns about as data that ran out.
class Bits {
 public:
  Bits(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}

  // n must not be 0, since a shift by 64 is undefined; callers test for a zero size first. The
  // unread bits sit at the top of acc_, so the value is its high n bits.
  int bits(int n) {  // 1..16
    if (count_ < n) fill();
    const int value = int(acc_ >> (64 - n));
    acc_ <<= n;
    count_ -= n;
    return value;
  }

  // The next symbol, or -1 for a code that the table does not hold.
  int symbol(const Huffman& table) {
    // Sixteen bits cover the longest code, so one refill serves the whole lookup. Past the data
    // fill() supplies zeroes, and it is overran() that tells.
    if (count_ < 16) fill();
    const std::uint32_t look = std::uint32_t(acc_ >> (64 - kLookBits));
    if (const int length = table.lookLength[look]) {
      acc_ <<= length;
      count_ -= length;
      return table.lookSymbol[look];
    }
    const std::uint32_t next = std::uint32_t(acc_ >> 48);
    // Shorter codes were caught by the lookup, so the search starts at 10 bits. The first length
    // whose maxCode is not exceeded is the right one, because the leading bits of a longer code
    // lie above the codes of a shorter length.
    for (int length = kLookBits + 1; length <= 16; ++length) {
      const std::int32_t code = std::int32_t(next >> (16 - length));
      if (code <= table.maxCode[length]) {
        acc_ <<= length;
        count_ -= length;
        return table.symbols[code + table.offset[length]];
      }
    }
    return -1;
  }

  // Padding sits behind the real bits, so fewer bits left than were padded means that some padding
  // has been read: 16 padded and 13 left is 3 bits too many. A refill past the data raises both
  // counts alike, so once true this stays true until restart(), and checking once a row is enough.
  bool overran() const { return count_ < padded_; }

  // At the end of a scan or restart interval: all the data taken, up to a marker, with no whole
  // byte left over (libjpeg warns about extraneous bytes). Returns where the marker starts.
  const std::uint8_t* finish() {
    // The marker may be next without having been seen yet. A refill either reaches it or brings in
    // the surplus byte that the next line refuses.
    if (!marker_ && count_ - padded_ < 8) fill();
    if (!marker_ || overran() || count_ - padded_ >= 8) return nullptr;
    return at_;
  }

  // Past a restart marker, numbered `number` (0..7): the bits start anew.
  bool restart(int number) {
    const std::uint8_t* at = finish();
    if (!at) return false;
    while (at + 1 < end_ && at[1] == 0xFF) ++at;  // fill bytes
    // Only the expected number will do: a lost or repeated interval makes the whole decode return
    // false instead of resynchronising.
    if (at + 1 >= end_ || at[1] != kMarkerRst0 + number) return false;
    at_ = at + 2;
    acc_ = 0;
    count_ = 0;
    padded_ = 0;
    marker_ = false;
    return true;
  }

 private:
  // Tops acc_ up by whole bytes until more than 56 bits are held. The new byte goes right below
  // the held bits: with 5 held it is shifted by 51, into bits 51 to 58. FF 00 is one data byte FF;
  // FF before anything else, or the end of the input, sets marker_, after which at_ stays put and
  // zeroes are added.
  void fill() {
    while (count_ <= 56) {
      std::uint64_t byte = 0;
      if (!marker_ && at_ < end_ && *at_ != 0xFF) {
        byte = *at_++;
      } else if (!marker_ && at_ + 1 < end_ && at_[1] == 0) {
        byte = 0xFF;
        at_ += 2;
      } else {
        marker_ = true;
        padded_ += 8;
      }
      acc_ |= byte << (56 - count_);
      count_ += 8;
    }
  }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
  int padded_ = 0;  // zero bits at the end of acc_ past the data
  bool marker_ = false;
};

// Maps a value of `size` bits to JPEG's signed range, where a leading 0 bit means negative. For
// size 3, 4 to 7 stay as they are and 0 to 3 become -7 to -4: 2 gives 2 - 8 + 1 = -5. size must be
// at least 1.
int extend(int value, int size) { return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value; }

struct Free {
  void operator()(void* block) const { std::free(block); }
};

template <typename T>
std::unique_ptr<T[], Free> zeroed(std::size_t count) {
  auto* block = static_cast<T*>(std::calloc(count, sizeof(T)));
  // Caught in decodeScans(), which turns it into false.
  if (!block) throw std::bad_alloc();
  return std::unique_ptr<T[], Free>(block);
}

struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  JDIMENSION widthInBlocks = 0;
  JDIMENSION heightInBlocks = 0;
  ScanBlocks blocks;
  // calloc'd: untouched until a scan reaches them, as the blocks are.
  std::unique_ptr<std::uint64_t[], Free> set;  // a bit a coefficient, zigzag order: nonzero
  // The DC coefficients, written into the blocks at the end: a DC scan goes over every block, and
  // the blocks' own lines are far apart.
  std::unique_ptr<JCOEF[], Free> dc;
  int dcTable = 0;
  int acTable = 0;
  int bits[DCTSIZE2];  // the point transform each coefficient has reached, -1 before any scan
};

// One scan header. components points into Decoder::components_; run() reuses a single Scan, so
// entries past count may be left from an earlier one.
struct Scan {
  int count = 0;
  Component* components[MAX_COMPS_IN_SCAN] = {};
  int ss = 0, se = 0, ah = 0, al = 0;
  unsigned restartInterval = 0;
};

class Decoder {
 public:
  // Expects cinfo with its headers read up to the first scan. Problems found here clear usable_,
  // and run() then gives up before touching a block.
  Decoder(j_decompress_ptr cinfo, const ScanBlocks* blocks) : cinfo_(cinfo) {
    components_.resize(std::size_t(cinfo->num_components));
    for (int c = 0; c < cinfo->num_components; ++c) {
      const jpeg_component_info& info = cinfo->comp_info[c];
      Component& comp = components_[std::size_t(c)];
      comp.id = info.component_id;
      comp.h = info.h_samp_factor;
      comp.v = info.v_samp_factor;
      comp.widthInBlocks = info.width_in_blocks;
      comp.heightInBlocks = info.height_in_blocks;
      comp.blocks = blocks[c];
      comp.set = zeroed<std::uint64_t>(std::size_t(comp.blocks.blocksPerRow) * comp.blocks.rowCount);
      comp.dc = zeroed<JCOEF>(std::size_t(comp.blocks.blocksPerRow) * comp.blocks.rowCount);
      std::fill(std::begin(comp.bits), std::end(comp.bits), -1);
      pictureBlocks_ += qint64(info.width_in_blocks) * info.v_samp_factor * cinfo->total_iMCU_rows;
      for (int other = 0; other < c; ++other)
        if (cinfo->comp_info[other].component_id == comp.id)
          usable_ = false;  // which one a scan means is libjpeg's
    }
    for (int n = 0; n < NUM_HUFF_TBLS; ++n) {
      if (const JHUFF_TBL* dc = cinfo->dc_huff_tbl_ptrs[n])
        usable_ = usable_ && buildHuffman(dc->bits, dc->huffval, true, &dc_[n]);
      if (const JHUFF_TBL* ac = cinfo->ac_huff_tbl_ptrs[n])
        usable_ = usable_ && buildHuffman(ac->bits, ac->huffval, false, &ac_[n]);
    }
  }

  // data starts at the first entropy-coded byte of the first scan, whose header libjpeg has
  // already parsed. The loop alternates between decoding a scan and walking the marker segments
  // after it, until the end-of-image marker. True means that the blocks hold the finished
  // coefficients; false can come after part of them has been written.
  bool run(const std::uint8_t* data, std::size_t size) {
    if (!usable_) return false;
    const std::uint8_t* const end = data + size;
    Scan scan;
    if (!firstScan(&scan)) return false;
    // Every component in the first scan: libjpeg takes their quantisation tables there.
    if (scan.count != cinfo_->num_components) return false;
    const std::uint8_t* at = data;
    // The first scan, the DC of every component, zeroes the blocks as it comes to them.
    zeroing_ = true;
    for (;;) {
      if (!startScan(scan)) return false;
      const std::uint8_t* marker = decodeScan(scan, at, end);
      // Later scans add to what the blocks hold, so the clearing must stop after the first.
      zeroing_ = false;
      if (!marker) return false;
      at = marker;
      // The markers up to the next scan or the end of the image.
      for (;;) {
        while (at + 1 < end && at[0] == 0xFF && at[1] == 0xFF) ++at;
        if (at + 1 >= end || at[0] != 0xFF) return false;
        const int code = at[1];
        at += 2;
        if (code == kMarkerEoi) {
          if (!complete()) return false;
          storeDc();
          return true;
        }
        if (end - at < 2) return false;
        const std::size_t length = std::size_t(at[0] << 8 | at[1]);
        // The length includes its own two bytes, so anything below 2 is invalid; a restart
        // interval segment has length 4 and a body of 2.
        if (length < 2 || std::size_t(end - at) < length) return false;
        const std::uint8_t* const body = at + 2;
        const std::size_t bodySize = length - 2;
        at += length;
        if (code == kMarkerSos) {
          if (!readScan(body, bodySize, &scan)) return false;
          break;
        }
        if (code == kMarkerDht) {
          if (!readTables(body, bodySize)) return false;
        } else if (code == kMarkerDri) {
          if (bodySize != 2) return false;
          // Takes effect with the next scan, when startScan() copies it.
          restartInterval_ = unsigned(body[0] << 8 | body[1]);
        } else if (code != kMarkerCom && (code < kMarkerApp0 || code > kMarkerApp0 + 15)) {
          return false;
        }
      }
    }
  }

 private:
  bool firstScan(Scan* scan) {
    scan->count = cinfo_->comps_in_scan;
    for (int i = 0; i < scan->count; ++i) {
      const jpeg_component_info* info = cinfo_->cur_comp_info[i];
      Component& comp = components_[std::size_t(info->component_index)];
      comp.dcTable = info->dc_tbl_no;
      comp.acTable = info->ac_tbl_no;
      // libjpeg takes any selector from a scan header and checks it only when it decodes.
      if (comp.dcTable < 0 || comp.dcTable >= NUM_HUFF_TBLS || comp.acTable < 0 ||
          comp.acTable >= NUM_HUFF_TBLS)
        return false;
      scan->components[i] = &comp;
    }
    scan->ss = cinfo_->Ss;
    scan->se = cinfo_->Se;
    scan->ah = cinfo_->Ah;
    scan->al = cinfo_->Al;
    restartInterval_ = cinfo_->restart_interval;
    return true;
  }

  bool readScan(const std::uint8_t* body, std::size_t size, Scan* scan) {
    if (size < 1) return false;
    const int count = body[0];
    // One count byte, two bytes a component and three for the progression: 3 components need
    // exactly 10 bytes.
    if (count < 1 || count > MAX_COMPS_IN_SCAN || size != std::size_t(4 + 2 * count)) return false;
    scan->count = count;
    for (int i = 0; i < count; ++i) {
      const int id = body[1 + 2 * i];
      Component* found = nullptr;
      for (Component& comp : components_)
        if (comp.id == id && !found) found = &comp;
      if (!found) return false;
      for (int j = 0; j < i; ++j)
        if (scan->components[j] == found) return false;
      found->dcTable = body[2 + 2 * i] >> 4;
      found->acTable = body[2 + 2 * i] & 15;
      if (found->dcTable >= NUM_HUFF_TBLS || found->acTable >= NUM_HUFF_TBLS) return false;
      scan->components[i] = found;
    }
    const std::uint8_t* tail = body + 1 + 2 * count;
    scan->ss = tail[0];
    scan->se = tail[1];
    scan->ah = tail[2] >> 4;
    scan->al = tail[2] & 15;
    return true;
  }

  bool readTables(const std::uint8_t* body, std::size_t size) {
    // One segment may hold several tables, each of an index byte, 16 counts and the symbols. A
    // table sent again replaces the one in its slot for the scans that follow.
    while (size > 0) {
      if (size < 17) return false;
      const int index = body[0];
      const bool ac = index & 0x10;
      const int slot = index & ~0x10;
      if (slot >= NUM_HUFF_TBLS) return false;
      std::uint8_t counts[17] = {};
      std::size_t total = 0;
      for (int length = 1; length <= 16; ++length) total += counts[length] = body[length];
      if (total > 256 || size < 17 + total) return false;
      if (!buildHuffman(counts, body + 17, !ac, ac ? &ac_[slot] : &dc_[slot])) return false;
      body += 17 + total;
      size -= 17 + total;
    }
    return true;
  }

  // The progression as libjpeg checks it, where libjpeg would stop or warn: false.
  bool startScan(Scan& scan) {
    const bool dc = scan.ss == 0;
    if (dc ? scan.se != 0 : (scan.se < scan.ss || scan.se >= DCTSIZE2 || scan.count != 1)) return false;
    if ((scan.ah != 0 && scan.al != scan.ah - 1) || scan.al > 13) return false;
    int mcuBlocks = 0;
    for (int i = 0; i < scan.count; ++i) mcuBlocks += scan.components[i]->h * scan.components[i]->v;
    if (scan.count > 1 && mcuBlocks > D_MAX_BLOCKS_IN_MCU) return false;
    for (int i = 0; i < scan.count; ++i) {
      Component& comp = *scan.components[i];
      // No AC before DC. This also forces the first scan to be a DC scan, which matters because
      // eachBlock() clears the blocks and eachRun() does not.
      if (!dc && comp.bits[0] < 0) return false;
      for (int k = scan.ss; k <= scan.se; ++k) {
        // A scan must continue where the last one for this coefficient stopped. After a first scan
        // with al 2, the next needs ah 2 and, by the check above, al 1; a first scan needs ah 0.
        if (scan.ah != std::max(comp.bits[k], 0)) return false;
        comp.bits[k] = scan.al;
      }
      if (dc && scan.ah == 0 && !dc_[comp.dcTable].defined) return false;
      if (!dc && !ac_[comp.acTable].defined) return false;
    }
    scan.restartInterval = restartInterval_;
    // The blocks gone over, as libjpeg's decode counts them, within what the data before this
    // scan already pays for: libjpeg's own count can then never refuse the file.
    qint64 rowBlocks = 0;
    for (int i = 0; i < scan.count; ++i)
      rowBlocks += qint64(scan.components[i]->widthInBlocks) * scan.components[i]->v;
    workBlocks_ += rowBlocks * cinfo_->total_iMCU_rows;
    return workBlocks_ <=
           kJpegFreePasses * pictureBlocks_ + kJpegFreeBlocks + kJpegBlocksPerByte * dataBytes_;
  }

  // An entry still at -1 was not sent by any scan, and one above 0 lacks its low bits; either way
  // run() returns false.
  bool complete() const {
    for (const Component& comp : components_)
      for (int bits : comp.bits)
        if (bits != 0) return false;
    return true;
  }

  // dc is laid out row by row with blocksPerRow entries to a row, padding blocks included, so one
  // running pointer stays in step with the blocks.
  void storeDc() {
    for (Component& comp : components_) {
      const JCOEF* dc = comp.dc.get();
      for (JDIMENSION row = 0; row < comp.blocks.rowCount; ++row)
        for (JDIMENSION column = 0; column < comp.blocks.blocksPerRow; ++column)
          comp.blocks.rows[row][column][0] = *dc++;
    }
  }

  void zeroRows(const Component& comp, JDIMENSION first, JDIMENSION count) {
    for (JDIMENSION row = first; row < first + count && row < comp.blocks.rowCount; ++row)
      std::memset(comp.blocks.rows[row], 0, std::size_t(comp.blocks.blocksPerRow) * sizeof(JBLOCK));
  }

  // Counts the scan's data bytes as the reader's own count does, and decodes the scan. Returns
  // where the marker after its data starts.
  const std::uint8_t* decodeScan(const Scan& scan, const std::uint8_t* at, const std::uint8_t* end) {
    // FF 00 adds one byte and a restart marker none: 12 FF 00 34 FF D0 56 FF D9 counts 4. Data
    // that runs to the end without another marker is refused before a bit is decoded.
    for (const std::uint8_t* p = at; p < end;) {
      const auto* ff = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, std::size_t(end - p)));
      if (!ff) return nullptr;  // no end of image
      dataBytes_ += ff - p;
      if (ff + 1 < end && ff[1] == 0) {
        ++dataBytes_;
        p = ff + 2;
      } else if (ff + 1 < end && ff[1] >= kMarkerRst0 && ff[1] < kMarkerRst0 + 8) {
        p = ff + 2;
      } else {
        break;
      }
    }
    Bits bits(at, end);
    bool ok = false;
    if (scan.ss == 0)
      ok = scan.ah == 0 ? dcFirst(scan, bits) : dcRefine(scan, bits);
    else
      ok = scan.ah == 0 ? acFirst(scan, bits) : acRefine(scan, bits);
    return ok ? bits.finish() : nullptr;
  }

  // Calls `block(comp, row, column)` for every block of the scan in order, with restarts.
  template <typename Block>
  bool eachBlock(const Scan& scan, Bits& bits, Block block) {
    // Counts the MCUs left in the interval, which are single blocks in a one-component scan.
    // Starting full means that no marker is expected before the first.
    unsigned toGo = scan.restartInterval;
    int next = 0;
    const auto restart = [&]() {
      if (scan.restartInterval == 0) return true;
      if (toGo == 0) {
        if (!bits.restart(next)) return false;
        next = (next + 1) & 7;
        toGo = scan.restartInterval;
        resetRun();
      }
      --toGo;
      return true;
    };
    if (scan.count == 1) {
      Component& comp = *scan.components[0];
      for (JDIMENSION row = 0; row < comp.heightInBlocks; ++row) {
        if (zeroing_) zeroRows(comp, row, 1);
        for (JDIMENSION column = 0; column < comp.widthInBlocks; ++column)
          if (!restart() || !block(comp, row, column)) return false;
        // Padding zeroes keep the decoding going past the end of the data, so a short scan costs
        // at most the rest of a row before it is caught here.
        if (bits.overran()) return false;
      }
      // A one-component scan does not visit the padding rows at the bottom, so they are cleared
      // separately.
      if (zeroing_) zeroRows(comp, comp.heightInBlocks, comp.blocks.rowCount - comp.heightInBlocks);
      return true;
    }
    // MCUs in a row, rounded up: a width of 100 with max_h_samp_factor 2 gives (100 + 15) / 16 =
    // 7. Interleaved scans write the padding blocks at the right and bottom too, so blocksPerRow
    // and rowCount must cover whole MCUs.
    const JDIMENSION across =
        JDIMENSION((cinfo_->image_width + JDIMENSION(cinfo_->max_h_samp_factor * DCTSIZE) - 1) /
                   JDIMENSION(cinfo_->max_h_samp_factor * DCTSIZE));
    for (JDIMENSION mcuRow = 0; mcuRow < cinfo_->total_iMCU_rows; ++mcuRow) {
      if (zeroing_)
        for (int i = 0; i < scan.count; ++i)
          zeroRows(*scan.components[i], mcuRow * JDIMENSION(scan.components[i]->v),
                   JDIMENSION(scan.components[i]->v));
      for (JDIMENSION mcu = 0; mcu < across; ++mcu) {
        if (!restart()) return false;
        for (int i = 0; i < scan.count; ++i) {
          Component& comp = *scan.components[i];
          for (int y = 0; y < comp.v; ++y)
            for (int x = 0; x < comp.h; ++x)
              if (!block(comp, mcuRow * JDIMENSION(comp.v) + JDIMENSION(y),
                         mcu * JDIMENSION(comp.h) + JDIMENSION(x)))
                return false;
        }
      }
      if (bits.overran()) return false;
    }
    return true;
  }

  // State that must not cross the start of a scan or a restart: the run of empty bands and the DC
  // predictions.
  void resetRun() {
    endOfBands_ = 0;
    std::fill(std::begin(lastDc_), std::end(lastDc_), 0);
  }

  // Each block sends its difference from the component's previous block. Differences 5 and -2 give
  // 5 and 3, stored with al 1 as 10 and 6. Sums and scaled values outside 16 bits are refused, not
  // wrapped.
  bool dcFirst(const Scan& scan, Bits& bits) {
    resetRun();
    return eachBlock(scan, bits, [&](Component& comp, JDIMENSION row, JDIMENSION column) {
      int size = bits.symbol(dc_[comp.dcTable]);
      if (size < 0 || size > 11) return false;
      const int diff = size ? extend(bits.bits(size), size) : 0;
      int& last = lastDc_[&comp - components_.data()];
      last += diff;
      if (last < -32768 || last > 32767) return false;
      const int value = last * (1 << scan.al);
      if (value < -32768 || value > 32767) return false;
      comp.dc[std::size_t(row) * comp.blocks.blocksPerRow + column] = JCOEF(value);
      return true;
    });
  }

  // One plain bit a block supplies the next lower bit. OR is right for negative values too, as the
  // DC is cut by an arithmetic shift: -3 is first sent as -2, stored with al 1 as -4, and a 1 bit
  // makes it -3.
  bool dcRefine(const Scan& scan, Bits& bits) {
    resetRun();
    const int bit = 1 << scan.al;
    return eachBlock(scan, bits, [&](Component& comp, JDIMENSION row, JDIMENSION column) {
      JCOEF& dc = comp.dc[std::size_t(row) * comp.blocks.blocksPerRow + column];
      if (bits.bits(1)) dc = JCOEF(dc | bit);
      return true;
    });
  }

  // The blocks of a one-component scan in order, with restarts: `blocks(row, column, most)` takes
  // from 1 to `most` blocks of the row from `column` on, and returns how many (0: the data is bad).
  template <typename Blocks>
  bool eachRun(const Scan& scan, Bits& bits, Blocks blocks) {
    const Component& comp = *scan.components[0];
    const unsigned interval = scan.restartInterval;
    unsigned toGo = interval;
    int next = 0;
    for (JDIMENSION row = 0; row < comp.heightInBlocks; ++row) {
      for (JDIMENSION column = 0; column < comp.widthInBlocks;) {
        // A run of blocks is cut at the end of the row and of the restart interval. What is left
        // of it at a row's end carries on through endOfBands_; a restart drops it.
        JDIMENSION most = comp.widthInBlocks - column;
        if (interval) {
          if (toGo == 0) {
            if (!bits.restart(next)) return false;
            next = (next + 1) & 7;
            toGo = interval;
            resetRun();
          }
          most = std::min<JDIMENSION>(most, toGo);
        }
        const JDIMENSION took = blocks(row, column, most);
        if (took == 0) return false;
        column += took;
        if (interval) toGo -= took;
      }
      if (bits.overran()) return false;
    }
    return true;
  }

  bool acFirst(const Scan& scan, Bits& bits) {
    resetRun();
    Component& comp = *scan.components[0];
    const Huffman& table = ac_[comp.acTable];
    return eachRun(scan, bits, [&](JDIMENSION row, JDIMENSION column, JDIMENSION most) -> JDIMENSION {
      if (endOfBands_ > 0) {  // blocks with nothing in this band: nothing to write
        const JDIMENSION took = std::min<JDIMENSION>(most, JDIMENSION(endOfBands_));
        endOfBands_ -= int(took);
        return took;
      }
      JCOEF* block = comp.blocks.rows[row][column];
      std::uint64_t& set = comp.set[std::size_t(row) * comp.blocks.blocksPerRow + column];
      for (int k = scan.ss; k <= scan.se; ++k) {
        const int symbol = bits.symbol(table);
        if (symbol < 0) return 0;
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size) {
          k += run;
          if (k > scan.se) return 0;
          const int value = extend(bits.bits(size), size);
          const JCOEF coef = JCOEF(unsigned(value) << scan.al);
          block[kNatural[std::size_t(k)]] = coef;
          // set must mirror what is nonzero in the block, since acRefine() goes by it and not by
          // the block; a value cut to 0 stays unmarked.
          if (coef) set |= std::uint64_t(1) << k;
        } else if (run == 15) {
          // Sixteen zeroes: 15 here and one from the loop's own step.
          k += 15;
        } else {
          // The run covers 2^run blocks plus the value of `run` extra bits: run 3 with extra bits
          // 5 is 8 + 5 = 13 blocks. This block is the first of them, so 12 remain.
          endOfBands_ = 1 << run;
          if (run) endOfBands_ += bits.bits(run);
          --endOfBands_;
          break;
        }
      }
      return 1;
    });
  }

  bool acRefine(const Scan& scan, Bits& bits) {
    resetRun();
    Component& comp = *scan.components[0];
    const Huffman& table = ac_[comp.acTable];
    const int plus = 1 << scan.al;
    const int minus = -1 * (1 << scan.al);
    // Bits ss to se: 1 to 5 gives 0x3E. With se 63 the shift would be by 64, which is undefined,
    // hence its own case.
    const std::uint64_t band = (scan.se == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (scan.se + 1)) - 1) &
                               ~((std::uint64_t(1) << scan.ss) - 1);
    const auto correct = [&](JCOEF* block, int k) {
      JCOEF& coef = block[kNatural[std::size_t(k)]];
      // Moves the coefficient away from zero: with plus 1, 4 becomes 5 and -4 becomes -5. The bit
      // is read first, so it is consumed even when the coefficient is left alone.
      if (bits.bits(1) && (coef & plus) == 0) coef = JCOEF(coef >= 0 ? coef + plus : coef + minus);
    };
    // A correction bit for each coefficient of the band from k on that is already set, in order.
    const auto correctRest = [&](JCOEF* block, std::uint64_t set, int k) {
      std::uint64_t left = k > 63 ? 0 : set & band & ~((std::uint64_t(1) << k) - 1);
      while (left) {
        // Lowest set bit first gives zigzag order, in which the correction bits arrive.
        correct(block, __builtin_ctzll(left));
        left &= left - 1;
      }
    };
    return eachRun(scan, bits, [&](JDIMENSION row, JDIMENSION column, JDIMENSION most) -> JDIMENSION {
      JBLOCKROW blocks = comp.blocks.rows[row];
      std::uint64_t* sets = comp.set.get() + std::size_t(row) * comp.blocks.blocksPerRow;
      if (endOfBands_ > 0) {  // whole blocks in the run: only the corrections
        const JDIMENSION took = std::min<JDIMENSION>(most, JDIMENSION(endOfBands_));
        for (JDIMENSION i = column; i < column + took; ++i)
          if (sets[i] & band) correctRest(blocks[i], sets[i], scan.ss);
        endOfBands_ -= int(took);
        return took;
      }
      JCOEF* block = blocks[column];
      std::uint64_t& set = sets[column];
      int k = scan.ss;
      for (; k <= scan.se; ++k) {
        const int symbol = bits.symbol(table);
        if (symbol < 0) return 0;
        int run = symbol >> 4;
        int value = 0;
        if (symbol & 15) {
          // A coefficient that first becomes nonzero here has magnitude 1 at this bit position, so
          // no other size is valid.
          if ((symbol & 15) != 1) return 0;
          // The sign comes before the correction bits that the walk below reads, so it has to be
          // taken here.
          value = bits.bits(1) ? plus : minus;
        } else if (run != 15) {
          // Still counts this block; the decrement follows once its remaining corrections are
          // read.
          endOfBands_ = 1 << run;
          if (run) endOfBands_ += bits.bits(run);
          break;
        }
        // Over the coefficients already set, each with its correction bit, and `run` zeroes.
        do {
          // With run 1 and set, zero, set, zero ahead, the walk corrects the first, skips the
          // second, corrects the third and stops at the fourth, where the new value goes. Run 15
          // without a value stops on the sixteenth zero, and the for loop steps past it.
          if (set >> k & 1) {
            correct(block, k);
          } else if (--run < 0) {
            break;
          }
          ++k;
        } while (k <= scan.se);
        if (value) {
          if (k > scan.se) return 0;
          block[kNatural[std::size_t(k)]] = JCOEF(value);
          // Marked after the walk has gone by, so its first correction bit is due in the next
          // refinement, not in this scan.
          set |= std::uint64_t(1) << k;
        }
      }
      if (endOfBands_ > 0) {  // the run starts in this block
        correctRest(block, set, k);
        --endOfBands_;
      }
      return 1;
    });
  }

  j_decompress_ptr cinfo_;
  // Sized once in the constructor. Scan keeps pointers into it and dcFirst() derives indexes from
  // element addresses, so it must not be resized later.
  std::vector<Component> components_;
  Huffman dc_[NUM_HUFF_TBLS];
  Huffman ac_[NUM_HUFF_TBLS];
  bool usable_ = true;
  bool zeroing_ = false;
  unsigned restartInterval_ = 0;
  int endOfBands_ = 0;
  int lastDc_[MAX_COMPONENTS] = {};
  // Blocks in the picture, blocks gone over by the scans so far and data bytes counted: the
  // figures that startScan() weighs against each other.
  qint64 pictureBlocks_ = 0;
  qint64 workBlocks_ = 0;
  qint64 dataBytes_ = 0;
};

}  // namespace

// Takes only Huffman-coded progressive files of 8 bits; blocks needs an entry for each component.
// False covers refusal, bad data and lack of memory alike, and the blocks may then be partly
// written.
bool decodeScans(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size,
                 const ScanBlocks* blocks) {
  if (!cinfo->progressive_mode || cinfo->arith_code || cinfo->data_precision != 8 ||
      cinfo->num_components > MAX_COMPONENTS)
    return false;
  try {
    auto decoder = std::make_unique<Decoder>(cinfo, blocks);
    return decoder->run(data, size);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pelorin::codec::detail
