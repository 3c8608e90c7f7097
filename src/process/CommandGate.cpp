// SPDX-License-Identifier: MIT
#include "process/CommandGate.h"

namespace pelorin {

void CommandGate::submit(std::function<void()> command) {
  if (busy_) {
    waiting_.push_back(std::move(command));
    return;
  }
  command();
}

void CommandGate::endBusy() {
  busy_ = false;
  // The copy keeps the flag readable after a command destroys the gate; the destructor sets it
  // false, and the loop then leaves without touching members.
  const std::shared_ptr<const bool> alive = alive_;
  while (!busy_ && !waiting_.empty()) {
    std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
    if (!*alive) return;
  }
}

}  // namespace pelorin
