#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include "engine/net/HttpSettings.h"
#include "engine/settings/LocalSources.h"

class BackgroundJob;
class DownloadServersEditor;
class QLabel;
class QLayout;
struct SettingFile;
class QCheckBox;
class QComboBox;
class QVBoxLayout;
class QLineEdit;
class StoredSettings;
class EngineSettingEditor;
class EngineWindowWork;
class SettingsWork;

// The settings dialog (window menu "设置..."): the six hosts, the server.met file and the
// player, as the settings file has them. A field whose environment variable is set shows the
// variable's value and cannot be edited here. The Torznab indexers' API keys are password
// fields; a newly saved indexer is asked for its categories in the background. Engines may add a
// section of their own (the DHT's background collection, with its state). OK writes the file;
// when it cannot be written a box says so, and the values still hold for this run.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // work: the engines' work the window runs (EngineWindowWork), by engine id, whose state
    // their sections show.
    SettingsDialog(StoredSettings& settings, QWidget* parent = nullptr,
                   const QHash<QString, EngineWindowWork*>& work = {});

    // The work the last OK started (an engine editor's: an indexer's categories asked for);
    // null when it started none, or once it has ended. The window waits for it.
    SettingsWork* settingsWork() const;
    // What the user already runs, as the window found it: each with a box that turns it off.
    void setLocalSources(const QList<LocalSource>& sources);
    QList<LocalSource> localSources() const { return m_localSources; }
    // Whether 重新检测 looked again.
    bool localSourcesFound() const { return m_sourcesFound; }
    // The download servers' section; its connection tests run on the thread given to it.
    DownloadServersEditor* downloadServers() const { return m_downloaders; }
    // The bounds of the dialog's own fetches (a server.met from an address).
    void setHttpSettings(const HttpSettings& http) { m_http = http; }
    // Fetches the file of the setting of key ("ed2k/serverMet", "kad/nodes") from url in the
    // background; once checked and kept, the setting's field names the kept file. What came of
    // it shows under the form (settingFileFetched follows).
    void fetchSettingFile(const QString& key, const QString& url);
    QLabel* settingFileStatus() const { return m_fetchStatus; }
    void accept() override;

signals:
    void settingFileFetched(const QString& key, bool kept);

private:
    // The field of a file setting with 浏览... and 从网址获取... beside it.
    QLayout* fileRow(QLineEdit* edit, const SettingFile& file);

    StoredSettings& m_settings;
    QHash<QString, QLineEdit*> m_fields;
    QCheckBox* m_history = nullptr;
    QComboBox* m_language = nullptr;
    QStringList m_engineKeys;                         // the settings the engines declare, by key
    QHash<QString, EngineSettingEditor*> m_editors;   // by setting key
    QHash<QString, EngineSettingEditor*> m_sections;  // by engine id
    QPointer<SettingsWork> m_work;
    QList<LocalSource> m_localSources;
    QVBoxLayout* m_sourceRows = nullptr;
    QList<QCheckBox*> m_sourceBoxes;  // one per local source, in its order
    bool m_sourcesFound = false;
    DownloadServersEditor* m_downloaders = nullptr;
    HttpSettings m_http;
    BackgroundJob* m_fetchJob = nullptr;
    QLabel* m_fetchStatus = nullptr;
};
