// SPDX-License-Identifier: MIT
#pragma once
// The main window's controls, found by their object names as a user's script would find them:
// the tests reach no member of the window.

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "canvas/Canvas.h"
#include "canvas/CanvasView.h"
#include "canvas/PictureViewport.h"
#include "platform/Controls.h"
#include "platform/ProgressBox.h"

namespace pelorin::test {

// The one child of window named name; a missing one ends the test at once, naming it.
template <class T>
T* control(const QWidget& window, const QString& name) {
  // The search goes through all descendants, and type and name must both match: a control with the
  // right name but another class counts as missing.
  T* found = window.findChild<T*>(name);
  // qFatal ends the whole test program, not just the running test, so callers can use the result
  // without a null check, as WindowControls does when it calls canvas() on the views.
  if (!found) qFatal("the window has no %s named %s", T::staticMetaObject.className(), qPrintable(name));
  return found;
}

// Finds three controls whose object names carry an index in brackets: "HSc" gives "HSc(0)",
// "HSc(1)" and "HSc(2)", stored in that order. Each goes through control, so one missing element
// ends the program.
template <class T>
std::array<T*, 3> controls3(const QWidget& window, const char* name) {
  return {control<T>(window, QStringLiteral("%1(0)").arg(QLatin1String(name))),
          control<T>(window, QStringLiteral("%1(1)").arg(QLatin1String(name))),
          control<T>(window, QStringLiteral("%1(2)").arg(QLatin1String(name)))};
}

// Looks everything up once, at construction, and keeps plain pointers and references that it does
// not own. The window must therefore have built its controls beforehand, and nothing here may be
// used after the window is deleted; WindowTest drops this object first for that reason.
struct WindowControls {
  // The macro below turns the member's name into the object name to look up, so renaming a member
  // also changes what is searched for. The two views are written out by hand because their members
  // are not called by their object names: PicDispView is found as "PicDisp".
  explicit WindowControls(const QWidget& w)
#define PELORIN_CONTROL(type, name) name(control<type>(w, QStringLiteral(#name)))
      : PicDispView(control<CanvasView>(w, QStringLiteral("PicDisp"))),
        PicBGView(control<CanvasView>(w, QStringLiteral("PicBG"))),
        PicDisp(PicDispView->canvas()),
        PicBG(PicBGView->canvas()),
        PELORIN_CONTROL(PictureViewport, PicDispArea),
        PELORIN_CONTROL(ProgressBox, PicBar),
        PELORIN_CONTROL(QPushButton, ComEnd),
        PELORIN_CONTROL(QPushButton, ComSave),
        PELORIN_CONTROL(QPushButton, ComBack),
        PELORIN_CONTROL(QPushButton, ComExe),
        PELORIN_CONTROL(QPushButton, ComStop),
        HSc(controls3<HScrollBar>(w, "HSc")),
        inText(controls3<TextBox>(w, "inText")),
        outText(controls3<TextBox>(w, "outText")),
        PELORIN_CONTROL(QGroupBox, Frame1),
        PELORIN_CONTROL(QGroupBox, Frame2),
        PELORIN_CONTROL(OptionButton, OptUsr),
        PELORIN_CONTROL(OptionButton, OptDfo),
        PELORIN_CONTROL(OptionButton, OptChange),
        PELORIN_CONTROL(OptionButton, OptMask),
        PELORIN_CONTROL(QLabel, Label1),
        PELORIN_CONTROL(QLabel, Label2),
        PELORIN_CONTROL(QLabel, Label3),
        PELORIN_CONTROL(QLabel, Label4),
        PELORIN_CONTROL(QLabel, LabelWait),
        PELORIN_CONTROL(QLabel, LabelR),
        PELORIN_CONTROL(QLabel, LabelG),
        PELORIN_CONTROL(QLabel, LabelB),
        PELORIN_CONTROL(QLabel, StatusLine),
        PELORIN_CONTROL(QMenu, MFile),
        PELORIN_CONTROL(QMenu, MRecent),
        PELORIN_CONTROL(QMenu, MSave),
        PELORIN_CONTROL(QMenu, MEdit),
        PELORIN_CONTROL(QMenu, MView),
        PELORIN_CONTROL(QMenu, MTool),
        PELORIN_CONTROL(QMenu, MHelp),
        PELORIN_CONTROL(QAction, MOpen),
        PELORIN_CONTROL(QAction, MBuck),
        PELORIN_CONTROL(QAction, MEnd),
        PELORIN_CONTROL(QAction, SavePict),
        PELORIN_CONTROL(QAction, SaveOpt),
        PELORIN_CONTROL(QAction, CopyPicture),
        PELORIN_CONTROL(QAction, PastePicture),
        PELORIN_CONTROL(QAction, ZoomIn),
        PELORIN_CONTROL(QAction, ZoomOut),
        PELORIN_CONTROL(QAction, ZoomOneToOne),
        PELORIN_CONTROL(QAction, ZoomFit),
        PELORIN_CONTROL(QAction, MatchOverlay),
        PELORIN_CONTROL(QAction, SetTolerance),
        PELORIN_CONTROL(QAction, OpenHelp),
        PELORIN_CONTROL(QAction, UndoKey),
        PELORIN_CONTROL(QAction, StopKey) {
  }
#undef PELORIN_CONTROL

