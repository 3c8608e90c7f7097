// SPDX-License-Identifier: MIT
#pragma once
// The save command: the shared file dialog asks for a path, and the picture is written there in the
// type the save settings hold, whatever the name says.

#include <QImage>
#include <QString>
#include <cstdint>

#include "codec/Status.h"
#include "save/SaveSettings.h"

class QWidget;

namespace pelorin {

class CommonDialog;

struct SaveCommandResult {
  bool asked = false;      // the dialog was answered with a path (not cancelled)
  QString path;            // the path chosen
  bool existed = false;    // a file was there before, and is left as it was on failure
  codec::Outcome outcome;  // how writing went; Ok also for Cancel
};

// The save dialog's filter for a format; empty for a format outside 0..2, which leaves the dialog's
// filter as it was.
QString saveFilter(std::uint8_t saveFormat);

// Sets the filter and asks with the dialog's overwrite prompt, proposing the file name left from
// the dialog's last use: the path to write, or empty on Cancel or for a format outside 0..2.
QString askSavePath(CommonDialog& dialog, QWidget* parent, const SaveSettings& settings);

// Sets the filter, asks with the dialog's overwrite prompt, proposing the file name left from the
// dialog's last use, and writes the whole picture 1:1 to the chosen path through a temporary file.
// Cancel writes nothing. A failure leaves any existing file as it was; the caller says so.
SaveCommandResult runSaveCommand(CommonDialog& dialog, QWidget* parent, const QImage& picture,
                                 const SaveSettings& settings);

// The message for a failed save, naming the file, in Japanese.
QString saveFailureText(const SaveCommandResult& result);

}  // namespace pelorin
