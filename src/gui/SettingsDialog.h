#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include "engine/settings/LocalSources.h"

class DownloadServersEditor;
class QCheckBox;
class QVBoxLayout;
class QLineEdit;
class StoredSettings;
class EngineSettingEditor;
class SettingsWork;

// The settings dialog (window menu "设置..."): the six hosts, the server.met file and the
// player, as the settings file has them. A field whose environment variable is set shows the
// variable's value and cannot be edited here. The Torznab indexers' API keys are password
// fields; a newly saved indexer is asked for its categories in the background. OK writes the file;
// when it cannot be written a box says so, and the values still hold for this run.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(StoredSettings& settings, QWidget* parent = nullptr);

    // The edit of a file key ("hosts/magnet", "player/program", ...), for tests.
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QCheckBox* historyBox() const { return m_history; }
    // An engine's own editor of the setting of key (the Torznab indexers' rows), and the work
    // the last OK started (an indexer's categories asked for; null when it started none, or
    // once it has ended), for tests and the window.
    EngineSettingEditor* settingEditor(const QString& key) const { return m_editors.value(key); }
    SettingsWork* settingsWork() const;
    // What the user already runs, as the window found it: each with a box that turns it off.
    void setLocalSources(const QList<LocalSource>& sources);
    QList<LocalSource> localSources() const { return m_localSources; }
    // Whether 重新检测 looked again.
    bool localSourcesFound() const { return m_sourcesFound; }
    // The download servers' section; its connection tests run on the thread given to it.
    DownloadServersEditor* downloadServers() const { return m_downloaders; }
    void accept() override;

private:
    StoredSettings& m_settings;
    QHash<QString, QLineEdit*> m_fields;
    QCheckBox* m_history = nullptr;
    QStringList m_engineKeys;                        // the settings the engines declare, by key
    QHash<QString, EngineSettingEditor*> m_editors;  // by setting key
    QPointer<SettingsWork> m_work;
    QList<LocalSource> m_localSources;
    QVBoxLayout* m_sourceRows = nullptr;
    QList<QCheckBox*> m_sourceBoxes;  // one per local source, in its order
    bool m_sourcesFound = false;
    DownloadServersEditor* m_downloaders = nullptr;
};
