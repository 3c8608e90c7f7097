// SPDX-License-Identifier: MIT
#include "codec/InflateCheck.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pelorin::codec::detail {

namespace {

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits least significant first, as deflate packs them; past the end it reads zeros and counts
// them, so a stream that needs them is found out when it is done with.
class BitReader {
 public:
  BitReader(const std::uint8_t* in, std::size_t size) : in_(in), size_(size) {}
  std::uint32_t peek(int n) {
    fill();
    return std::uint32_t(buffer_ & ((std::uint64_t(1) << n) - 1));
  }
  void drop(int n) {
    buffer_ >>= n;
    count_ -= n;
    used_ += std::uint64_t(n);
  }
  std::uint32_t take(int n) {
    const std::uint32_t v = peek(n);
    drop(n);
    return v;
  }
  void toByte() { drop(int((8 - used_ % 8) % 8)); }
  // Whole bytes, right after toByte().
  void skipBytes(std::size_t n) {
    for (; n > 0 && count_ >= 8; --n) drop(8);
    if (n == 0) return;
    buffer_ = 0;  // what lay above the buffered bits belongs to the skipped bytes
    next_ += n;
    used_ += std::uint64_t(n) * 8;
  }
  bool overran() const { return used_ > std::uint64_t(size_) * 8; }
  std::uint64_t bitsUsed() const { return used_; }

