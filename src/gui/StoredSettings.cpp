#include "gui/StoredSettings.h"

StoredSettings::StoredSettings(const QString& path) : m_file(path, QSettings::IniFormat) {}

QString StoredSettings::DefaultPath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quimb"),
                     QStringLiteral("Quimb"))
        .fileName();
}

ServiceHosts StoredSettings::fileHosts() const {
    ServiceHosts hosts = ServiceHosts::defaults();
    for (const HostSetting& setting : kHostSettings) {
        const QString value = m_file.value(QLatin1String(setting.key)).toString().trimmed();
        if (!value.isEmpty()) hosts.*setting.member = value;
    }
    return hosts;
}

void StoredSettings::setFileHosts(const ServiceHosts& hosts) {
    const ServiceHosts defaults = ServiceHosts::defaults();
    for (const HostSetting& setting : kHostSettings) {
        const QString value = (hosts.*setting.member).trimmed();
        // A default is not written: a later version's default then applies.
        if (value.isEmpty() || value == defaults.*setting.member)
            m_file.remove(QLatin1String(setting.key));
        else
            m_file.setValue(QLatin1String(setting.key), value);
    }
}

PlayerSettings StoredSettings::filePlayer() const {
    PlayerSettings player;
    player.program = m_file.value(QLatin1String(kPlayerProgramKey)).toString().trimmed();
    player.magnetTemplate = m_file.value(QLatin1String(kPlayerMagnetKey)).toString().trimmed();
    player.ed2kTemplate = m_file.value(QLatin1String(kPlayerEd2kKey)).toString().trimmed();
    return player;
}

void StoredSettings::setFilePlayer(const PlayerSettings& player) {
    const auto put = [this](const char* key, const QString& value) {
        if (value.trimmed().isEmpty())
            m_file.remove(QLatin1String(key));
        else
            m_file.setValue(QLatin1String(key), value.trimmed());
    };
    put(kPlayerProgramKey, player.program);
    put(kPlayerMagnetKey, player.magnetTemplate);
    put(kPlayerEd2kKey, player.ed2kTemplate);
}
