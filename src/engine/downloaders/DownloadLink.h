#pragma once

#include <QByteArray>
#include <QString>

#include "engine/downloaders/DownloadServerAddress.h"

// What a link is, as far as a download server cares.
enum class LinkKind { Unknown, Magnet, TorrentFile, Ed2k };

// magnet:?, ed2k://|file|, or an http(s) address taken to serve a .torrent file.
LinkKind KindOfLink(const QString& link);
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
