#pragma once

#include <QString>

// The process around the one main window.
class QuimbApplication {
public:
    // What must happen before the QApplication exists (the web engine's settings).
    static void prepareProcess();
    // Runs the main window modally, searching keyword at once when it is not empty, with the
    // settings file and the environment's hosts. Returns when the window has closed.
    static void run(const QString& keyword = {});
};
