// SPDX-License-Identifier: MIT
#pragma once
// Memory for large pictures and their work buffers. A block of kHugePageBytes or more starts on a
// huge-page boundary and is a whole number of huge pages long. A fresh block of three huge pages or
// more asks the kernel for transparent huge pages where they pay: one fault then maps 2 MB instead of
// 4 KB, and freeing it gives back a few dozen pages instead of tens of thousands, but a huge page
// that the system has to make anew (on a virtual machine, memory that the host took back while it
// lay free) costs several times the small pages it stands for. So in a block of up to 128 MB its
// first huge page and a slice of small pages are faulted in and timed as it is made: small pages
// are kept where they were the cheaper a byte, else the rest is faulted in at once on the pool as
// huge pages until a few come dear, and what is left after those stays on small pages. A larger
// block keeps huge pages, which a run of large pictures hands on ready from one to the next. Where
// the system offers no huge pages the block is simply a normal one. Smaller blocks are plain malloc.
#include <chrono>
#include <cstddef>

namespace pelorin {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// At least `bytes` (aligned for any scalar type, and to kHugePageBytes from that size on), or nullptr
// when there is no memory or bytes is 0. The contents are undefined, as malloc's are.
void* allocateBig(std::size_t bytes);

// Gives back a block from allocateBig; `bytes` is the size it was asked for. nullptr is ignored.
void freeBig(void* block, std::size_t bytes);

// From now on up to `bytes` of freed huge-page blocks are kept and handed out again to requests that
// round up to the same size, so that a run of pictures of one size faults its memory in once.
// 0 (the start) keeps nothing and gives back what was kept. Safe from any thread.
void keepFreedBigBlocks(std::size_t bytes);

// How much is kept now, for tests and measurements.
std::size_t keptBigBytes();

// The choice above: whether a huge page that took firstHugePage to fault in costs less a byte than
// smallPagesBytes of small pages that took smallPages.
bool hugePagesPay(std::chrono::nanoseconds firstHugePage, std::chrono::nanoseconds smallPages,
                  std::size_t smallPagesBytes);

// Hands the pages of freed small blocks back to the kernel (glibc keeps them per thread, up to the
// trim threshold), so that a phase of work whose buffers are gone does not add them to the peak of
// the next one. Costs a walk of the allocator's free lists; call it between long phases only.
void giveBackFreedMemory();

}  // namespace pelorin
