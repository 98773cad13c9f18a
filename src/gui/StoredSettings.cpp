#include "gui/StoredSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

StoredSettings::StoredSettings(const QString& path)
    : m_path(path), m_file(std::make_unique<QSettings>(path, QSettings::NativeFormat)) {
    carryOverIni();
}

QString StoredSettings::defaultPath() {
    // Where QSettings puts the native format's user file for organisation and application
    // "Quimb".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quimb/Quimb.conf");
}

void StoredSettings::carryOverIni() {
    const QFileInfo conf(m_path);
    if (conf.fileName() != QStringLiteral("Quimb.conf") || conf.exists()) return;
    const QString ini = conf.dir().filePath(QStringLiteral("Quimb.ini"));
    if (!QFileInfo(ini).isFile()) return;
    const QSettings old(ini, QSettings::IniFormat);
    for (const QString& key : old.allKeys()) m_file->setValue(key, old.value(key));
    // Once Quimb.conf exists the old file is not read again. Should this write fail, the values
    // still hold for this run, the next save says why, and the next start reads them again.
    save();
}

void StoredSettings::renew() {
    auto fresh = std::make_unique<QSettings>(m_path, QSettings::NativeFormat);
    const QStringList keys = m_file->allKeys();
    for (const QString& key : fresh->allKeys())
        if (!keys.contains(key)) fresh->remove(key);
    for (const QString& key : keys) fresh->setValue(key, m_file->value(key));
    m_file = std::move(fresh);
}

QString StoredSettings::save() {
    // QSettings keeps the first error it met for good: this write is judged on its own.
    if (m_file->status() != QSettings::NoError) renew();
    const QFileInfo before(m_path);
    if (!before.exists() && !m_file->allKeys().isEmpty()) {
        // Created owner-only while still empty; QSettings' later writes keep the file's mode.
        QDir().mkpath(before.absolutePath());
        QFile create(m_path);
        if (create.open(QIODevice::WriteOnly)) create.setPermissions(kOwnerOnly);
    }
    m_file->sync();
    const QFileInfo after(m_path);
    const bool written =
        m_file->status() == QSettings::NoError &&
        (after.exists() ? after.isFile() && after.isWritable() : m_file->allKeys().isEmpty());
    if (!written) return whyNotWritten();
    if (after.exists()) QFile::setPermissions(m_path, kOwnerOnly);
    return {};
}

QString StoredSettings::whyNotWritten() const {
    const QFileInfo info(m_path);
    if (info.isDir()) return tr("这个位置是一个文件夹");
    if (info.exists()) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadWrite)) return tr("文件是只读的");
    }
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) return tr("无法建立所在的文件夹");
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".Quimb.XXXXXX")));
    if (!probe.open()) return tr("所在的文件夹是只读的");
    return tr("写入失败");
}

ServiceHosts StoredSettings::fileHosts() const {
    ServiceHosts hosts = ServiceHosts::defaults();
    for (const HostSetting& setting : kHostSettings) {
        const QString value = m_file->value(QLatin1String(setting.key)).toString().trimmed();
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
            m_file->remove(QLatin1String(setting.key));
        else
            m_file->setValue(QLatin1String(setting.key), value);
    }
}

PlayerSettings StoredSettings::filePlayer() const {
    PlayerSettings player;
    player.program = m_file->value(QLatin1String(kPlayerProgramKey)).toString().trimmed();
    player.magnetTemplate = m_file->value(QLatin1String(kPlayerMagnetKey)).toString().trimmed();
    player.ed2kTemplate = m_file->value(QLatin1String(kPlayerEd2kKey)).toString().trimmed();
    return player;
}

void StoredSettings::setFilePlayer(const PlayerSettings& player) {
    const auto put = [this](const char* key, const QString& value) {
        if (value.trimmed().isEmpty())
            m_file->remove(QLatin1String(key));
        else
            m_file->setValue(QLatin1String(key), value.trimmed());
    };
    put(kPlayerProgramKey, player.program);
    put(kPlayerMagnetKey, player.magnetTemplate);
    put(kPlayerEd2kKey, player.ed2kTemplate);
}
