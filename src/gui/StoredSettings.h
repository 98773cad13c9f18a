#pragma once

#include <QSettings>
#include <QString>

#include "engine/settings/ServiceHosts.h"
#include "gui/CDapctrl1.h"

// The settings file (~/.config/Quimb/Quimb.conf by default): what the window remembers between
// runs (size, column widths, engine, user name; never the password) and what the settings
// dialog edits (the hosts, the server.met file, the player). An environment variable that is set
// wins over the file, the file over the built-in defaults.
class StoredSettings {
public:
    explicit StoredSettings(const QString& path = DefaultPath());
    // The platform's usual place for Quimb's settings.
    static QString DefaultPath();
    QString path() const { return m_file.fileName(); }

    // The hosts as the file has them over the defaults, and with the environment over that.
    ServiceHosts fileHosts() const;
    ServiceHosts hosts() const { return ServiceHosts::fromEnvironment(fileHosts()); }
    void setFileHosts(const ServiceHosts& hosts);

    PlayerSettings filePlayer() const;
    PlayerSettings player() const { return PlayerSettings::FromEnvironment(filePlayer()); }
    void setFilePlayer(const PlayerSettings& player);

    // The player's keys in the file.
    static constexpr char kPlayerProgramKey[] = "player/program";
    static constexpr char kPlayerMagnetKey[] = "player/magnetCommand";
    static constexpr char kPlayerEd2kKey[] = "player/ed2kCommand";

    // The window's own state, read and written by the window.
    QSettings& file() { return m_file; }
    void sync() { m_file.sync(); }

private:
    QSettings m_file;
};
