#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <memory>

#include "engine/settings/ServiceHosts.h"
#include "engine/settings/UiLanguage.h"
#include "gui/PlayerLauncher.h"

// The settings file (~/.config/Quimb/Quimb.conf by default, QSettings' native format): what the
// window remembers between runs (size, column widths, engine, user name; never the password)
// and what the settings dialog edits (the hosts, the server.met file, the player). An
// environment variable that is set wins over the file, the file over the built-in defaults.
class StoredSettings {
    Q_DECLARE_TR_FUNCTIONS(StoredSettings)

public:
    // A Quimb.conf that does not exist yet starts from a Quimb.ini beside it, the name the
    // file had before, which is left as it is.
    explicit StoredSettings(const QString& path = defaultPath());
    // $XDG_CONFIG_HOME/Quimb/Quimb.conf, ~/.config/Quimb/Quimb.conf without it.
    static QString defaultPath();
    QString path() const { return m_path; }

    // The hosts as the file has them over the defaults, and with the environment over that.
    ServiceHosts fileHosts() const;
    ServiceHosts hosts() const { return ServiceHosts::fromEnvironment(fileHosts()); }
    void setFileHosts(const ServiceHosts& hosts);

    PlayerSettings filePlayer() const;
    PlayerSettings player() const { return PlayerSettings::fromEnvironment(filePlayer()); }
    void setFilePlayer(const PlayerSettings& player);

    // The player's keys in the file.
    static constexpr char kPlayerProgramKey[] = "player/program";
    static constexpr char kPlayerMagnetKey[] = "player/magnetCommand";
    static constexpr char kPlayerEd2kKey[] = "player/ed2kCommand";

    // Whether the keyword box keeps the keywords searched (and the window its result tabs);
    // on unless turned off.
    static constexpr char kHistoryOffKey[] = "search/historyOff";
    bool keepsSearchHistory() const {
        return !m_file->value(QLatin1String(kHistoryOffKey)).toBool();
    }
    void setKeepsSearchHistory(bool keep) {
        if (keep)
            m_file->remove(QLatin1String(kHistoryOffKey));
        else
            m_file->setValue(QLatin1String(kHistoryOffKey), true);
    }

    // The local sources (LocalSource::id) the user turned off in the settings dialog.
    static constexpr char kDisabledSourcesKey[] = "sources/disabled";
    QStringList disabledLocalSources() const {
        return m_file->value(QLatin1String(kDisabledSourcesKey)).toStringList();
    }
    void setDisabledLocalSources(const QStringList& ids) {
        if (ids.isEmpty())
            m_file->remove(QLatin1String(kDisabledSourcesKey));
        else
            m_file->setValue(QLatin1String(kDisabledSourcesKey), ids);
    }

    // The window's language (UiLanguage::kSettingKey): "zh", "en", empty for the system's.
    QString language() const {
        return m_file->value(QLatin1String(UiLanguage::kSettingKey)).toString();
    }
    void setLanguage(const QString& language) {
        if (language.isEmpty())
            m_file->remove(QLatin1String(UiLanguage::kSettingKey));
        else
            m_file->setValue(QLatin1String(UiLanguage::kSettingKey), language);
    }

    // The window's own state, read and written by the window.
    QSettings& file() { return *m_file; }
    // Writes the values to the file, readable and writable by its owner only. Returns why it
    // could not (for the user), empty when it could; either way the values hold for
    // this run.
    QString save();

private:
    void carryOverIni();
    // A QSettings that knows nothing of an earlier failed write, with the values of the one in
    // use.
    void renew();
    QString whyNotWritten() const;

    QString m_path;
    std::unique_ptr<QSettings> m_file;
};
