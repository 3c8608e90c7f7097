// SPDX-License-Identifier: MIT
#pragma once
// The main window: every control at its design place, the menus, the quit prompt and help.
// Each subsystem binds its handlers to these controls in a part of its own (FormMain_*.cpp).

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "canvas/Canvas.h"
#include "canvas/CanvasView.h"
#include "canvas/PictureViewport.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/ProgressBox.h"
#include "process/CommandGate.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace pelorin {

struct WindowJob;

// Loads and saves of every window whose work has not yet returned, stopped ones among them.
int windowJobsAtWork();

struct FormMainServices {
  MessageService* messages = nullptr;  // null: Qt's message boxes
  FileDialogBackend* files = nullptr;  // null: Qt's file dialogs
  HelpOpener* help = nullptr;          // null: the desktop's handler
};

class FormMain : public QMainWindow {
  Q_OBJECT
  // Declared first: the dialog object below is built on them.
  std::unique_ptr<MessageService> ownMessages_;
  std::unique_ptr<FileDialogBackend> ownFiles_;
  std::unique_ptr<HelpOpener> ownHelp_;
  MessageService* messages_;
  FileDialogBackend* files_;
  HelpOpener* help_;

 public:
  explicit FormMain(FormMainServices services = {}, QWidget* parent = nullptr);
  ~FormMain() override;

  // State the window holds for its parts.
  std::array<std::int16_t, 3> inColor{255, 255, 255};   // the colour to find
  std::array<std::int16_t, 3> outColor{255, 255, 255};  // the colour the recolour pass writes
  QString FilePath;                                     // the picture last chosen or dropped
  int tolerance = 0;  // how far each of red, green and blue may lie from the colour to find

  // The canvases: PicDisp is shown and written by every pass, PicBG is the hidden reference.
  Canvas PicDisp;
  Canvas PicBG;

  // Controls, in the window's order.
  QPushButton* ComEnd;
  QPushButton* ComSave;
  QPushButton* ComBack;
  CanvasView* PicBGView;
  ProgressBox* PicBar;
  QPushButton* ComExe;
  std::array<HScrollBar*, 3> HSc;
  std::array<TextBox*, 3> inText;
  QGroupBox* Frame2;
  std::array<TextBox*, 3> outText;
  OptionButton* OptUsr;
  OptionButton* OptDfo;
  QLabel* Label3;
  QLabel* Label2;
  QLabel* Label1;
  QGroupBox* Frame1;
  OptionButton* OptChange;
  OptionButton* OptMask;
  PictureViewport* PicDispArea;  // the picture area: PicDispView with its scroll bars
  CanvasView* PicDispView;
  QLabel* Label4;
  QLabel* LabelWait;
  QLabel* LabelB;
  QLabel* LabelG;
  QLabel* LabelR;
  // Shown only while a load or save runs: stops it, as Esc does.
  QPushButton* ComStop;

  QMenu* MFile;
  QAction* MOpen;
  QMenu* MRecent;  // the last files opened or saved, newest first
  QAction* MBuck;
  QAction* MEnd;
  QMenu* MSave;
  QAction* SavePict;
  QAction* SaveOpt;
  QMenu* MEdit;
  QAction* CopyPicture;   // the picture shown, to the clipboard
  QAction* PastePicture;  // opens the clipboard's picture or file as a drop does
  QMenu* MView;
  QAction* ZoomFit;
  QAction* MatchOverlay;  // checked: the pixels of the colour to find stand out
  QMenu* MTool;
  QAction* SetTolerance;
  QMenu* MHelp;
  QAction* OpenHelp;
  // Keys without a menu entry of their own.
  QAction* UndoKey;
  QAction* ZoomIn;
  QAction* ZoomOut;
  QAction* ZoomOneToOne;
  QAction* StopKey;

  // The status line under the design area: size, pointer, colour, zoom, matches.
  QLabel* StatusLine;

  // The open and save dialog object, shared so that its file name carries over.
  CommonDialog CDlg;
  MessageService& messages() const { return *messages_; }
  HelpOpener& help() const { return *help_; }

  // Commands that arrive during a pass wait here until it has finished.
  CommandGate gate;

  // The quit prompt; true when the window may close. Asked once: after OK it answers true.
  bool QueryUnload();
  // True from the moment the user confirmed the quit: nothing may touch the window after that.
  bool unloaded() const { return unloaded_; }

  void OpenHelp_Click();
  // Asks for the tolerance in a small dialog.
  void askTolerance();
  // Opens a file named from outside (the command line) as a drop does, once events run.
  void openFromOutside(const QString& path);
  // Opens one of the recent files, as the open command would.
  void openRecent(const QString& path);

 signals:
  void unloading();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls(QWidget* client);
  void createMenus();
  void createKeys();
  void layoutPictureArea();

  struct ColorPart;
  struct ProcessPart;
  struct LoadPart;
  struct SavePart;
  struct StatusPart;
  struct JobPart;
  struct PartDeleter {
    void operator()(JobPart* part) const;
    void operator()(StatusPart* part) const;
    void operator()(ColorPart* part) const;
    void operator()(ProcessPart* part) const;
    void operator()(LoadPart* part) const;
    void operator()(SavePart* part) const;
  };
  // Each part connects its handlers; defined in FormMain_<part>.cpp.
  void createColorPart();
  void createProcessPart();
  void createLoadPart();
  void createSavePart();
  void createStatusPart();
  void createJobPart();
  // Runs `work` on the pool while the window shows `what` under way; then, on the window's thread,
  // `finished`, or `stopped` when the user stopped it (the work ends by itself later). Commands wait
  // meanwhile, as during a run.
  void startJob(std::shared_ptr<WindowJob> job, const QString& what, std::function<void()> work,
                std::function<void()> finished, std::function<void()> stopped = nullptr);

  bool unloaded_ = false;
  QString settingsFile_;
  QStringList recent_;
  void showRecentFiles();

  std::unique_ptr<ColorPart, PartDeleter> color_;
  std::unique_ptr<ProcessPart, PartDeleter> process_;
  std::unique_ptr<LoadPart, PartDeleter> load_;
  std::unique_ptr<SavePart, PartDeleter> save_;
  std::unique_ptr<StatusPart, PartDeleter> status_;
  std::unique_ptr<JobPart, PartDeleter> job_;
  QWidget* client_ = nullptr;

 public:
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
  QStringList recentFiles() const { return recent_; }
  static constexpr int kRecentFiles = 8;
  // The settings file in the user's configuration, under the application's own name.
  static QString defaultSettingsFile();
  // The tolerance of the run, the overlay and the count, 0..255.
  void setTolerance(int value);
  // The title names path, the file last loaded or saved, which holds `picture`; the title is marked
  // while the picture shown differs from it.
  void markSaved(const QString& path, const QImage& picture);
  // The status line's word on a load or save under way; empty clears it.
  void showActivity(const QString& activity);
  // True while a load or save runs in the background.
  bool jobRunning() const;
  // After a load: the run command makes its buffers for the new picture ready.
  void preparePasses();
};

}  // namespace pelorin
