#pragma once

#include <QString>

// What kind of download a link is. Only these go to another program or a download server: a
// link of any other kind (javascript:, file:, data:, a web page, an unknown scheme) would be
// opened by whatever the desktop opens it with.
enum class LinkKind {
    None,         // not a download link
    Magnet,       // magnet:
    Ed2k,         // ed2k:
    TorrentFile,  // http(s) to a .torrent file, or a link its source gave as the download
};

// The link's scheme, lower case: "magnet", "ed2k"; empty when it has none.
QString LinkScheme(const QString& link);
// The kind of link: magnet: and ed2k: by their scheme; an http(s) link with a host when its path
// ends in ".torrent", or any such link when its source gave it as the download
// (givenAsDownload: an indexer's item, a link the user sends to a download server); None
// otherwise.
LinkKind KindOfLink(const QString& link, bool givenAsDownload);
// Whether a download link of kind is a torrent.
inline bool IsTorrent(LinkKind kind) {
    return kind == LinkKind::Magnet || kind == LinkKind::TorrentFile;
}
