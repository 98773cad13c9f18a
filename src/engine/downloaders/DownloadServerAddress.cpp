#include "engine/downloaders/DownloadServerAddress.h"

#include <QUrl>

namespace {

struct KindTraits {
    DownloadServerKind kind;
    const char* name;
    int defaultPort;
    const char* defaultPath;
};

constexpr KindTraits kKinds[] = {
    {DownloadServerKind::Aria2, "aria2", 6800, "/jsonrpc"},
    {DownloadServerKind::QBittorrent, "qbittorrent", 8080, ""},
    {DownloadServerKind::Transmission, "transmission", 9091, "/transmission/rpc"},
    {DownloadServerKind::Amule, "amule", 4712, ""},
};

const KindTraits& TraitsOf(DownloadServerKind kind) {
    for (const KindTraits& traits : kKinds)
        if (traits.kind == kind) return traits;
    return kKinds[0];
}

QString BracketedHost(const QString& host) {
    return host.contains(u':') ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

bool Fail(QString* why, const QString& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

}  // namespace

QString KindName(DownloadServerKind kind) {
    return QLatin1String(TraitsOf(kind).name);
}

std::optional<DownloadServerAddress> DownloadServerAddress::parse(const QString& name,
                                                                  const QString& address,
                                                                  QString* why) {
    DownloadServerAddress server;
    server.name = name.trimmed();
    const QString text = address.trimmed();
    const qsizetype plus = text.indexOf(u'+');
    const qsizetype colon = text.indexOf(QStringLiteral("://"));
    if (plus <= 0 || colon < plus) {
        Fail(why, QStringLiteral("the address must begin with aria2+http://, qbittorrent+http://, "
                                 "transmission+http:// or amule+ec://"));
        return std::nullopt;
    }
    const QString kindText = text.first(plus).toLower();
    const QString transport = text.sliced(plus + 1, colon - plus - 1).toLower();
    const KindTraits* traits = nullptr;
    for (const KindTraits& candidate : kKinds)
        if (kindText == QLatin1String(candidate.name)) traits = &candidate;
    if (traits == nullptr) {
        Fail(why, QStringLiteral("unknown download server kind \"%1\" (aria2, qbittorrent, "
                                 "transmission or amule)")
                      .arg(kindText.left(32)));
        return std::nullopt;
    }
    server.kind = traits->kind;
    if (server.kind == DownloadServerKind::Amule) {
        if (transport != QStringLiteral("ec")) {
            Fail(why, QStringLiteral("an aMule address begins with amule+ec://"));
            return std::nullopt;
        }
    } else if (transport == QStringLiteral("https")) {
        server.tls = true;
    } else if (transport != QStringLiteral("http")) {
        Fail(why, QStringLiteral("%1 is reached over http or https").arg(traits->name));
        return std::nullopt;
    }
    // The rest read as an http URL, so that user, password and host decode as in any URL.
    const QUrl url(QStringLiteral("http") + text.sliced(colon), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        Fail(why, QStringLiteral("no host in the address"));
        return std::nullopt;
    }
    if (url.hasQuery() || url.hasFragment()) {
        Fail(why, QStringLiteral("the address has a query or fragment"));
        return std::nullopt;
    }
    server.host = url.host(QUrl::FullyDecoded);
    server.port = url.port(traits->defaultPort);
    server.user = url.userName(QUrl::FullyDecoded);
    server.password = url.password(QUrl::FullyDecoded);
    server.path = url.path(QUrl::FullyEncoded);
    if (server.path.isEmpty() || server.path == QStringLiteral("/"))
        server.path = QLatin1String(traits->defaultPath);
    switch (server.kind) {
        case DownloadServerKind::Aria2:
            if (!server.user.isEmpty() && server.user != QStringLiteral("token")) {
                Fail(why, QStringLiteral("aria2's secret is written token:SECRET@"));
                return std::nullopt;
            }
            break;
        case DownloadServerKind::QBittorrent:
            if (server.user.isEmpty()) {
                Fail(why, QStringLiteral("qBittorrent needs USER:PASS@ in the address"));
                return std::nullopt;
            }
            server.path.clear();
            break;
        case DownloadServerKind::Transmission:
            break;
        case DownloadServerKind::Amule:
            if (server.password.isEmpty()) {
                Fail(why, QStringLiteral("aMule needs its EC password as :PASS@ in the address"));
                return std::nullopt;
            }
            server.user.clear();
            server.path.clear();
            break;
    }
    return server;
}

QString DownloadServerAddress::toString() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setUserName(user);
    url.setPassword(password);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);
    QString text = url.toString(QUrl::FullyEncoded);
    // Kept percent-encoded: commas and '=' must not end an entry of QUIMB_DOWNLOADERS.
    text.replace(u',', QStringLiteral("%2C"));
    text.replace(u'=', QStringLiteral("%3D"));
    const QString transport = kind == DownloadServerKind::Amule
                                  ? QStringLiteral("ec")
                                  : (tls ? QStringLiteral("https") : QStringLiteral("http"));
    return KindName(kind) + QLatin1Char('+') + transport + text.sliced(4);
}

QString DownloadServerAddress::displayAddress() const {
    QString text = KindName(kind) + QLatin1Char('+');
    text += kind == DownloadServerKind::Amule
                ? QStringLiteral("ec")
                : (tls ? QStringLiteral("https") : QStringLiteral("http"));
    text += QStringLiteral("://");
    if (!user.isEmpty()) text += user + QLatin1Char('@');
    return text + BracketedHost(host) + QLatin1Char(':') + QString::number(port) + path;
}

QString DownloadServerAddress::httpOrigin() const {
    if (kind == DownloadServerKind::Amule) return {};
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + BracketedHost(host) +
           QLatin1Char(':') + QString::number(port);
}
