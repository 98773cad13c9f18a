#pragma once

#include <QObject>
#include <QWidget>

class StoredSettings;

// Work a saved setting starts that goes on after the settings dialog closes (asking new
// indexers for their categories); it deletes itself after finished().
class SettingsWork : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void finished();
};

// A setting's own editor in the settings dialog, in place of a line edit (an indexer list with
// its keys in password fields). It reads the setting when made and writes it on save.
class EngineSettingEditor : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Writes the edited value into settings (not to disk: the dialog saves the file). Returns
    // the work the new value starts, owned by owner, or nullptr.
    virtual SettingsWork* save(StoredSettings& settings, QObject* owner) = 0;
};
