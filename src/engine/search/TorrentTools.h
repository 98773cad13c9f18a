#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class NetworkThread;

// What the front doors do with a torrent link besides finding it: look into it, and play it
// while it arrives. The program's BitTorrent part provides both through RegisteredTorrentTools()
// (registry/EngineRegistry.h), so that the window and the CLI know these types and no more of it.

// One file of a torrent.
struct TorrentFile {
    int index = 0;    // the torrent's own file index, the one to ask for it by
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
    QList<TorrentFile> files;  // a bounded number, in the torrent's order
    int fileCount = 0;         // every file, listed or not (pad files left out)
    bool swarmSeen = false;    // false for a .torrent file read without asking the swarm
    int peers = 0;             // peers found (DHT, trackers, the link's peers), seeds included
    int seeds = 0;             // of them, those known to have every piece
};
Q_DECLARE_METATYPE(TorrentMetadata)

// How a play goes, for the user.
struct TorrentStreamState {
    bool metadata = false;    // the torrent's metadata is known
    bool buffering = false;   // a reader waits for bytes that are not ready
    int peers = 0;            // connected
    int seeds = 0;            // of them, with every piece
    int peersFound = 0;       // known to the session, connected or not
    qint64 downloadRate = 0;  // payload bytes per second
    qint64 readyBytes = 0;    // of the file, ready to be read
    qint64 fileSize = 0;
};
Q_DECLARE_METATYPE(TorrentStreamState)

// The file a play has chosen.
struct TorrentStreamFile {
    int index = -1;
    QString name;       // the torrent's name
    QString path;       // inside the torrent's cache folder, made safe
    QString localPath;  // where it is written
    qint64 size = 0;
    int fileCount = 0;
};
Q_DECLARE_METATYPE(TorrentStreamFile)

// Why a play ended before it began.
enum class TorrentStreamFailure {
    Failed,      // the link, the torrent or the cache
    TimedOut,    // no metadata in time
    NoSuchFile,  // the file asked for is not in the torrent
};

// The settings file's key of the play cache's limit.
inline constexpr char kPlayCacheLimitKey[] = "play/cacheLimit";

// A play as a front door asks for it; the session and the cache's folder come from the
// environment, as for every play.
struct TorrentPlayRequest {
    QString link;                 // a magnet link, or an http(s) link to a .torrent file
    bool linkIsDownload = false;  // an indexer gave link as the torrent's download
    int fileIndex = -1;           // the torrent's file to play; -1: the largest video file
    QString cacheLimit;           // the settings file's limit of the play cache; empty: default
};

// A torrent's metadata fetched for a front door: lives on its thread and reports through
// queued signals. One fetch at a time; destroying it cancels the fetch.
class TorrentMetadataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 60000;
    using QObject::QObject;

    virtual void setTimeoutMs(int timeoutMs) = 0;
    // Fetches link's metadata: swarmChanged while peers are found, then fetched or failed. A
    // fetch still running is cancelled. linkIsDownload: an indexer gave link as the torrent's
    // download, whatever its name ends in.
    virtual void fetch(const QString& link, bool linkIsDownload = false) = 0;
    // Ends the running fetch at once; no signal follows.
    virtual void cancel() = 0;

signals:
    void swarmChanged(int peers, int seeds);
    void fetched(const TorrentMetadata& metadata);
    // Nothing came: timedOut when the time limit passed, else the reason.
    void failed(const QString& reason, bool timedOut);
};

// One play for a front door: lives on its thread and reports through queued signals.
// Destroying it, or stop, removes the torrent and closes the stream's port.
class TorrentStreamPlay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts playing; a play still running is stopped first. Settings that cannot be read are
    // said through notice.
    virtual void start(const TorrentPlayRequest& request) = 0;
    // Ends the play at once; no signal follows.
    virtual void stop() = 0;

signals:
    // The stream is served at url (on 127.0.0.1): hand it to the player.
    void started(const QUrl& url, const TorrentStreamFile& file);
    void stateChanged(const TorrentStreamState& state);
    void notice(const QString& text);
    void failed(const QString& reason, TorrentStreamFailure failure);
};

struct TorrentTools {
    QString id;  // the folder that provides them: "bittorrent"
    // A metadata source and a play whose work runs on network, with the program's one
    // BitTorrent session of that thread (made on first use, from the environment's settings).
    std::function<TorrentMetadataSource*(NetworkThread& network, QObject* parent)> metadata;
    std::function<TorrentStreamPlay*(NetworkThread& network, QObject* parent)> play;
    // What is wrong with the environment's BitTorrent settings (each entry left out is named).
    std::function<QStringList()> settingsProblems;
};
