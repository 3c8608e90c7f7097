// SPDX-License-Identifier: MIT
#include "core/BigBuffer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/Parallel.h"

namespace pelorin {

namespace {

// Serves large blocks from a shared cache of freed ones and small blocks from plain malloc. Sizes
// from kHugePageBytes up are rounded to whole huge pages, and allocateBig reuses a kept block only
// when its rounded size is equal. freeBig keeps a block if the limit allows, pushing out the
// oldest. One mutex guards the list, its total and the limit.
std::size_t roundedToHugePages(std::size_t bytes) {
  // With 2 MB pages, 3 MB becomes 4 MB and 4 MB stays 4 MB.
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

struct Kept {
  void* block;
  std::size_t bytes;  // rounded to huge pages
};

struct Cache {
  std::mutex mutex;
  std::vector<Kept> blocks;  // oldest first
  // The sum of bytes over blocks; whenever the mutex is free it is at most limit.
  std::size_t kept = 0;
  std::size_t limit = 0;
};

Cache& cache() {
  static Cache* const instance = new Cache;  // never destroyed: pool threads may free late
  return *instance;
}

#ifdef _WIN32
void* alignedBlock(std::size_t bytes) { return _aligned_malloc(bytes, kHugePageBytes); }
void freeAligned(void* block) { _aligned_free(block); }
#else
void* alignedBlock(std::size_t bytes) { return std::aligned_alloc(kHugePageBytes, bytes); }
void freeAligned(void* block) { std::free(block); }
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Small pages faulted in to set against the first huge page.
constexpr std::size_t kSmallPagesProbe = std::size_t(256) << 10;
// Blocks of up to this many huge pages (a 6000 x 4000 picture and more) are faulted in at once.
constexpr std::size_t kFaultedAtOnce = 64;

// Asks for huge pages on the rest of the block only where its first huge page faulted in for less
// a byte than a slice of small pages after it. The second huge page's room stays on small pages.
// The guest may have only a few huge pages ready and the rest to make anew, so the rest of a block
// of up to kFaultedAtOnce pages is faulted in at once on the pool, one huge page at a time in
// address order, until a few cost more than their small pages would; from there on the block stays
// on small pages.
void chooseHugePages(unsigned char* block, std::size_t rounded) {
  using Clock = std::chrono::steady_clock;
  // Advice only: where huge pages are off or used up the block still works with small pages.
  ::madvise(block + kHugePageBytes, rounded - kHugePageBytes, MADV_NOHUGEPAGE);
  ::madvise(block, kHugePageBytes, MADV_HUGEPAGE);
  volatile unsigned char* touch = block;
  const Clock::time_point start = Clock::now();
  touch[0] = 0;
  const Clock::time_point huge = Clock::now();
  for (std::size_t at = kHugePageBytes; at < kHugePageBytes + kSmallPagesProbe; at += 4096) touch[at] = 0;
  const Clock::time_point small = Clock::now();
  if (!hugePagesPay(huge - start, small - huge, kSmallPagesProbe)) return;
  const std::size_t pages = rounded / kHugePageBytes;
  ::madvise(block + 2 * kHugePageBytes, rounded - 2 * kHugePageBytes, MADV_HUGEPAGE);
  // Twice its small pages' cost, and four such pages, before the rest is left to small pages: on a
  // busy machine a thread may lose its core in the middle of a page that was ready.
  const auto dear = (small - huge) * std::int64_t(2 * kHugePageBytes / kSmallPagesProbe);
  constexpr int kDearPages = 4;
  std::atomic<std::size_t> next{2};
  std::atomic<int> dearPages{0};
  parallelFor(std::size_t(threadBudget(0)), 0, [&](std::size_t) {
    while (dearPages.load(std::memory_order_relaxed) < kDearPages) {
      const std::size_t page = next.fetch_add(1, std::memory_order_relaxed);
      if (page >= pages) return;
      const Clock::time_point before = Clock::now();
      touch[page * kHugePageBytes] = 0;
      if (Clock::now() - before > dear) dearPages.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Every page below next was claimed and touched; the ones after it fault in later, small.
  const std::size_t faulted = std::min(next.load(), pages);
  if (faulted < pages)
    ::madvise(block + faulted * kHugePageBytes, rounded - faulted * kHugePageBytes, MADV_NOHUGEPAGE);
}
#endif

void* freshHugeBlock(std::size_t rounded) {
  void* block = alignedBlock(rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A block of one huge page has nothing to measure against: small pages, which never cost much
  // more than a huge one. A block larger than kFaultedAtOnce pages keeps huge pages whatever they
  // cost: small pages freed on a busy machine come back as scattered pieces, so the next large
  // picture would find no huge page ready either, where huge pages hand themselves on.
  if (!block || rounded < 3 * kHugePageBytes) return block;
  if (rounded / kHugePageBytes > kFaultedAtOnce)
    ::madvise(block, rounded, MADV_HUGEPAGE);
  else
    chooseHugePages(static_cast<unsigned char*>(block), rounded);
#endif
  return block;
}

}  // namespace

bool hugePagesPay(std::chrono::nanoseconds firstHugePage, std::chrono::nanoseconds smallPages,
                  std::size_t smallPagesBytes) {
  if (smallPagesBytes == 0) return false;
  return double(firstHugePage.count()) / double(kHugePageBytes) <
         double(smallPages.count()) / double(smallPagesBytes);
}

void* allocateBig(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes < kHugePageBytes) return std::malloc(bytes);
  // Without this test the rounding up could wrap around and yield a block far too small.
  if (bytes > std::size_t(-1) - kHugePageBytes) return nullptr;
  const std::size_t rounded = roundedToHugePages(bytes);
  Cache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    // Searches from the newest block back, as the oldest stand first.
    for (auto it = c.blocks.end(); it != c.blocks.begin();) {
      --it;
      if (it->bytes != rounded) continue;
      void* block = it->block;
      c.kept -= it->bytes;
      c.blocks.erase(it);
      return block;
    }
  }
  return freshHugeBlock(rounded);
}

// bytes must be the size originally requested: it decides between free and freeAligned, and its
// rounded value is what a later request is matched against.
void freeBig(void* block, std::size_t bytes) {
  if (!block) return;
  if (bytes >= kHugePageBytes) {
    const std::size_t rounded = roundedToHugePages(bytes);
    Cache& c = cache();
    // Collected under the lock but freed after it, so other threads don't wait for the system
    // calls.
    std::vector<void*> dropped;
    {
      std::lock_guard lock(c.mutex);
      if (rounded <= c.limit) {
        // Room is made by giving back the oldest blocks.
        std::size_t drop = 0;
        // With a limit of 8 MB and blocks of 4 and 2 MB kept, a new 4 MB block drops the first: 2
        // + 4 fits. The loop ends at the latest when nothing is kept, since rounded alone is
        // within the limit.
        while (c.kept + rounded > c.limit) {
          dropped.push_back(c.blocks[drop].block);
          c.kept -= c.blocks[drop].bytes;
          ++drop;
        }
        c.blocks.erase(c.blocks.begin(), c.blocks.begin() + std::ptrdiff_t(drop));
        try {
          c.blocks.push_back({block, rounded});
          c.kept += rounded;
          block = nullptr;
        } catch (const std::bad_alloc&) {
          // Frees run in destructors: no room to note the block, so it goes back instead.
        }
      }
    }
    for (void* old : dropped) freeAligned(old);
    freeAligned(block);  // nullptr when kept
    return;
  }
  std::free(block);
}

void keepFreedBigBlocks(std::size_t bytes) {
  Cache& c = cache();
  std::vector<Kept> dropped;
  {
    std::lock_guard lock(c.mutex);
    c.limit = bytes;
    while (c.kept > c.limit) {
      dropped.push_back(c.blocks.front());
      c.kept -= c.blocks.front().bytes;
      c.blocks.erase(c.blocks.begin());
    }
  }
  for (const Kept& old : dropped) freeAligned(old.block);
}

std::size_t keptBigBytes() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.kept;
}

void giveBackFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace pelorin
