// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QApplication;

namespace pelorin {

// Prepares the application for the window: Japanese dialog texts and the control font.
void prepareApplication(QApplication& app);

// Start-up: shows the one main window, modeless and without owner, and returns. A file named on the
// command line is opened as a drop would open it.
void Main(const QString& file = QString());

}  // namespace pelorin
