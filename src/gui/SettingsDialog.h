#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class StoredSettings;

// The settings dialog (window menu "设置..."): the six hosts, the server.met file and the
// player, as the settings file has them. A field whose environment variable is set shows the
// variable's value and cannot be edited here. OK writes the file; when it cannot be written a
// box says so, and the values still hold for this run.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(StoredSettings& settings, QWidget* parent = nullptr);

    // The edit of a file key ("hosts/magnet", "player/program", ...), for tests.
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QCheckBox* historyBox() const { return m_history; }
    void accept() override;

private:
    StoredSettings& m_settings;
    QHash<QString, QLineEdit*> m_fields;
    QCheckBox* m_history = nullptr;
    QStringList m_engineKeys;  // the settings the engines declare, by key
};
