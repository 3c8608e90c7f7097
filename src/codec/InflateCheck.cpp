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

// Bits least significant first, as deflate packs them, pulled from the source as they are
// needed; past the end it reads zeros and counts them, so a stream that needs them is found out
// when it is done with.
class BitReader {
 public:
  explicit BitReader(const InflateSource& source) : source_(source), in_(kInputBytes) {}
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
  // Whole bytes, right after toByte(); false when the stream ends first.
  bool copyBytes(std::uint8_t* out, std::size_t n) {
    for (; n > 0 && count_ >= 8; --n, ++out) {
      *out = std::uint8_t(buffer_);
      drop(8);
    }
    if (n == 0) return true;
    buffer_ = 0;  // what lay above the buffered bits is read again from the input
    while (n > 0) {
      if (next_ >= size_ && !refill()) return false;
      const std::size_t m = std::min(n, size_ - next_);
      std::memcpy(out, in_.data() + next_, m);
      next_ += m;
      used_ += std::uint64_t(m) * 8;
      out += m;
      n -= m;
    }
    return true;
  }
  bool overran() const { return used_ > pulled_ * 8; }
  std::uint64_t bitsUsed() const { return used_; }

 private:
  static constexpr std::size_t kInputBytes = 65536;

  // Keeps the bytes not yet taken and reads more behind them; false at the end of the source.
  bool refill() {
    if (ended_) return false;
    const std::size_t keep = next_ < size_ ? size_ - next_ : 0;
    std::memmove(in_.data(), in_.data() + next_, keep);
    size_ = keep;
    next_ = 0;
    const std::size_t size = size_;
    while (size_ < in_.size()) {
      const std::size_t got = source_(in_.data() + size_, in_.size() - size_);
      if (got == 0) {
        ended_ = true;
        break;
      }
      size_ += got;
      pulled_ += got;
    }
    return size_ > size;
  }

