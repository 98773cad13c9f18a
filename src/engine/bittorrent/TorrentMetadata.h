#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// Bounds on what a torrent's metadata may make the program keep: metadata comes from peers.
namespace torrent_bounds {
inline constexpr qsizetype kMaxFiles = 10000;          // files listed; the rest only counted
inline constexpr qsizetype kMaxNameBytes = 499;        // the torrent's name, UTF-8 bytes
inline constexpr qsizetype kMaxPathBytes = 1024;       // a file's path, UTF-8 bytes
inline constexpr int kMaxTorrentFileBytes = 10 << 20;  // a .torrent file fetched over HTTP
}  // namespace torrent_bounds

// One file of a torrent.
struct TorrentFile {
    int index = 0;    // libtorrent's file index, the one to ask for it by
    QString path;     // as the torrent names it, folders separated by '/', untrusted
    qint64 size = 0;  // bytes
};

// What a torrent holds and the swarm as seen while its metadata was fetched.
struct TorrentMetadata {
    QString name;
    QString infoHashV1;  // 40 hex digits, empty for a v2-only torrent
    QString infoHashV2;  // 64 hex digits, empty for a v1-only torrent
    qint64 totalSize = 0;
    int pieceSize = 0;
    QList<TorrentFile> files;  // at most torrent_bounds::kMaxFiles, in the torrent's order
    int fileCount = 0;         // every file, listed or not (pad files left out)
    bool swarmSeen = false;    // false for a .torrent file read without asking the swarm
    int peers = 0;             // peers found (DHT, trackers, the link's peers), seeds included
    int seeds = 0;             // of them, those known to have every piece
};
Q_DECLARE_METATYPE(TorrentMetadata)

// text cut to at most maxBytes bytes of UTF-8, without a character that did not fit whole.
QString CutUtf8(const QString& text, qsizetype maxBytes);
