// SPDX-License-Identifier: MIT
#include "core/BigBuffer.h"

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
// Blocks from _aligned_malloc must go back through _aligned_free, so each platform defines the two
// functions as a pair.
void* alignedBlock(std::size_t bytes) { return _aligned_malloc(bytes, kHugePageBytes); }
void freeAligned(void* block) { _aligned_free(block); }
#else
void* alignedBlock(std::size_t bytes) { return std::aligned_alloc(kHugePageBytes, bytes); }
void freeAligned(void* block) { std::free(block); }
#endif

void* freshHugeBlock(std::size_t rounded) {
  void* block = alignedBlock(rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: where huge pages are off or used up the block still works with small pages.
  if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

}  // namespace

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
