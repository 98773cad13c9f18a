#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "engine/search/TorrentTools.h"

// Where played content is kept, and how much of it.
struct PlayCacheSettings {
    static constexpr qint64 kDefaultLimitBytes = qint64(4) << 30;
    // The settings file's key and the environment variable (which wins) of the limit: bytes, or
    // a number with K, M, G or T ("4G", "500M").
    static constexpr const char* kLimitKey = kPlayCacheLimitKey;
    static constexpr char kLimitVariable[] = "QUIMB_PLAY_CACHE_LIMIT";

    QString folder;  // empty: defaultFolder()
    qint64 limitBytes = kDefaultLimitBytes;

    // $XDG_CACHE_HOME/Quimb/play, by default ~/.cache/Quimb/play.
    static QString defaultFolder();
    // The settings with the limit of fileValue (the settings file's text, empty when unset),
    // overridden by the environment. A text that is no size is named in problem and the
    // default stands.
    static PlayCacheSettings read(const QString& fileValue, QString* problem = nullptr);
};

// One torrent's content in the play cache: a folder named by its info hash.
struct PlayCacheEntry {
    QString name;
    QString path;
    qint64 bytes = 0;  // on disk (a file that is still arriving takes less than its size)
    QDateTime used;    // when it was last played
};

// What making room did.
struct PlayCacheTrim {
    qint64 heldBytes = 0;  // what the cache holds afterwards
    qint64 limitBytes = 0;
    qint64 neededBytes = 0;
    QStringList notRemoved;  // the entries' paths that could not be removed

    bool kept() const { return heldBytes + neededBytes <= limitBytes; }
};

// The play cache: each played torrent's files under a folder of their own, the least recently
// played removed first when the cache holds more than its limit. Files inside an entry are
// placed by SafeRelativePath, never by their names in the metadata alone.
class PlayCache {
public:
    explicit PlayCache(PlayCacheSettings settings = {});

    const QString& folder() const { return m_folder; }
    qint64 limitBytes() const { return m_limitBytes; }

    // The folder of the torrent with this info hash (hex), made when missing and marked as
    // played now; empty, with the reason in error, when it cannot be made.
    QString entryFolder(const QString& infoHash, QString* error = nullptr) const;
    // The entries, the least recently played first.
    QList<PlayCacheEntry> entries() const;
    // Removes entries, the least recently played first, until the cache has room for needed
    // more bytes within its limit; those named in keep (being played) stay.
    PlayCacheTrim makeRoom(qint64 needed, const QStringList& keep = {}) const;

private:
    QString m_folder;
    qint64 m_limitBytes;
};

// For the user when the limit could not be kept ("the play cache holds 1.00G and needs 5.20G
// more, more than its limit of 4.00G: what is being played does not fit"); empty when it was.
QString PlayCacheTrimText(const PlayCacheTrim& trim);
