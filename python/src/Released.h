// SPDX-License-Identifier: MIT
#pragma once
// Long calls of the module run without the GIL. From the main thread, where Ctrl+C lands, the work
// goes to one helper thread while the main thread takes Python's signals every 20 ms; a signal whose
// handler raises (KeyboardInterrupt) asks the work to stop and is raised at once.

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>
#include <memory>

namespace pelorin::python {

// What the work and its caller share; the work may outlive the call after an interrupt.
struct CallState {
  std::atomic<bool> stop{false};
  // Set by the work once it no longer reads the caller's arguments (arrays, buffers), so that an
  // interrupted call may return while the work still finishes on its own data.
  std::atomic<bool> inputsDone{false};
};

// Runs work(state) with the GIL released and returns when it has finished. Raises the Python error
// of a signal handler (after setting state.stop and waiting for inputsDone); work must then return
// soon or only touch its own data. Work must not throw and must not touch Python objects.
void runReleased(const std::function<void(CallState&)>& work);

// Takes note of which thread is Python's main thread; with the GIL, once, when the module loads.
void noteMainThread();

// Waits until work handed to the helper thread after an interrupt is done: registered with atexit,
// so that the process does not tear down what such work still uses.
void waitForAbandonedWork();

}  // namespace pelorin::python
