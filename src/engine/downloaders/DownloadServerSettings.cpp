#include "engine/downloaders/DownloadServerSettings.h"

#include <QSettings>

namespace {

constexpr char kSection[] = "downloaders";

void Add(QList<DownloadServerAddress>& servers, const QString& name, const QString& address,
         QStringList* problems) {
    QString why;
    const auto server = DownloadServerAddress::parse(name, address, &why);
    QString problem;
    if (name.trimmed().isEmpty())
        problem = QStringLiteral("a download server without a name");
    else if (!server)
        problem = QStringLiteral("download server %1: %2").arg(name.trimmed(), why);
    else
        for (const DownloadServerAddress& other : std::as_const(servers))
            if (other.name == server->name)
                problem = QStringLiteral("download server %1 is named twice").arg(server->name);
    if (problem.isEmpty())
        servers << *server;
    else if (problems != nullptr)
        *problems << problem;
}

}  // namespace

QList<DownloadServerAddress> ReadDownloadServers(QSettings& file, QStringList* problems) {
    QList<DownloadServerAddress> servers;
    const int count = file.beginReadArray(QLatin1String(kSection));
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        Add(servers, file.value(QStringLiteral("name")).toString(),
            file.value(QStringLiteral("address")).toString(), problems);
    }
    file.endArray();
    return servers;
}

void WriteDownloadServers(QSettings& file, const QList<DownloadServerAddress>& servers) {
    file.remove(QLatin1String(kSection));
    if (servers.isEmpty()) return;
    file.beginWriteArray(QLatin1String(kSection), static_cast<int>(servers.size()));
    for (int i = 0; i < servers.size(); ++i) {
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("name"), servers[i].name);
        file.setValue(QStringLiteral("address"), servers[i].toString());
    }
    file.endArray();
}

QList<DownloadServerAddress> ParseDownloadServers(const QString& value, QStringList* problems) {
    QList<DownloadServerAddress> servers;
    for (const QString& entry : value.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0) {
            if (problems != nullptr)
                *problems << QStringLiteral("%1: an entry is NAME=ADDRESS")
                                 .arg(QLatin1String(kDownloadersVariable));
            continue;
        }
        Add(servers, entry.first(equals), entry.sliced(equals + 1), problems);
    }
    return servers;
}

QList<DownloadServerAddress> DownloadServersFromEnvironment(
    const QList<DownloadServerAddress>& fileServers, QStringList* problems) {
    const QString value = qEnvironmentVariable(kDownloadersVariable).trimmed();
    if (value.isEmpty()) return fileServers;
    return ParseDownloadServers(value, problems);
}
