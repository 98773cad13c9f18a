#pragma once

#include <QObject>
#include <QString>

#include "engine/search/Engine.h"

class StoredSettings;

// An engine's work that runs in the background while the window is open (filling its index),
// as its settings ask. Made by the window through the engine's window parts; the settings
// dialog's section of the engine shows its state.
class EngineWindowWork : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts, stops or restarts the work as settings now have it (nullptr: no settings file,
    // nothing runs); values are the engines' settings resolved. Never blocks the window for
    // long.
    virtual void apply(StoredSettings* settings, const EngineSettingValues& values) = 0;
    // Ends the work for good (the window closes); returns once nothing of it runs.
    virtual void end() = 0;
    // Its state in a few words, for the settings dialog.
    virtual QString stateText() const = 0;

signals:
    void stateChanged(const QString& text);
    // What the engine offers may have changed (its index holds its first entries).
    void offerChanged();
};
