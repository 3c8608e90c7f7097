// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QStringList>

#include "process/CommandGate.h"

namespace pelorin {
namespace {

TEST(CommandGate, RunsAtOnceWhenIdleAndInOrderAfterThePass) {
  CommandGate gate;
  QStringList log;
  gate.submit([&] { log << "idle"; });
  EXPECT_EQ(log, QStringList{"idle"});
  gate.beginBusy();
  // Held because the gate is busy: the log keeps its one entry while waiting() rises to 2.
  gate.submit([&] { log << "first"; });
  gate.submit([&] { log << "second"; });
  EXPECT_EQ(gate.waiting(), 2u);
  EXPECT_EQ(log, QStringList{"idle"});
  gate.endBusy();
  EXPECT_EQ(log, (QStringList{"idle", "first", "second"}));
  EXPECT_FALSE(gate.busy());
}

TEST(CommandGate, AWaitingPassHoldsBackTheRestUntilItEnds) {
  CommandGate gate;
  QStringList log;
  gate.beginBusy();
  gate.submit([&] {
    log << "pass";
    // Runs inside the first endBusy, which must check for busy again after each command, or
    // "after" would run during this pass.
    gate.beginBusy();
  });
  gate.submit([&] { log << "after"; });
  gate.endBusy();
  EXPECT_EQ(log, QStringList{"pass"});
  EXPECT_TRUE(gate.busy());
  // Pairs with the beginBusy made inside the command.
  gate.endBusy();
  EXPECT_EQ(log, (QStringList{"pass", "after"}));
}

TEST(CommandGate, DropForgetsWhatWaited) {
  CommandGate gate;
  bool ran = false;
  gate.beginBusy();
  gate.submit([&] { ran = true; });
  gate.drop();
  gate.endBusy();
  EXPECT_FALSE(ran);
}

TEST(CommandGate, AWaitingCommandMayDestroyTheGate) {
  auto* gate = new CommandGate;
  bool destroyed = false;
  bool ranAfter = false;
  gate->beginBusy();
  gate->submit([&] {
    // endBusy is still on the stack here, so it must not touch members afterwards. The closure's
    // captures are used after the delete, so the gate must not own it while it runs.
    delete gate;
    destroyed = true;
  });
  gate->submit([&] { ranAfter = true; });
  gate->endBusy();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(ranAfter);
}

}  // namespace
}  // namespace pelorin
