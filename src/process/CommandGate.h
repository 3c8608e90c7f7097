// SPDX-License-Identifier: MIT
#pragma once
// Commands that arrive while a pass runs wait for it: they are queued in order and run when the
// pass has finished.

#include <deque>
#include <functional>
#include <memory>

namespace pelorin {

class CommandGate {
 public:
  CommandGate() = default;
  CommandGate(const CommandGate&) = delete;
  CommandGate& operator=(const CommandGate&) = delete;
  ~CommandGate() { *alive_ = false; }

  // Runs the command now when idle, otherwise after the running pass.
  void submit(std::function<void()> command);
  bool busy() const { return busy_; }
  void beginBusy() { busy_ = true; }
  // Ends the busy time and runs what waited, in order, until one of them starts a pass again. A
  // waiting command may destroy the gate (the window closes): then the rest is never run.
  void endBusy();
  // Forgets every waiting command (the window is going away).
  void drop() { waiting_.clear(); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  bool busy_ = false;
  std::deque<std::function<void()>> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
