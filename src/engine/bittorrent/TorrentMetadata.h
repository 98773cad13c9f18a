#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include "engine/search/TorrentTools.h"

// Bounds on what a torrent's metadata may make the program keep: metadata comes from peers.
namespace torrent_bounds {
inline constexpr qsizetype kMaxFiles = 10000;          // files listed; the rest only counted
inline constexpr qsizetype kMaxNameBytes = 499;        // the torrent's name, UTF-8 bytes
inline constexpr qsizetype kMaxPathBytes = 1024;       // a file's path, UTF-8 bytes
inline constexpr int kMaxTorrentFileBytes = 10 << 20;  // a .torrent file fetched over HTTP
}  // namespace torrent_bounds

// text cut to at most maxBytes bytes of UTF-8, without a character that did not fit whole.
QString CutUtf8(const QString& text, qsizetype maxBytes);
