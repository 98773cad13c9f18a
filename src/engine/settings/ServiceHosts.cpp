#include "engine/settings/ServiceHosts.h"

#include <QByteArray>
#include <QUrl>
#include <cstdlib>

namespace {

void override(QString& host, const char* variable) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') host = QString::fromLocal8Bit(value).trimmed();
}

}  // namespace

ServiceHosts ServiceHosts::defaults() {
    // Our own hosts are not public yet: the .invalid names fail fast until they are configured.
    return ServiceHosts{
        QStringLiteral("service.quimb.invalid"),
        QStringLiteral("stats.quimb.invalid"),
        QStringLiteral("magnet.quimb.invalid"),
        QStringLiteral("pan.baidu.com"),
        QStringLiteral("passport.baidu.com"),
        QStringLiteral("passport.baidu.com"),
        QString(),
    };
}

ServiceHosts ServiceHosts::fromEnvironment(ServiceHosts base) {
    for (const HostSetting& setting : kHostSettings)
        override(base.*setting.member, setting.variable);
    return base;
}

QString HostUrl(const QString& host, QStringView defaultScheme) {
    if (host.contains(QStringLiteral("://"))) return host;
    return defaultScheme.toString() + QStringLiteral("://") + host;
}

QString RequestUrl(const QString& host, QStringView defaultScheme, const QString& pathAndQuery) {
    QUrl url(HostUrl(host, defaultScheme), QUrl::TolerantMode);
    const qsizetype query = pathAndQuery.indexOf(u'?');
    QString path = query < 0 ? pathAndQuery : pathAndQuery.first(query);
    if (!path.startsWith(u'/')) path.prepend(u'/');
    // Escapes already in the text stay as they are (TolerantMode keeps "%E4" and passes "%"
    // followed by anything else as "%25").
    url.setPath(path, QUrl::TolerantMode);
    if (query >= 0) url.setQuery(pathAndQuery.sliced(query + 1), QUrl::TolerantMode);
    return QString::fromUtf8(url.toEncoded());
}

bool IsHostSet(const QString& host) {
    QString name = host.trimmed();
    if (const qsizetype scheme = name.indexOf(QStringLiteral("://")); scheme >= 0)
        name = name.sliced(scheme + 3);
    name = name.section(u'/', 0, 0).section(u':', 0, 0);
    if (name.endsWith(u'.')) name.chop(1);
    return !name.isEmpty() && !name.endsWith(QStringLiteral(".invalid"), Qt::CaseInsensitive) &&
           name.compare(QStringLiteral("invalid"), Qt::CaseInsensitive) != 0;
}

QString NotSetUpReason(const QString& how) {
    return QStringLiteral("not set up: ") + how;
}

bool IsNotSetUpReason(const QString& reason) {
    return reason.startsWith(QStringLiteral("not set up"));
}
