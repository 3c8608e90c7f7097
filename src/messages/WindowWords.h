// SPDX-License-Identifier: MIT
#pragma once
// Every text the window shows, in one table: its controls, menus, dialogs, messages, status line
// and command line. The window speaks Japanese (WindowWords_ja.cpp); %1, %2 are filled in where
// the text is used.
#include <QString>

namespace pelorin {

struct WindowWords {
  // Captions of the controls, by the control they name.
  QString ComEnd;
  QString ComSave;
  QString ComBack;
  QString ComExe;
  QString ComStop;
  QString Frame2;
  QString OptUsr;
  QString OptDfo;
  QString Frame1;
  QString OptChange;
  QString OptMask;
  QString Label4;
  QString LabelWait;
  QString LabelR;  // and Label1
  QString LabelG;  // and Label2
  QString LabelB;  // and Label3
  // The menus and their entries.
  QString MFile;
  QString MOpen;
  QString MRecent;
  QString MBuck;
  QString MEnd;
  QString MSave;
  QString SavePict;
  QString SaveOpt;
  QString MEdit;
  QString CopyPicture;
  QString PastePicture;
  QString MView;
  QString MTool;
  QString MHelp;
  QString ZoomIn;
  QString ZoomOut;
  QString ZoomOneToOne;
  QString ZoomFit;
  QString MatchOverlay;
  QString SetTolerance;
  QString OpenHelp;
  // Questions and messages: a title, then its sentences.
  QString quitTitle;
  QString quitQuestion;
  QString helpMissing;
  QString helpNoViewer;
  QString toleranceTitle;
  QString toleranceQuestion;
  QString runNoMemory;
  QString openTitle;
  QString openFailed;
  QString openIncomplete;
  QString openFirstFrame;
  QString pasteTitle;
  QString pasteNothing;
  QString saveTitle;
  QString saveFailed;
  QString saveKeptOld;
  // The file dialogs' filters: name|patterns|, as the common dialog takes them.
  QString openFilter;
  QString bmpFilter;
  QString pngFilter;
  QString jpegFilter;
  // A load or save under way, on the wait label and the status line.
  QString loading;
  QString saving;
  QString underWay;
  QString escStops;
  // The status line's parts.
  QString statusSize;
  QString statusPointer;
  QString statusZoom;
  QString statusTolerance;
  QString statusMatches;
  // The title: the program alone, or the file's name and the program.
  QString title;
  QString fileTitle;
  // The save options dialog.
  QString FormOpt;
  QString OptBmp;
  QString OptPng;
  QString FramPng;
  QString Opt0_0;
  QString Opt0_1;
  QString Opt0_2;
  QString OptJpg;
  QString FramJpg;
  QString Label1_0;
  QString Label1_1;
  QString OptBase;
  QString OptProg;
  QString ComExit;
  // The program's command line.
  QString unknownOption;
  QString oneFileOnly;
  QString seeHelp;
  QString help;
};

// The texts of the language the window speaks.
const WindowWords& windowWords();

}  // namespace pelorin
