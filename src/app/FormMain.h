// SPDX-License-Identifier: MIT
#pragma once
// The main window: every control at its design place, the menus, the quit prompt and help.
// Its controls and state live in a private part (FormMain_p.h); each control carries its design
// name as its object name. Each subsystem binds its handlers in a part of its own (FormMain_*.cpp).

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/PackedColor.h"
#include "platform/Dialogs.h"
#include "process/CommandGate.h"

namespace pelorin {

struct FormMainPrivate;

// Loads and saves of every window whose work has not yet returned, stopped ones among them.
int windowJobsAtWork();

struct FormMainServices {
  MessageService* messages = nullptr;  // null: Qt's message boxes
  FileDialogBackend* files = nullptr;  // null: Qt's file dialogs
  HelpOpener* help = nullptr;          // null: the desktop's handler
};

class FormMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit FormMain(FormMainServices services = {}, QWidget* parent = nullptr);
  ~FormMain() override;

  // The colour to find and the colour the recolour pass writes, as their fields hold them now.
  PackedColor colorToFind() const;
  PackedColor colorToWrite() const;
  // The picture last chosen or dropped.
  QString filePath() const;
  // The open and save dialog object, shared so that its file name carries over.
  CommonDialog& commonDialog() const;
  // Commands that arrive during a pass wait here until it has finished.
  CommandGate& gate() const;

  // The quit prompt; true when the window may close. Asked once: after OK it answers true.
  bool QueryUnload();
  // True from the moment the user confirmed the quit: nothing may touch the window after that.
  bool unloaded() const;

  void OpenHelp_Click();
  // Asks for the tolerance in a small dialog.
  void askTolerance();
  // Opens a file named from outside (the command line) as a drop does, once events run.
  void openFromOutside(const QString& path);
  // Opens one of the recent files, as the open command would.
  void openRecent(const QString& path);

  // The status line's count after a run; empty clears it.
  void showMatches(std::optional<std::int64_t> matches);
  // Counts (and with the overlay shows) the pixels of the colour to find in the picture shown, once
  // events have run; the count shows from the first change of the colour or run on.
  void followMatches();
  // Keeps the recent files and the window's size and place in this settings file across runs, and
  // takes them from it now; without a call they are kept nowhere.
  void useSettings(const QString& file);
  // Puts path first among the recent files (at most kRecentFiles), and keeps the list.
  void addRecentFile(const QString& path);
  QStringList recentFiles() const;
  static constexpr int kRecentFiles = 8;
  // The settings file in the user's configuration, under the application's own name.
  static QString defaultSettingsFile();
  // The tolerance of the run, the overlay and the count, 0..255.
  void setTolerance(int value);
  int tolerance() const;
  // The title names path, the file last loaded or saved, which holds `picture`; the title is marked
  // while the picture shown differs from it.
  void markSaved(const QString& path, const QImage& picture);
  // The status line's word on a load or save under way; empty clears it.
  void showActivity(const QString& activity);
  // True while a load or save runs in the background.
  bool jobRunning() const;
  // After a load: the run command makes its buffers for the new picture ready.
  void preparePasses();

 signals:
  void unloading();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct FormMainPrivate;
  std::unique_ptr<FormMainPrivate> d;
};

}  // namespace pelorin
