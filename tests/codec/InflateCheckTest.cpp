// SPDX-License-Identifier: MIT
// The zlib-rule walk of a deflate stream against zlib itself, on good streams of every kind and
// on many damaged ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/InflateCheck.h"
#include "support/PngBytes.h"

namespace pelorin::codec::detail {
namespace {

// Makes raw deflate streams with zlib and checks the project's own inflater against them. One test
// asks zlibWouldInflate for a verdict on whole streams, first intact and then damaged, and
// compares it with the verdict of zlib's inflate. The other runs inflateByZlibRules with a source
// and a sink callback and compares the output bytes, the input consumed and the size of the
// pieces. Both generators have fixed seeds, so a failure can be repeated.
QByteArray rawDeflate(const QByteArray& data, int level, int strategy) {
  return test::deflateWith(data, level, -15, strategy);
}

// zlib's verdict: the stream ends without an error after exactly outSize bytes.
bool zlibInflates(const QByteArray& stream, std::size_t outSize, std::size_t* consumed) {
  z_stream z{};
  inflateInit2(&z, -15);
  // One byte more than expected, so a stream that yields too much shows up as total_out != outSize
  // instead of just stopping at a full buffer.
  std::vector<Bytef> out(outSize + 1);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // All input and all room are given at once, so a single call decides. A cut stream ends in
  // something other than Z_STREAM_END and counts as refused.
  const int result = inflate(&z, Z_FINISH);
  *consumed = std::size_t(z.total_in);
  const bool ok = result == Z_STREAM_END && z.total_out == outSize;
  inflateEnd(&z);
  return ok;
}

// One step in four repeats the last three bytes up to 89 times, which gives deflate long matches;
// the other steps add one random byte below the alphabet's size. The last step may overshoot, so
// the result is trimmed to exactly size bytes.
QByteArray sample(QRandomGenerator& rng, int size, int alphabet) {
  QByteArray data;
  while (data.size() < size) {
    if (rng.bounded(4) == 0 && data.size() > 3)
      data += data.mid(data.size() - 3, 3).repeated(int(rng.bounded(90)));
    else
      data += char(rng.bounded(alphabet));
  }
  return data.left(size);
}

TEST(InflateCheck, AgreesWithZlibOnGoodAndDamagedStreams) {
  QRandomGenerator rng(5);
  int accepted = 0;
  int refused = 0;
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED})
    for (int level : {0, 1, 6, 9})
      for (int alphabet : {2, 20, 256}) {
        // 1 to 90000 bytes, so the data is never empty.
        const QByteArray data = sample(rng, 1 + int(rng.bounded(90000)), alphabet);
        const QByteArray stream = rawDeflate(data, level, strategy);
        std::size_t consumed = 0;
        ASSERT_TRUE(zlibWouldInflate(reinterpret_cast<const std::uint8_t*>(stream.constData()),
                                     std::size_t(stream.size()), std::size_t(data.size()), &consumed));
        EXPECT_EQ(consumed, std::size_t(stream.size()));
        // 5 strategies, 4 levels and 3 alphabets make 60 streams, so 2400 damaged ones are judged.
        for (int damage = 0; damage < 40; ++damage) {
          QByteArray spoilt = stream;
          // Keeps the flip within the first 600 bytes, where the first block's header and any code
          // tables lie.
          const qsizetype at = qsizetype(rng.bounded(quint32(std::min<qsizetype>(stream.size(), 600))));
          // Exactly one bit is flipped, so the stream really differs from the good one.
          spoilt[at] = char(spoilt[at] ^ (1 << rng.bounded(8)));
          // About one stream in three also loses its tail, from 0 bytes up to all but one.
          if (rng.bounded(3) == 0) spoilt.chop(qsizetype(rng.bounded(quint32(spoilt.size()))));
          std::size_t zlibConsumed = 0;
          std::size_t ourConsumed = 0;
          const bool zlibSays = zlibInflates(spoilt, std::size_t(data.size()), &zlibConsumed);
          const bool weSay =
              zlibWouldInflate(reinterpret_cast<const std::uint8_t*>(spoilt.constData()),
                               std::size_t(spoilt.size()), std::size_t(data.size()), &ourConsumed);
          // Damage does not have to mean refusal: raw deflate has no checksum, so a flipped bit in
          // stored data only changes an output byte. What counts is that both sides agree.
          ASSERT_EQ(weSay, zlibSays) << "strategy " << strategy << " level " << level << " byte " << at;
          if (weSay) {
            EXPECT_EQ(ourConsumed, zlibConsumed);
          }
          (weSay ? accepted : refused)++;
        }
      }
  // Both verdicts were met often enough to mean something.
  EXPECT_GT(accepted, 50);
  EXPECT_GT(refused, 500);
}

// The output in pieces of every size, the input in dribs: the bytes are zlib's, in order, and a
// sink that stops refuses the stream.
TEST(InflateCheck, HandsOnTheOutputInPiecesAsZlibMakesIt) {
  QRandomGenerator rng(11);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE})
    for (int level : {0, 1, 9}) {
      // Long enough to slide the window more than once, with matches of every distance.
      const QByteArray data = sample(rng, 150000, 20) + QByteArray(70000, 'x') + sample(rng, 20000, 256);
      const QByteArray stream = rawDeflate(data, level, strategy);
      for (std::size_t piece : {std::size_t(1), std::size_t(777), std::size_t(40000), kInflatePieceBytes}) {
        std::size_t at = 0;
        const InflateSource dribs = [&](std::uint8_t* buffer, std::size_t size) {
          // The reads grow and wrap: at 0 at most 1 byte is given, at 1 at most 2, at 3 at most 4,
          // up to 5000. Once the stream is used up, n is 0, which tells the inflater that the
          // input has ended.
          const std::size_t n = std::min({size, std::size_t(stream.size()) - at, std::size_t(1 + at % 5000)});
          std::memcpy(buffer, stream.constData() + at, n);
          at += n;
          return n;
        };
        QByteArray out;
        std::size_t largest = 0;
        const InflateSink collect = [&](const std::uint8_t* bytes, std::size_t size) {
          out.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
          largest = std::max(largest, size);
          return true;
        };
        std::size_t consumed = 0;
        ASSERT_TRUE(inflateByZlibRules(dribs, std::size_t(data.size()), collect, &consumed, piece))
            << "strategy " << strategy << " level " << level << " piece " << piece;
        EXPECT_EQ(consumed, std::size_t(stream.size()));
        EXPECT_TRUE(out == data) << "strategy " << strategy << " level " << level << " piece " << piece;
        // The sink may get more than piece bytes at a time, but by no more than a 32768 byte
        // window, one longest match of 258 and 8 bytes.
        EXPECT_LE(largest, 32768 + piece + 258 + 8);
      }
      std::size_t at = 0;
      const InflateSource whole = [&](std::uint8_t* buffer, std::size_t size) {
        const std::size_t n = std::min(size, std::size_t(stream.size()) - at);
        std::memcpy(buffer, stream.constData() + at, n);
        at += n;
        return n;
      };
      int calls = 0;
      // Accepts the first piece and refuses the second. The count of exactly 2 below shows that
      // the sink is not called again after it has said stop.
      const InflateSink stopAtSecond = [&](const std::uint8_t*, std::size_t) { return ++calls < 2; };
      std::size_t consumed = 0;
      EXPECT_FALSE(inflateByZlibRules(whole, std::size_t(data.size()), stopAtSecond, &consumed, 1000));
      EXPECT_EQ(calls, 2);
    }
}

}  // namespace
}  // namespace pelorin::codec::detail
