/*
 * Builds the BitTorrent session's DHT bootstrap nodes and listen addresses. It starts from
 * defaults and replaces each list from its environment variable when the value parses. It also
 * tells whether any bootstrap node is on a local network. ParseEndpointList checks host:port text,
 * and IsLocalNetworkHost classifies a host by its address.
 */
#include "engine/bittorrent/TorrentSessionSettings.h"

#include <QHostAddress>
#include <algorithm>
#include <array>

namespace {

// The host of "host:port" or "[v6]:port".
QString HostOf(const QString& endpoint) {
    // For example, "[::1]:6881" gives "::1" and "host.example:6881" gives "host.example"; text
    // without a colon comes back whole.
    if (endpoint.startsWith(u'[')) return endpoint.mid(1, endpoint.indexOf(u']') - 1);
    return endpoint.left(endpoint.lastIndexOf(u':'));
}

bool IsLocalV4(quint32 ip) {
    const quint32 a = ip >> 24;
    const quint32 b = (ip >> 16) & 0xFF;
    // Class A networks without public hosts, whose traffic libtorrent's DHT ignores.
    static constexpr std::array<quint32, 18> kDark = {3,  6,  7,  9,  11, 19, 21, 22, 25,
                                                      26, 28, 29, 30, 33, 34, 48, 51, 56};
    if (std::find(kDark.begin(), kDark.end(), a) != kDark.end()) return true;
    return a == 0 || a == 10 || a == 127 || (a == 172 && b >= 16 && b < 32) ||
           (a == 192 && b == 168) || (a == 100 && b >= 64 && b < 128) || (a == 169 && b == 254) ||
           (ip >> 8) == 0xC00000 || (ip >> 8) == 0xC00002 || (a == 198 && (b == 18 || b == 19)) ||
           (ip >> 8) == 0xC63364 || (ip >> 8) == 0xCB0071 || a >= 224;
}

}  // namespace

TorrentSessionSettings TorrentSessionSettings::defaults() {
    TorrentSessionSettings settings;
    settings.bootstrap = {
        QStringLiteral("dht.libtorrent.org:25401"), QStringLiteral("router.bittorrent.com:6881"),
        QStringLiteral("router.utorrent.com:6881"), QStringLiteral("dht.transmissionbt.com:6881")};
    // Port 0 on every IPv4 and IPv6 interface lets the system pick the listening port.
    settings.listen = {QStringLiteral("0.0.0.0:0"), QStringLiteral("[::]:0")};
    return settings;
}

TorrentSessionSettings TorrentSessionSettings::fromEnvironment(QStringList* problems) {
    TorrentSessionSettings settings = defaults();
    const auto read = [problems](const char* variable, QStringList& target) {
        const QString value = qEnvironmentVariable(variable).trimmed();
        // An unset or blank variable keeps the default; one bad entry rejects the whole list,
        // keeps the default and records a problem.
        if (value.isEmpty()) return;
        QString problem;
        const QStringList entries = ParseEndpointList(value, &problem);
        if (!problem.isEmpty()) {
            if (problems != nullptr)
                *problems << QStringLiteral("%1: %2; the default is used")
                                 .arg(QLatin1String(variable), problem);
            return;
        }
        target = entries;
    };
    // "off" empties the bootstrap list, and an empty list turns DHT off in SessionSettingsPack.
    if (qEnvironmentVariable(kBootstrapVariable).trimmed() == QLatin1String("off"))
        settings.bootstrap.clear();
    else
        read(kBootstrapVariable, settings.bootstrap);
    read(kListenVariable, settings.listen);
    return settings;
}

bool TorrentSessionSettings::localNetwork() const {
    return std::any_of(bootstrap.begin(), bootstrap.end(),
                       [](const QString& node) { return IsLocalNetworkHost(HostOf(node)); });
}

QStringList ParseEndpointList(const QString& text, QString* problem) {
    QStringList entries;
    for (QString entry : text.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        const qsizetype colon = entry.lastIndexOf(u':');
        bool ok = false;
        // The port is what follows the last colon, a number up to 65535; a colon at index 0, or no
        // colon at all, fails.
        const uint port = colon > 0 ? entry.mid(colon + 1).toUInt(&ok) : 0;
        QString host = HostOf(entry);
        const bool bracketed = entry.startsWith(u'[');
        // For example, "[::1]:6881" passes because "]" sits just before the port's colon and "::1"
        // is IPv6, while "::1:6881" fails because its unbracketed host holds a colon.
        const bool hostOk =
            !host.isEmpty() &&
            (bracketed ? entry.at(colon - 1) == u']' &&
                             QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol
                       : !host.contains(u':') && !host.contains(u' '));
        if (!ok || port > 65535 || !hostOk) {
            if (problem != nullptr)
                *problem = QStringLiteral("'%1' is not host:port").arg(entry.left(100));
            return {};
        }
        entries << entry;
    }
    // Text with no entries at all, such as ",,", is an error too.
    if (entries.isEmpty() && problem != nullptr) *problem = QStringLiteral("no host:port given");
    return entries;
}

bool IsLocalNetworkHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    if (address.isNull()) return false;  // a name: where it leads is the public internet's
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // IPv4 goes to IsLocalV4; IPv6 counts as local when it is loopback, link-local, unique local
    // or site-local.
    if (isV4) return IsLocalV4(v4);
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
        address.isSiteLocal())
        return true;
    return false;
}
