#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include "engine/search/TorrentTools.h"

// One torrent the DHT crawler has seen: its info hash and the metadata its peers gave, as the
// index keeps it.
struct DhtTorrent {
    QByteArray infoHash;       // 20 bytes (v1)
    QString name;              // bounded, as TorrentMetadata's
    qint64 totalSize = 0;      // bytes
    QList<TorrentFile> files;  // bounded; paths untrusted
    int fileCount = 0;         // every file, listed or not
    int peers = 0;             // peers found for it
    QDateTime firstSeen;       // UTC
    QDateTime lastSeen;        // UTC
};
Q_DECLARE_METATYPE(DhtTorrent)
