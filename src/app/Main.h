#pragma once

class QApplication;

namespace pelorin {

// Prepares the application for the window: Japanese dialog texts and the control font.
void prepareApplication(QApplication& app);

// Start-up: shows the one main window, modeless and without owner, and returns.
void Main();

}  // namespace pelorin
