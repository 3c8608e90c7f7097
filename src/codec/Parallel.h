#pragma once
// Runs work items on all cores.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace pelorin::codec::detail {

// Calls work(i) once for every i in 0..count-1, on up to one thread per core; returns when all
// are done. work must not throw.
template <typename Work>
void parallelFor(std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  const std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer threads: the calling thread still does the rest
    }
  }
  worker();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace pelorin::codec::detail
