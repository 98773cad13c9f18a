#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "engine/dht/DhtTorrent.h"

struct sqlite3;

// What the index keeps of one torrent at most, whatever its peers sent: a torrent with a 10 MB
// name or 100,000 files costs the index a few hundred KiB, never more.
namespace dht_bounds {
inline constexpr qsizetype kMaxNameBytes = 1024;      // UTF-8, cut at a whole character
inline constexpr qsizetype kMaxPathBytes = 1024;      // each file's path
inline constexpr int kMaxFiles = 1000;                // files listed; fileCount keeps them all
inline constexpr qsizetype kMaxPathsBytes = 65536;    // every listed path together
inline constexpr qint64 kDefaultDiskCap = 2LL << 30;  // 2 GiB
// Matches of the text index a query ranks at most (the most recently added): bm25 costs most
// of a query on a common word.
inline constexpr int kRankedMatches = 5000;
}  // namespace dht_bounds

// The kind of content a torrent holds, by its largest listed file's extension (else its name's):
// what Torznab categories it answers to.
enum class DhtKind { Other = 0, Video = 1, Audio = 2, Program = 3, Document = 4 };
inline size_t qHash(DhtKind kind, size_t seed = 0) {
    return ::qHash(static_cast<int>(kind), seed);
}

// One torrent as a search finds it.
struct DhtIndexRow {
    QByteArray infoHash;  // 20 bytes
    QString name;
    qint64 totalSize = 0;
    int fileCount = 0;
    int peers = 0;
    DhtKind kind = DhtKind::Other;
    QDateTime firstSeen;
    QDateTime lastSeen;
    bool operator==(const DhtIndexRow&) const = default;
};

// A query on the index. The expression is a keyword box's text: AND, OR, NOT, groups and
// phrases as eD2k reads them, every word matched anywhere in the name or a file's path, in any
// case. An empty expression finds every torrent, the most recently seen first.
struct DhtIndexQuery {
    QString expression;
    std::optional<qint64> minSize;  // bytes
    std::optional<qint64> maxSize;
    std::optional<int> minPeers;
    QSet<DhtKind> kinds;  // empty: every kind
    int limit = 100;
    qint64 offset = 0;
    // When a query matches more torrents than this, the newest of them come first, unranked,
    // and the ranked rest (without them) follows.
    int unrankedFirst = 0;
    // Matches of the text index ranked at most, the most recently added.
    int rankedMatches = dht_bounds::kRankedMatches;
};

struct DhtIndexStats {
    qint64 torrents = 0;
    qint64 files = 0;        // every file of the torrents kept, listed or not
    qint64 bytesOnDisk = 0;  // the database and its write-ahead log
    qint64 bytesUsed = 0;    // of the database, the pages that hold data
    qint64 deleted = 0;      // hashes removed, never fetched again
};

// The local index of torrents the DHT crawler found: SQLite in WAL mode, full-text search over
// names and file paths with FTS5's trigram tokenizer (a Chinese word matches inside a name),
// ranked by bm25 and peers. Words shorter than three characters are looked up in a table of
// the single characters and pairs of Chinese, Japanese and Korean script, other short words by
// a scan. One
// object is one connection, used by one thread at a time; readers and a writer may each have
// their own on the same file at once.
class DhtIndex {
public:
    DhtIndex() = default;
    ~DhtIndex();
    DhtIndex(const DhtIndex&) = delete;
    DhtIndex& operator=(const DhtIndex&) = delete;

    // ~/.local/share/Quimb/dht.sqlite
    static QString defaultPath();
    // The index file a setting names: itself when not empty, else defaultPath().
    static QString pathOf(const QString& setting);
    // Whether the file at path exists and holds at least one torrent; creates nothing.
    static bool holdsAny(const QString& path);

    // Opens (creating it and its folder when writable) the index at path.
    bool open(const QString& path, QString* error = nullptr);
    // Opens an existing index for queries only.
    bool openForReading(const QString& path, QString* error = nullptr);
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    QString lastError() const { return m_error; }

    // Stores torrents in one transaction: new ones added, known ones updated (name, files, the
    // larger peers, the later last seen); hashes that are not 20 bytes and deleted hashes are
    // passed over. Everything is cut to dht_bounds. Then the disk cap is kept.
    bool store(const QList<DhtTorrent>& torrents);
    // Whether the hash is in the index or was deleted from it: such a hash is not fetched again.
    bool known(QByteArray infoHash);
    // Removes a torrent and remembers its hash as deleted.
    bool remove(const QByteArray& infoHash);
    // The torrent as stored (its files as far as they were kept); none when not in the index.
    std::optional<DhtTorrent> torrent(const QByteArray& infoHash);

    // Rows in rank order (query.unrankedFirst of them first), query.offset skipped, at most
    // query.limit; nothing and lastError() when the query failed or was interrupted.
    QList<DhtIndexRow> search(const DhtIndexQuery& query, bool* ok = nullptr);
    // The same rows handed to deliver batchRows at a time as they are read: the unranked first
    // ones as soon as the text index names them, the ranked ones once sorted; false and
    // lastError() when the query failed or was interrupted.
    bool search(const DhtIndexQuery& query, int batchRows,
                const std::function<void(const QList<DhtIndexRow>&)>& deliver);
    // Ends a search running on another thread at once (it returns with nothing).
    void interrupt();

    DhtIndexStats stats();

    // The most bytes the database's data may take; the torrents seen least recently go first.
    void setDiskCap(qint64 bytes) { m_diskCap = bytes; }
    qint64 diskCap() const { return m_diskCap; }

private:
    bool openWith(const QString& path, int flags, QString* error);
    bool exec(const char* sql);
    bool fail(const QString& what);
    bool keepDiskCap();
    bool buildGrams();
    qint64 bytesUsed();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_error;
    qint64 m_diskCap = dht_bounds::kDefaultDiskCap;
    bool m_grams = false;       // the table of short words is complete
    bool m_peersIndex = false;  // torrents_peers exists
};
