// SPDX-License-Identifier: MIT
#pragma once
// A main window answered by fakes, for the widget tests of every subsystem: open it in init(),
// close it in cleanup().

#include <QObject>
#include <QtTest>
#include <memory>

#include "app/FormMain.h"
#include "support/FakeServices.h"
#include "support/WindowControls.h"

namespace pelorin::test {

class WindowTest : public QObject {
 protected:
  // Builds and shows the window; false when it never appeared. With active, waits until it has the
  // keyboard focus too.
  bool openWindow(bool active = false) {
    messages_ = new FakeMessages;
    files_ = new FakeFiles;
    help_ = new FakeHelp;
    form_ = new FormMain({messages_, files_, help_});
    ui_ = std::make_unique<WindowControls>(*form_);
    form_->show();
    if (!active) return QTest::qWaitForWindowExposed(form_);
    form_->activateWindow();
    return QTest::qWaitForWindowActive(form_);
  }

  // Deletes the window, answering OK should anything still ask to quit, and its fakes.
  void closeWindow() {
    messages_->answer = true;
    ui_.reset();
    delete form_;
    delete messages_;
    delete files_;
    delete help_;
    form_ = nullptr;
  }

  // Lets a load, save or run that the window started in the background finish; false when one is
  // still going after ten seconds.
  bool settle() {
    return QTest::qWaitFor([this] { return !form_->gate().busy() && !form_->jobRunning(); }, 10000);
  }

  FakeMessages* messages_ = nullptr;
  FakeFiles* files_ = nullptr;
  FakeHelp* help_ = nullptr;
  FormMain* form_ = nullptr;
  std::unique_ptr<WindowControls> ui_;  // the window's controls, by name
};

}  // namespace pelorin::test
