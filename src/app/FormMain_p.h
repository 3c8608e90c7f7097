// SPDX-License-Identifier: MIT
#pragma once
// The main window's private part: its controls, its state and the parts that bind each subsystem's
// handlers to them. Only the window's own sources include it; everyone else finds a control by its
// object name.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "app/FormMain.h"
#include "app/StatusText.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasView.h"
#include "canvas/PictureViewport.h"
#include "color/ColorPick.h"
#include "color/SourceColorFields.h"
#include "color/TargetColorFields.h"
#include "load/ReadPicture.h"
#include "platform/Controls.h"
#include "platform/ProgressBox.h"
#include "process/RunCommand.h"

class QAction;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace pelorin {

struct FormMainPrivate;
struct WindowJob;

// The colour to find and the colour to write, with the pick from the picture.
struct ColorPart {
  explicit ColorPart(FormMainPrivate& d);

  SourceColorFields source;
  TargetColorFields target;
  ColorPick pick;
};

// Run, undo and restore: the window's binding of the run command.
struct ProcessPart {
  explicit ProcessPart(FormMainPrivate& d);

  void ComExe_Click();
  // The count was of the run's result, which the display no longer shows: counted afresh.
  void ComBack_Click();
  void MBuck_Click();

  FormMainPrivate& d;
  RunCommand command;
};

// Takes file drags wherever on the window they arrive, the text boxes included, which would
// otherwise take a dropped file's name as text.
class WindowFileDrop : public QObject {
 public:
  WindowFileDrop(QWidget& window, std::function<void(QDragMoveEvent*)> over,
                 std::function<void(QDropEvent*)> drop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::function<void(QDragMoveEvent*)> over_;
  std::function<void(QDropEvent*)> drop_;
};

// Open, paste and drop: the window's binding of the load subsystem.
struct LoadPart {
  explicit LoadPart(FormMainPrivate& d);

  void MOpen_Click();
  // The clipboard's local file opens as a dropped one; a picture it holds opens as it is.
  void PastePicture_Click();
  void PicDisp_OLEDragOver(QDragMoveEvent* event);
  void PicDisp_OLEDragDrop(QDropEvent* event);
  // Loads FilePath into both canvases in the background. A failure or a stop changes nothing; a
  // failure says so.
  void LoadImageFile();
  void showLoaded(const PictureRead& read);
  // Loads a path later, once the event that brought it has been answered.
  void openLater(const QString& path);

  FormMainPrivate& d;
  WindowFileDrop drops;
  QString shownPath;  // the file that the picture shown came from
};

// Save and save options: the window's binding of the save subsystem.
struct SavePart {
  explicit SavePart(FormMainPrivate& d) : d(d) {}

  void ComSave_Click();
  void SaveOpt_Click();

  FormMainPrivate& d;
};

// The status line and the title.
struct StatusPart {
  explicit StatusPart(FormMainPrivate& d);

  void countNow();
  // The text is composed only when something it shows has changed, not on every mouse move.
  void show();
  // "flat.png – Pelorin", marked while the picture shown is not what the file holds.
  void showTitle();
  // After a scroll or zoom the pointer stands over another pixel without moving.
  void followPointer();

  FormMainPrivate& d;
  std::optional<QPoint> pointer;
  std::optional<std::int64_t> matches;
  QString activity;
  bool counting = false;  // the colour has been changed or run: the count follows it
  QTimer recount;
  QString document;  // the file last loaded or saved
  QImage clean;      // what it holds
  StatusInfo info;
  bool shownOnce = false;
};

// Loads and saves in the background: what the window shows and allows while one runs.
struct JobPart {
  explicit JobPart(FormMainPrivate& d);
  ~JobPart() { stopRunning(); }

  // Starts `work` on the pool and shows it until it has finished, then calls `finished` (not after
  // a stop). Commands wait meanwhile, as during a run; the commands' own controls are disabled.
  void start(std::shared_ptr<WindowJob> started, const QString& what, std::function<void()> work,
             std::function<void()> finished, std::function<void()> stopped);
  void tick();
  // The user's stop: the job ends at its next read or write, the window at once.
  void cancel();
  // The window goes away: the job is stopped and forgotten.
  void stopRunning();
  void end();
  // The commands that wait while a job runs, with their controls.
  void enableCommands(bool enabled);

  FormMainPrivate& d;
  QTimer timer;
  QElapsedTimer clock;
  std::shared_ptr<WindowJob> job;
  std::function<void()> onFinished;
  std::function<void()> onStopped;
  QString label;
  QString waitText;
  double barBefore = 0;
  QPointer<QWidget> focusBefore;
};

struct FormMainPrivate {
  FormMainPrivate(FormMain& q, FormMainServices services);

  FormMain& q;
  // Declared first: the dialog object below is built on them.
  std::unique_ptr<MessageService> ownMessages;
  std::unique_ptr<FileDialogBackend> ownFiles;
  std::unique_ptr<HelpOpener> ownHelp;
  MessageService* messages;
  FileDialogBackend* files;
  HelpOpener* help;

  QString FilePath;   // the picture last chosen or dropped
  int tolerance = 0;  // how far each of red, green and blue may lie from the colour to find

  // The canvases: PicDisp is shown and written by every pass, PicBG is the hidden reference.
  Canvas PicDisp;
  Canvas PicBG;

  // Controls, in the window's order.
  QWidget* client = nullptr;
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

  CommonDialog CDlg;
  CommandGate gate;

  bool unloaded = false;
  QString settingsFile;
  QStringList recent;

  // Built once the controls stand, in this order; destroyed in the reverse one.
  std::unique_ptr<ColorPart> color;
  std::unique_ptr<ProcessPart> process;
  std::unique_ptr<LoadPart> load;
  std::unique_ptr<SavePart> save;
  std::unique_ptr<StatusPart> status;
  std::unique_ptr<JobPart> job;

  void createControls();
  void createButtonsAndBar();
  void createSourceFields();
  void createTargetFrame();
  void createModeFrame();
  void createPictureArea();
  void createLabels();
  void setTabOrder();
  void createMenus();
  void createKeys();
  void connectCommands();
  void layoutPictureArea();
  void showRecentFiles();

  // Runs `work` on the pool while the window shows `what` under way; then, on the window's thread,
  // `finished`, or `stopped` when the user stopped it (the work ends by itself later). Commands wait
  // meanwhile, as during a run.
  void startJob(std::shared_ptr<WindowJob> started, const QString& what, std::function<void()> work,
                std::function<void()> finished, std::function<void()> stopped = nullptr);
};

}  // namespace pelorin