 private:
  void fill() {
    if (count_ > 56) return;
    if (next_ + 8 <= size_) {
      std::uint64_t word;
      std::memcpy(&word, in_ + next_, 8);
      buffer_ |= qFromLittleEndian(word) << count_;
      next_ += std::size_t((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      if (next_ < size_) buffer_ |= std::uint64_t(in_[next_]) << count_;
      ++next_;
      count_ += 8;
    }
  }
  const std::uint8_t* in_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
  std::uint64_t used_ = 0;
};

// A canonical Huffman code as zlib accepts it, decoded through one table of 2^longest entries.
class Code {
 public:
  enum Kind { kLengths, kLiterals, kDistances };
  // False for lengths zlib refuses: an over-subscribed code, or an incomplete one other than a
  // single code of one bit (and for the code-length code, any incomplete one).
  bool build(const std::uint8_t* lengths, int symbols, Kind kind) {
    std::array<int, 16> count{};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    longest_ = 0;
    for (int len = 15; len >= 1; --len)
      if (count[len] != 0) {
        longest_ = len;
        break;
      }
    if (longest_ == 0) {
      // No symbol at all: zlib takes it, and fails on the first symbol read (the code-length
      // code then can never give the end-of-block symbol a length).
      return kind != kLengths;
    }
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
      left = left * 2 - count[len];
      if (left < 0) return false;
    }
    if (left > 0 && (kind == kLengths || longest_ != 1)) return false;
    // Short code words straight from a table; longer ones walk the canonical code.
    primary_ = std::min(longest_, kPrimaryBits);
    table_.assign(std::size_t(1) << primary_, kInvalid);
    count_ = count;
    count_[0] = 0;
    sorted_.clear();
    std::array<int, 16> next{};
    for (int len = 1, code = 0; len <= 15; ++len) {
      code = (code + count_[len - 1]) << 1;
      next[len] = code;
    }
    for (int len = 1; len <= 15; ++len)
      for (int s = 0; s < symbols; ++s)
        if (lengths[s] == len) sorted_.push_back(std::uint16_t(s));
    for (int s = 0; s < symbols; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      const int code = next[len]++;
      int reversed = 0;
      for (int i = 0; i < len; ++i) reversed |= ((code >> i) & 1) << (len - 1 - i);
      if (len > primary_) {
        table_[std::size_t(reversed) & (table_.size() - 1)] = kLong;
        continue;
      }
      for (std::size_t i = std::size_t(reversed); i < table_.size(); i += std::size_t(1) << len)
        table_[i] = std::uint32_t(s) << 4 | std::uint32_t(len);
    }
    return true;
  }
  // The next symbol, or -1 where no code word is (an empty code, the unused half of a one-bit one).
  int decode(BitReader& bits) const {
    if (longest_ == 0) return -1;
    const std::uint32_t entry = table_[bits.peek(primary_)];
    if (entry == kInvalid) return -1;
    if (entry != kLong) {
      bits.drop(int(entry & 15));
      return int(entry >> 4);
    }
    const std::uint32_t word = bits.peek(longest_);
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= longest_; ++len) {
      code |= int(word >> (len - 1) & 1);
      const int count = count_[len];
      if (code - first < count) {
        bits.drop(len);
        return sorted_[std::size_t(index + code - first)];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  static constexpr int kPrimaryBits = 12;
  static constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;
  static constexpr std::uint32_t kLong = 0xFFFFFFFEu;
  std::vector<std::uint32_t> table_;
  std::array<int, 16> count_{};
  std::vector<std::uint16_t> sorted_;
  int longest_ = 0;
  int primary_ = 0;
};

bool readDynamicCodes(BitReader& bits, Code* literals, Code* distances) {
  const int nlen = 257 + int(bits.take(5));
  const int ndist = 1 + int(bits.take(5));
  const int ncode = 4 + int(bits.take(4));
  if (nlen > 286 || ndist > 30) return false;
  static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> codeLengths{};
  for (int i = 0; i < ncode; ++i)
    codeLengths[std::size_t(kOrder[std::size_t(i)])] = std::uint8_t(bits.take(3));
  Code lengthCode;
  if (!lengthCode.build(codeLengths.data(), 19, Code::kLengths)) return false;
  std::array<std::uint8_t, 286 + 30> lengths{};
  int have = 0;
  while (have < nlen + ndist) {
    const int symbol = lengthCode.decode(bits);
    if (symbol < 0 || bits.overran()) return false;
    if (symbol < 16) {
      lengths[std::size_t(have++)] = std::uint8_t(symbol);
      continue;
    }
    int value = 0;
    int copies = 0;
    if (symbol == 16) {
      if (have == 0) return false;
      value = lengths[std::size_t(have - 1)];
      copies = 3 + int(bits.take(2));
    } else if (symbol == 17) {
      copies = 3 + int(bits.take(3));
    } else {
      copies = 11 + int(bits.take(7));
    }
    if (have + copies > nlen + ndist) return false;
    while (copies-- > 0) lengths[std::size_t(have++)] = std::uint8_t(value);
  }
  if (lengths[256] == 0) return false;
  return literals->build(lengths.data(), nlen, Code::kLiterals) &&
         distances->build(lengths.data() + nlen, ndist, Code::kDistances);
}

void fixedCodes(Code* literals, Code* distances) {
  std::array<std::uint8_t, 288> lengths{};
  for (int s = 0; s < 288; ++s) lengths[std::size_t(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  literals->build(lengths.data(), 288, Code::kLiterals);
  std::array<std::uint8_t, 32> distanceLengths;
  distanceLengths.fill(5);
  distances->build(distanceLengths.data(), 32, Code::kDistances);
}

bool readCodedBlock(BitReader& bits, const Code& literals, const Code& distances, std::size_t outSize,
                    std::size_t* out) {
  for (;;) {
    const int symbol = literals.decode(bits);
    if (symbol < 0 || bits.overran()) return false;
    if (symbol < 256) {
      if (++*out > outSize) return false;
      continue;
    }
    if (symbol == 256) return true;
    if (symbol > 285) return false;  // reserved in the fixed code
    const std::size_t l = std::size_t(symbol - 257);
    const std::size_t length = kLengthBase[l] + bits.take(kLengthExtra[l]);
    const int d = distances.decode(bits);
    if (d < 0 || d > 29) return false;  // 30 and 31 are reserved in the fixed code
    const std::size_t distance = kDistanceBase[std::size_t(d)] + bits.take(kDistanceExtra[std::size_t(d)]);
    if (bits.overran() || distance > *out) return false;
    *out += length;
    if (*out > outSize) return false;
  }
}

}  // namespace

bool zlibWouldInflate(const std::uint8_t* in, std::size_t inSize, std::size_t outSize,
                      std::size_t* consumed) {
  BitReader bits(in, inSize);
  std::size_t out = 0;
  Code literals;
  Code distances;
  bool last = false;
  while (!last) {
    last = bits.take(1) != 0;
    const int type = int(bits.take(2));
    if (bits.overran()) return false;
    if (type == 0) {
      bits.toByte();
      const std::uint32_t length = bits.take(16);
      const std::uint32_t complement = bits.take(16);
      if (bits.overran() || length != (~complement & 0xFFFFu)) return false;
      const std::uint64_t end = bits.bitsUsed() + std::uint64_t(length) * 8;
      if (end > std::uint64_t(inSize) * 8) return false;
      bits.skipBytes(length);
      out += length;
      if (out > outSize) return false;
      continue;
    }
    if (type == 3) return false;
    if (type == 1)
      fixedCodes(&literals, &distances);
    else if (!readDynamicCodes(bits, &literals, &distances))
      return false;
    if (!readCodedBlock(bits, literals, distances, outSize, &out)) return false;
  }
  bits.toByte();
  if (bits.overran() || out != outSize) return false;
  *consumed = std::size_t(bits.bitsUsed() / 8);
  return true;
}

}  // namespace pelorin::codec::detail
