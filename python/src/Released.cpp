// SPDX-License-Identifier: MIT
#include "Released.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace py = pybind11;

namespace pelorin::python {

namespace {

long processId() {
#ifdef _WIN32
  return long(_getpid());
#else
  return long(getpid());
#endif
}

// One thread for the main thread's calls: only the main thread sees signals, and it hands over one
// call at a time, so one thread serves it. Never destroyed: it may still run abandoned work while the
// interpreter shuts down, and it ends with the process.
class Helper {
 public:
  // Only the main thread asks, holding the GIL. A child forked from a process that had a helper
  // inherits the object but not its thread (multiprocessing's fork), and makes one of its own.
  static Helper& instance() {
    static Helper* helper = nullptr;
    static long owner = 0;
    if (!helper || owner != processId()) {
      helper = new Helper;
      owner = processId();
    }
    return *helper;
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  void waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  }

 private:
  Helper() : thread_([this] { loop(); }) { thread_.detach(); }

  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
      }
      job();
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
      }
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  std::thread thread_;
};

unsigned long mainThread = 0;

bool onMainThread() { return mainThread != 0 && PyThread_get_thread_ident() == mainThread; }

}  // namespace

void runReleased(const std::function<void(CallState&)>& work) {
  auto state = std::make_shared<CallState>();
  if (!onMainThread()) {
    py::gil_scoped_release released;
    work(*state);
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
  };
  auto done = std::make_shared<Done>();
  // The work is copied: after an interrupt it may run on after this call has returned.
  Helper::instance().post([state, done, work] {
    work(*state);
    state->inputsDone = true;
    {
      std::lock_guard lock(done->mutex);
      done->finished = true;
    }
    done->changed.notify_all();
  });
  bool interrupted = false;
  {
    py::gil_scoped_release released;
    std::unique_lock lock(done->mutex);
    while (!done->changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done->finished; })) {
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        interrupted = PyErr_CheckSignals() != 0;
      }
      lock.lock();
      if (interrupted) break;
    }
    if (interrupted) {
      state->stop = true;
      lock.unlock();
      while (!state->inputsDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (interrupted) throw py::error_already_set();
}

void noteMainThread() {
  mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
}

void waitForAbandonedWork() {
  py::gil_scoped_release released;
  Helper::instance().waitIdle();
}

}  // namespace pelorin::python
