#pragma once
// Commands that arrive while a pass runs wait for it: they are queued in order and run when the
// pass has finished.

#include <deque>
#include <functional>

namespace pelorin {

class CommandGate {
 public:
  // Runs the command now when idle, otherwise after the running pass.
  void submit(std::function<void()> command);
  bool busy() const { return busy_; }
  void beginBusy() { busy_ = true; }
  // Ends the busy time and runs what waited, in order, until one of them starts a pass again.
  void endBusy();
  // Forgets every waiting command (the window is going away).
  void drop() { waiting_.clear(); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  bool busy_ = false;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace pelorin
