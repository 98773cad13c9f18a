#pragma once

#include <QObject>

#include "engine/bittorrent/TorrentMetadata.h"
#include "engine/bittorrent/TorrentSessionSettings.h"

class MetadataJob;
class NetworkThread;

// A front door's handle on a torrent's metadata: lives on the front door's thread, runs the
// fetch on the network thread (the program's BitTorrent session is made there on the first
// fetch of a magnet link) and reports through queued signals, so the caller never waits. One
// fetch at a time; destroying the handle cancels it.
class MetadataFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 60000;

    MetadataFetcher(NetworkThread& network, const TorrentSessionSettings& settings,
                    QObject* parent = nullptr);
    ~MetadataFetcher() override;

    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    // Where libtorrent is told content would go; nothing is written there. Default: a folder
    // under the user's cache folder, never created.
    void setSavePath(const QString& path) { m_savePath = path; }

    // Fetches link's metadata (a magnet link or an http(s) link to a .torrent file): swarmChanged
    // while peers are found, then fetched or failed. A fetch still running is cancelled.
    // linkIsDownload: an indexer gave link as the torrent's download, whatever its name ends in.
    void fetch(const QString& link, bool linkIsDownload = false);
    // Ends the running fetch at once (its torrent leaves the session); no signal follows.
    void cancel();

signals:
    void swarmChanged(int peers, int seeds);
    void fetched(const TorrentMetadata& metadata);
    // Nothing came: timedOut when the time limit passed, else the reason.
    void failed(const QString& reason, bool timedOut);

private:
    NetworkThread& m_network;
    TorrentSessionSettings m_settings;
    int m_timeoutMs = kDefaultTimeoutMs;
    QString m_savePath;
    MetadataJob* m_job = nullptr;  // lives on the network thread; deleted through deleteLater
    int m_generation = 0;          // the running fetch, so that a cancelled one's signals drop
};
