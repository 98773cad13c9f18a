#pragma once

#include <QString>
#include <QStringList>

// Hands a link to the program the desktop opens its scheme with (a torrent client for magnet
// links, an eD2k client for ed2k links). The desktop's choice is asked of xdg-mime, which reads
// the same mimeapps.list files as xdg-open; the program is then started from its desktop entry
// with the link as one argument, untouched: an ed2k link is not a valid URL ("|" in its host),
// so it cannot go through QUrl, and xdg-open 1.1.3 takes "ed2k:…" for a file name.
namespace link_handoff {

// What a link is to a download tool. Only these go to another program: a link of any other
// kind (javascript:, file:, data:, a web page, an unknown scheme) would be opened by whatever
// the desktop opens it with.
enum class DownloadKind {
    None,         // not a download link
    Magnet,       // magnet:
    Ed2k,         // ed2k:
    TorrentFile,  // http(s) to a .torrent file, or an indexer's own download link
};
// The kind of link: magnet: and ed2k: by their scheme; an http(s) link with a host when its path
// ends in ".torrent", or any such link when an indexer gave it as the item's download
// (fromIndexer); None otherwise.
DownloadKind DownloadKindOf(const QString& link, bool fromIndexer);
// Whether a download link of kind is a torrent (cloud play streams those).
inline bool IsTorrent(DownloadKind kind) {
    return kind == DownloadKind::Magnet || kind == DownloadKind::TorrentFile;
}

// The link's scheme, lower case: "magnet", "ed2k"; empty when it has none.
QString SchemeOf(const QString& link);
// The desktop entry (a .desktop file's path) registered for scheme; empty when there is none.
QString HandlerEntry(const QString& scheme);
// The desktop entry of the program that takes download links of kind: the scheme's for magnet
// and eD2k links, the one for torrent files (application/x-bittorrent, else the magnet
// scheme's) for http(s) links; empty when there is none.
QString DownloaderEntry(DownloadKind kind);
// The program and arguments of the entry's Exec line for link; empty when it has none.
QStringList CommandFor(const QString& entryPath, const QString& link);
// Starts the entry's program with link; false when it could not be started.
bool Open(const QString& entryPath, const QString& link);

}  // namespace link_handoff
