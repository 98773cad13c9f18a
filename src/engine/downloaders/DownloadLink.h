#pragma once

#include <QByteArray>
#include <QString>

#include "engine/downloaders/DownloadServerAddress.h"
#include "engine/results/LinkKind.h"

// What a link sent to a download server is: any http(s) address is taken to serve a .torrent
// file (and named when it serves none).
inline LinkKind KindOfSentLink(const QString& link) {
    return KindOfLink(link.trimmed(), /*givenAsDownload=*/true);
}
// "magnet", "torrent", "ed2k" (for messages); "unknown" otherwise.
QString LinkKindName(LinkKind kind);
// Whether a server of this kind can be given links of that kind.
bool ServerTakes(DownloadServerKind server, LinkKind link);

// The hash a download server lists the link's download under, in lower-case hex: a magnet's
// btih (40 digits), an ed2k link's eD2k hash (32); empty when the link names none.
QString HashOfLink(const QString& link);
// The info hash of a .torrent file (SHA-1 of its bencoded info dictionary) in lower-case hex;
// empty when the bytes are no torrent file.
QString TorrentInfoHash(const QByteArray& torrent);