  // Members are initialised in the order they are declared, whatever the order of the initialiser
  // list. Both views must stay above the canvases, which are obtained through them.
  CanvasView* PicDispView;
  CanvasView* PicBGView;
  // Being references, the two canvases make this struct impossible to assign; a new window needs a
  // new WindowControls.
  Canvas& PicDisp;  // the canvas shown
  Canvas& PicBG;    // the hidden reference
  PictureViewport* PicDispArea;
  ProgressBox* PicBar;
  QPushButton* ComEnd;
  QPushButton* ComSave;
  QPushButton* ComBack;
  QPushButton* ComExe;
  QPushButton* ComStop;
  // In these three arrays the position is the number in the object name, so inText[2] is
  // "inText(2)".
  std::array<HScrollBar*, 3> HSc;
  std::array<TextBox*, 3> inText;
  std::array<TextBox*, 3> outText;
  QGroupBox* Frame1;
  QGroupBox* Frame2;
  OptionButton* OptUsr;
  OptionButton* OptDfo;
  OptionButton* OptChange;
  OptionButton* OptMask;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* LabelWait;
  QLabel* LabelR;
  QLabel* LabelG;
  QLabel* LabelB;
  QLabel* StatusLine;
  QMenu* MFile;
  QMenu* MRecent;
  QMenu* MSave;
  QMenu* MEdit;
  QMenu* MView;
  QMenu* MTool;
  QMenu* MHelp;
  // An action is found only if the window is among its QObject ancestors; adding an existing
  // action to a menu does not by itself make it a child of that menu.
  QAction* MOpen;
  QAction* MBuck;
  QAction* MEnd;
  QAction* SavePict;
  QAction* SaveOpt;
  QAction* CopyPicture;
  QAction* PastePicture;
  QAction* ZoomIn;
  QAction* ZoomOut;
  QAction* ZoomOneToOne;
  QAction* ZoomFit;
  QAction* MatchOverlay;
  QAction* SetTolerance;
  QAction* OpenHelp;
  QAction* UndoKey;
  QAction* StopKey;

  // Types a colour into the fields of the colour to find (inText) or to write (outText), as a user
  // does; each field's own Change takes it.
  static void type(const std::array<TextBox*, 3>& fields, const std::array<int, 3>& rgb) {
    // The fields change one after another, so mixed colours appear on the way: from 0, 0, 0 to
    // 200, 40, 30 they hold 200, 0, 0 and then 200, 40, 0. Numbers are not range-checked here, so
    // 256 or -1 is passed on as text, which lets a test enter bad input.
    for (std::size_t i = 0; i < 3; ++i) fields[i]->setText(QString::number(rgb[i]));
  }
};

}  // namespace pelorin::test
