#include "engine/downloaders/DownloadLink.h"

#include <QCryptographicHash>

#include "engine/results/ContentKey.h"
#include "engine/results/SearchResult.h"

namespace {

// Bencode nesting deeper than this is no torrent file, and stops a hostile one early.
constexpr int kMaxDepth = 64;

// Moves at past one bencoded value; false when it is not one.
bool SkipValue(const QByteArray& data, qsizetype& at, int depth) {
    if (at >= data.size() || depth > kMaxDepth) return false;
    const char c = data[at];
    if (c == 'i') {
        const qsizetype end = data.indexOf('e', at + 1);
        if (end < 0) return false;
        at = end + 1;
        return true;
    }
    if (c == 'l' || c == 'd') {
        ++at;
        while (at < data.size() && data[at] != 'e')
            if (!SkipValue(data, at, depth + 1)) return false;
        if (at >= data.size()) return false;
        ++at;
        return true;
    }
    if (c >= '0' && c <= '9') {
        const qsizetype colon = data.indexOf(':', at);
        if (colon < 0 || colon - at > 10) return false;
        bool ok = false;
        const qlonglong length = data.mid(at, colon - at).toLongLong(&ok);
        if (!ok || length < 0 || length > data.size() - colon - 1) return false;
        at = colon + 1 + length;
        return true;
    }
    return false;
}

}  // namespace

QString LinkKindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::Magnet:
            return QStringLiteral("magnet");
        case LinkKind::TorrentFile:
            return QStringLiteral("torrent");
        case LinkKind::Ed2k:
            return QStringLiteral("ed2k");
        case LinkKind::None:
            break;
    }
    return QStringLiteral("unknown");
}

bool ServerTakes(DownloadServerKind server, LinkKind link) {
    if (server == DownloadServerKind::Amule) return link == LinkKind::Ed2k;
    return link == LinkKind::Magnet || link == LinkKind::TorrentFile;
}

QString HashOfLink(const QString& link) {
    SearchResult row;
    row.link = link.trimmed();
    const QString key = ContentKeyOf(row);
    const qsizetype colon = key.indexOf(u':');
    // The content key of an eD2k link also names the size ("HASH/SIZE"): a client lists the
    // hash alone.
    return colon < 0 ? QString() : key.sliced(colon + 1).section(u'/', 0, 0);
}

QString TorrentInfoHash(const QByteArray& torrent) {
    if (!torrent.startsWith('d')) return {};
    qsizetype at = 1;
    while (at < torrent.size() && torrent[at] != 'e') {
        const qsizetype keyStart = at;
        if (!SkipValue(torrent, at, 1)) return {};
        const QByteArray key = torrent.mid(keyStart, at - keyStart);
        const qsizetype valueStart = at;
        if (!SkipValue(torrent, at, 1)) return {};
        if (key == "4:info" && torrent[valueStart] == 'd')
            return QString::fromLatin1(
                QCryptographicHash::hash(torrent.mid(valueStart, at - valueStart),
                                         QCryptographicHash::Sha1)
                    .toHex());
    }
    return {};
}
