#pragma once

#include <QString>

// The application object: prepares the process and runs the one main window.
class QuimbApplication {
public:
    // What must happen before the QApplication exists (the web engine's settings).
    static void PrepareProcess();
    // Runs the main window modally, searching keyword at once when it is not empty. Returns
    // false: the process ends when the window has closed.
    bool InitInstance(const QString& keyword = {});
};
