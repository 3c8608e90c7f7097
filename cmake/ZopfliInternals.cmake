# SPDX-License-Identifier: MIT
# The smallest PNG choice writes zopfli's blocks itself, on zopfli's internal headers (lz77.h,
# squeeze.h, blocksplitter.h, deflate.h, tree.h, symbols.h): functions and structure fields that
# zopfli does not promise to keep. Every one of them is checked here with the type our code calls it
# with, so that a zopfli that changed them stops the configure step with this message rather than
# the build with a stranger one, or the program with wrong output. Known to work: zopfli 1.0.3
# (Debian 12's libzopfli-dev).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES "${ZOPFLI_INCLUDE_DIR}")
set(CMAKE_REQUIRED_LIBRARIES "${ZOPFLI_LIBRARY}")
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
extern "C" {
#include <zopfli/blocksplitter.h>
#include <zopfli/deflate.h>
#include <zopfli/lz77.h>
#include <zopfli/squeeze.h>
#include <zopfli/symbols.h>
#include <zopfli/tree.h>
#include <zopfli/zopfli.h>
}
#include <cstddef>
using std::size_t;
static_assert(ZOPFLI_NUM_LL == 288 && ZOPFLI_NUM_D == 32);
template <typename F> void* keep(F* f) { return reinterpret_cast<void*>(f); }
int main() {
  void (*initOptions)(ZopfliOptions*) = ZopfliInitOptions;
  void (*deflatePart)(const ZopfliOptions*, int, int, const unsigned char*, size_t, size_t, unsigned char*,
                      unsigned char**, size_t*) = ZopfliDeflatePart;
  void (*initStore)(const unsigned char*, ZopfliLZ77Store*) = ZopfliInitLZ77Store;
  void (*cleanStore)(ZopfliLZ77Store*) = ZopfliCleanLZ77Store;
  void (*appendStore)(const ZopfliLZ77Store*, ZopfliLZ77Store*) = ZopfliAppendLZ77Store;
  size_t (*byteRange)(const ZopfliLZ77Store*, size_t, size_t) = ZopfliLZ77GetByteRange;
  void (*histogram)(const ZopfliLZ77Store*, size_t, size_t, size_t*, size_t*) = ZopfliLZ77GetHistogram;
  void (*initBlock)(const ZopfliOptions*, size_t, size_t, int, ZopfliBlockState*) = ZopfliInitBlockState;
  void (*cleanBlock)(ZopfliBlockState*) = ZopfliCleanBlockState;
  void (*optimal)(ZopfliBlockState*, const unsigned char*, size_t, size_t, int, ZopfliLZ77Store*) =
      ZopfliLZ77Optimal;
  void (*optimalFixed)(ZopfliBlockState*, const unsigned char*, size_t, size_t, ZopfliLZ77Store*) =
      ZopfliLZ77OptimalFixed;
  void (*split)(const ZopfliOptions*, const unsigned char*, size_t, size_t, size_t, size_t**, size_t*) =
      ZopfliBlockSplit;
  void (*splitLZ77)(const ZopfliOptions*, const ZopfliLZ77Store*, size_t, size_t**, size_t*) =
      ZopfliBlockSplitLZ77;
  double (*blockSize)(const ZopfliLZ77Store*, size_t, size_t, int) = ZopfliCalculateBlockSize;
  double (*blockSizeAuto)(const ZopfliLZ77Store*, size_t, size_t) = ZopfliCalculateBlockSizeAutoType;
  void (*bitLengths)(const size_t*, size_t, int, unsigned*) = ZopfliCalculateBitLengths;
  void (*toSymbols)(const unsigned*, size_t, unsigned, unsigned*) = ZopfliLengthsToSymbols;
  int (*symbols[])(int) = {ZopfliGetLengthSymbol, ZopfliGetDistSymbol, ZopfliGetLengthSymbolExtraBits,
                           ZopfliGetDistSymbolExtraBits, ZopfliGetLengthExtraBits, ZopfliGetLengthExtraBitsValue,
                           ZopfliGetDistExtraBits, ZopfliGetDistExtraBitsValue};
  ZopfliLZ77Store store;
  unsigned short* litlens = store.litlens;
  unsigned short* dists = store.dists;
  size_t* pos = store.pos;
  const unsigned char* data = store.data;
  size_t size = store.size;
  ZopfliOptions options;
  int iterations = options.numiterations;
  int maxBlocks = options.blocksplittingmax;
  void* all[] = {keep(initOptions), keep(deflatePart), keep(initStore), keep(cleanStore), keep(appendStore),
                 keep(byteRange), keep(histogram), keep(initBlock), keep(cleanBlock), keep(optimal),
                 keep(optimalFixed), keep(split), keep(splitLZ77), keep(blockSize), keep(blockSizeAuto),
                 keep(bitLengths), keep(toSymbols), keep(symbols[0]), litlens, dists, pos,
                 const_cast<unsigned char*>(data), &size, &iterations, &maxBlocks};
  return all[0] == nullptr;
}
]] PELORIN_ZOPFLI_INTERNALS)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_QUIET)
if(NOT PELORIN_ZOPFLI_INTERNALS)
  message(FATAL_ERROR "This zopfli (${ZOPFLI_LIBRARY}) lacks internal functions or structure fields that "
    "src/codec/ZopfliStream.cpp calls, with the types it calls them with (see cmake/ZopfliInternals.cmake; "
    "known to work: zopfli 1.0.3). Adapt ZopfliStream.cpp to it, or build against one of those.")
endif()
