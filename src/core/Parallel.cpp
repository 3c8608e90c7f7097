// SPDX-License-Identifier: MIT
#include "core/Parallel.h"

#include "core/JobLimits.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pelorin {
namespace {

long processId() {
#ifdef _WIN32
  return long(_getpid());
#else
  return long(getpid());
#endif
}

// One parallelFor call. Helpers that reach it after the caller has finished its share find
// nothing left and never touch `work`, which lives on the caller's stack.
struct Job {
  const std::function<void(std::size_t)>* work = nullptr;
  std::function<void(std::size_t)> owned;  // the work of a job that nobody waits for
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable idle;
  int active = 0;
  bool closed = false;

  void runShare() {
    for (std::size_t i = next++; i < count; i = next++) (*work)(i);
  }
  void helpOut() {
    {
      std::lock_guard lock(mutex);
      // Checking closed and raising active under one lock leaves two cases: the helper is counted
      // before finish closes the job and is waited for, or it leaves without touching work.
      if (closed) return;
      ++active;
    }
    runShare();
    std::lock_guard lock(mutex);
    if (--active == 0) idle.notify_all();
  }
  // Called after the caller's own runShare, so every index has been handed out by then and only
  // those still running in helpers are waited for.
  void finish() {
    std::unique_lock lock(mutex);
    closed = true;
    idle.wait(lock, [&] { return active == 0; });
  }
};

class Pool {
 public:
  static Pool& instance() {
    // A child forked from this process (Python's multiprocessing) has the pool's memory but none
    // of its threads, and condition variables that the parent's waiting threads left mid-use, on
    // which a notify or a destructor can wait for ever: the child makes a pool of its own and
    // never destroys the copy.
    struct Owned {
      Pool* pool = new Pool;
      long process = processId();
      ~Owned() {
        if (processId() == process) delete pool;
      }
    };
    static Owned first;
    if (processId() == first.process) return *first.pool;
    static std::mutex forkedMutex;
    static Owned* forked = nullptr;
    std::lock_guard lock(forkedMutex);
    if (!forked || forked->process != processId()) forked = new Owned;
    return *forked->pool;
  }

  bool hasThreads() const { return !threads_.empty(); }

  void post(const std::shared_ptr<Job>& job, int helpers) {
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < helpers; ++i) queue_.push_back(job);
    }
    if (helpers == 1)
      wake_.notify_one();
    else
      wake_.notify_all();
  }

 private:
  Pool() {
    // The calling thread is the remaining one; on a single core no worker is started.
    const int workers = coreCount() - 1;
    for (int i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { loop(); });
      } catch (const std::system_error&) {
        break;  // fewer workers: callers still do all the work themselves
      }
    }
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void loop() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Tested before the queue, so jobs still queued at shutdown are dropped. Their callers run
        // any index that no helper takes.
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the pool's lock released, so work may itself call parallelFor and post more
      // jobs.
      job->helpOut();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace

int coreCount() {
  static const int cores = jobCores(affinityCores(), cgroupCpuLimit(QString()));
  return cores;
}

namespace {
std::atomic<int> limitAsked{0};
}  // namespace

void setThreadLimit(int threads) { limitAsked.store(std::max(threads, 0), std::memory_order_relaxed); }

int threadLimit() {
  const int asked = limitAsked.load(std::memory_order_relaxed);
  return asked > 0 ? std::min(asked, coreCount()) : coreCount();
}

int threadBudget(int threads) { return threads <= 0 ? threadLimit() : std::min(threads, threadLimit()); }

void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  // One less for the caller: 3 items on 8 cores ask for 2 helpers, and a single item runs inline
  // without starting the pool.
  const std::size_t helpers = std::min<std::size_t>(count, std::size_t(threadBudget(threads))) - 1;
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  // Shared ownership, because a queued entry may be picked up after this call has returned.
  auto job = std::make_shared<Job>();
  job->work = &work;
  job->count = count;
  Pool::instance().post(job, int(helpers));
  job->runShare();
  job->finish();
}

void runInBackground(std::function<void()> task) {
  Pool& pool = Pool::instance();
  if (!pool.hasThreads()) {
    std::thread(std::move(task)).detach();
    return;
  }
  auto job = std::make_shared<Job>();
  job->owned = [task = std::move(task)](std::size_t) { task(); };
  job->work = &job->owned;
  job->count = 1;
  pool.post(job, 1);
}

}  // namespace pelorin