  void fill() {
    if (count_ > 56) return;
    if (next_ + 8 > size_) refill();
    if (next_ + 8 <= size_) {
      std::uint64_t word;
      std::memcpy(&word, in_.data() + next_, 8);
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
  const InflateSource& source_;
  std::vector<std::uint8_t> in_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
  std::uint64_t pulled_ = 0;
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
    std::array<int, 16> next{};
    for (int len = 1, code = 0; len <= 15; ++len) {
      code = (code + count_[len - 1]) << 1;
      next[len] = code;
    }
    // Symbols by length, then by value, in one pass.
    std::array<int, 16> slot{};
    for (int len = 1; len < 15; ++len) slot[len + 1] = slot[len] + count_[len];
    sorted_.resize(std::size_t(slot[15] + count_[15]));
    for (int s = 0; s < symbols; ++s)
      if (lengths[s] != 0) sorted_[std::size_t(slot[lengths[s]]++)] = std::uint16_t(s);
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

// The output, kept for the window distances reach back into and handed on in pieces.
class Output {
 public:
  Output(std::size_t outSize, const InflateSink& sink, std::size_t pieceBytes)
      : sink_(sink),
        outSize_(outSize),
        limit_(kWindow + std::max<std::size_t>(pieceBytes, 1)),
        buffer_(limit_ + kSlack) {}

  // Room for one more symbol's output (a match's and its over-copy); false when the sink stops.
  bool makeRoom() { return pos_ <= limit_ || flush(); }
  bool literal(int value) {
    if (++produced_ > outSize_) return false;
    buffer_[pos_++] = std::uint8_t(value);
    return true;
  }
  bool match(std::size_t distance, std::size_t length) {
    if (distance > produced_) return false;
    produced_ += length;
    if (produced_ > outSize_) return false;
    std::uint8_t* to = buffer_.data() + pos_;
    const std::uint8_t* from = to - distance;
    pos_ += length;
    if (distance >= 8) {
      // Whole words, each from bytes already written; the last may run past the match.
      for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else if (distance == 1) {
      std::memset(to, *from, length);
    } else {
      // The pattern doubles with each copy, source and destination never overlapping.
      for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(done + distance, length - done);
        std::memcpy(to + done, from, n);
        done += n;
      }
    }
    return true;
  }
  bool stored(BitReader& bits, std::size_t length) {
    produced_ += length;
    if (produced_ > outSize_) return false;
    while (length > 0) {
      if (!makeRoom()) return false;
      const std::size_t n = std::min(length, buffer_.size() - pos_);
      if (!bits.copyBytes(buffer_.data() + pos_, n)) return false;
      pos_ += n;
      length -= n;
    }
    return true;
  }
  std::size_t produced() const { return produced_; }
  // Hands on what is not handed on yet and keeps the window.
  bool flush() {
    if (pos_ > flushed_ && !sink_(buffer_.data() + flushed_, pos_ - flushed_)) return false;
    if (pos_ > kWindow) {
      std::memmove(buffer_.data(), buffer_.data() + pos_ - kWindow, kWindow);
      pos_ = kWindow;
    }
    flushed_ = pos_;
    return true;
  }

 private:
  static constexpr std::size_t kWindow = 32768;
  static constexpr std::size_t kSlack = 258 + 8;
  const InflateSink& sink_;
  std::size_t outSize_;
  std::size_t limit_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t flushed_ = 0;
  std::size_t produced_ = 0;
};

bool readCodedBlock(BitReader& bits, const Code& literals, const Code& distances, Output& out) {
  for (;;) {
    if (!out.makeRoom()) return false;
    const int symbol = literals.decode(bits);
    if (symbol < 0 || bits.overran()) return false;
    if (symbol < 256) {
      if (!out.literal(symbol)) return false;
      continue;
    }
    if (symbol == 256) return true;
    if (symbol > 285) return false;  // reserved in the fixed code
    const std::size_t l = std::size_t(symbol - 257);
    const std::size_t length = kLengthBase[l] + bits.take(kLengthExtra[l]);
    const int d = distances.decode(bits);
    if (d < 0 || d > 29) return false;  // 30 and 31 are reserved in the fixed code
    const std::size_t distance = kDistanceBase[std::size_t(d)] + bits.take(kDistanceExtra[std::size_t(d)]);
    if (bits.overran() || !out.match(distance, length)) return false;
  }
}

// The stream's last block, found on the way: the bit that marks it last and the bit after its end.
struct LastBlock {
  std::uint64_t finalBit = 0;
  std::uint64_t endBit = 0;
};

bool inflateStream(const InflateSource& source, std::size_t outSize, const InflateSink& sink,
                   std::size_t* consumed, std::size_t pieceBytes, LastBlock* lastBlock) {
  BitReader bits(source);
  Output out(outSize, sink, pieceBytes);
  Code literals;
  Code distances;
  // Built on the first fixed-code block only: a stream of many tiny blocks would otherwise
  // cost the building of both codes for each.
  Code fixedLiterals;
  Code fixedDistances;
  bool haveFixed = false;
  bool last = false;
  while (!last) {
    const std::uint64_t header = bits.bitsUsed();
    last = bits.take(1) != 0;
    if (lastBlock) lastBlock->finalBit = header;
    const int type = int(bits.take(2));
    if (bits.overran()) return false;
    if (type == 0) {
      bits.toByte();
      const std::uint32_t length = bits.take(16);
      const std::uint32_t complement = bits.take(16);
      if (bits.overran() || length != (~complement & 0xFFFFu)) return false;
      if (!out.stored(bits, length)) return false;
      continue;
    }
    if (type == 3) return false;
    if (type == 1) {
      if (!haveFixed) fixedCodes(&fixedLiterals, &fixedDistances);
      haveFixed = true;
      if (!readCodedBlock(bits, fixedLiterals, fixedDistances, out)) return false;
      continue;
    }
    if (!readDynamicCodes(bits, &literals, &distances) || !readCodedBlock(bits, literals, distances, out))
      return false;
  }
  if (lastBlock) lastBlock->endBit = bits.bitsUsed();
  bits.toByte();
  if (bits.overran() || out.produced() != outSize || !out.flush()) return false;
  *consumed = std::size_t(bits.bitsUsed() / 8);
  return true;
}

InflateSource memorySource(const std::uint8_t* in, std::size_t inSize, std::size_t& at) {
  return [in, inSize, &at](std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, inSize - at);
    if (n > 0) std::memcpy(buffer, in + at, n);
    at += n;
    return n;
  };
}

}  // namespace

bool inflateByZlibRules(const InflateSource& source, std::size_t outSize, const InflateSink& sink,
                        std::size_t* consumed, std::size_t pieceBytes) {
  return inflateStream(source, outSize, sink, consumed, pieceBytes, nullptr);
}

bool zlibWouldInflate(const std::uint8_t* in, std::size_t inSize, std::size_t outSize,
                      std::size_t* consumed) {
  std::size_t at = 0;
  return inflateByZlibRules(
      memorySource(in, inSize, at), outSize, [](const std::uint8_t*, std::size_t) { return true; }, consumed);
}

bool findLastBlock(const std::uint8_t* in, std::size_t inSize, std::size_t outSize, std::uint64_t* finalBit,
                   std::uint64_t* endBit) {
  std::size_t at = 0;
  std::size_t consumed = 0;
  LastBlock found;
  if (!inflateStream(
          memorySource(in, inSize, at), outSize, [](const std::uint8_t*, std::size_t) { return true; },
          &consumed, kInflatePieceBytes, &found))
    return false;
  *finalBit = found.finalBit;
  *endBit = found.endBit;
  return true;
}

}  // namespace pelorin::codec::detail
