// SPDX-License-Identifier: MIT
#pragma once
// The one pool of worker threads that decoding, the passes and encoding share. Started once, on first
// use, with one thread fewer than the job has cores: the calling thread always works too, so the
// working threads never outnumber the cores, however many callers ask at once.
#include <cstddef>
#include <functional>

namespace pelorin {

// The cores the job may use, at least 1: those of its CPU affinity, fewer when the cgroup's CPU
// quota allows fewer (see JobLimits.h). Read once.
int coreCount();

// The thread count that `threads` asks for: 0 or less means every core; never more than the cores,
// nor than the limit below.
int threadBudget(int threads);

// Caps every later call's thread count at `threads` (0 or less: no cap beyond the cores), for a
// host program that shares the machine with work of its own. Safe from any thread.
void setThreadLimit(int threads);
// The cap in force: the cores, or fewer after setThreadLimit.
int threadLimit();

// Calls work(i) once for every i in 0..count-1 on up to `threads` threads (threadBudget's rule), the
// caller's among them, and returns when every call has returned. Calls may run in any order and at
// once. Safe to call from inside work (nested calls share the same pool and cannot deadlock: a
// caller never waits for a call that no thread has started). work must not throw.
void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work);

// Runs task once on one of the pool's threads and returns at once, for a long job that a window
// must not wait for; where the pool has no thread (a single core), on a thread of its own. Work
// that the task hands to parallelFor shares the pool as any caller's does. task must not throw.
void runInBackground(std::function<void()> task);

}  // namespace pelorin
