#include "gui/StoredSettings.h"

namespace {

constexpr char kPlayerProgram[] = "player/program";
constexpr char kPlayerMagnet[] = "player/magnetCommand";
constexpr char kPlayerEd2k[] = "player/ed2kCommand";

}  // namespace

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
    player.program = m_file.value(QLatin1String(kPlayerProgram)).toString().trimmed();
    player.magnetTemplate = m_file.value(QLatin1String(kPlayerMagnet)).toString().trimmed();
    player.ed2kTemplate = m_file.value(QLatin1String(kPlayerEd2k)).toString().trimmed();
    return player;
}

PlayerSettings StoredSettings::player() const {
    PlayerSettings player = filePlayer();
    const QString program = qEnvironmentVariable("QUIMB_PLAYER");
    if (!program.isEmpty()) player.program = program;
    return player;
}

void StoredSettings::setFilePlayer(const PlayerSettings& player) {
    const auto put = [this](const char* key, const QString& value) {
        if (value.trimmed().isEmpty())
            m_file.remove(QLatin1String(key));
        else
            m_file.setValue(QLatin1String(key), value.trimmed());
    };
    put(kPlayerProgram, player.program);
    put(kPlayerMagnet, player.magnetTemplate);
    put(kPlayerEd2k, player.ed2kTemplate);
}
