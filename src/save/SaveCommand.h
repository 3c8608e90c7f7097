#pragma once
// The save command: the shared file dialog asks for a path, and the picture is written there in the
// type the save settings hold, whatever the name says.

#include <QImage>
#include <QString>
#include <cstdint>

#include "save/SaveSettings.h"

class QWidget;

namespace pelorin {

class CommonDialog;
class MessageService;

// The save dialog's filter for a format; empty for a format outside 0..2, which leaves the dialog's
// filter as it was.
QString saveFilter(std::uint8_t saveFormat);

// Sets the filter, asks with the dialog's overwrite prompt, proposing the file name left from the
// dialog's last use, and writes the whole picture 1:1 to the chosen path through a temporary file.
// Cancel writes and shows nothing. A failure leaves any existing file as it was and is shown through
// messages, naming the file. True when a file was written.
bool runSaveCommand(CommonDialog& dialog, MessageService& messages, QWidget* parent, const QImage& picture,
                    const SaveSettings& settings);

}  // namespace pelorin
