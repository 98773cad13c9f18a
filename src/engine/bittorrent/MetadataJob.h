#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <libtorrent/torrent_handle.hpp>

#include "engine/bittorrent/TorrentMetadata.h"
#include "engine/bittorrent/TorrentSessionSettings.h"

class HttpFetcher;
class NetworkThread;
class TorrentSession;

// The metadata of a torrent as the program keeps it: pad files left out, names and paths cut to
// the bounds, at most torrent_bounds::kMaxFiles files listed. No swarm.
TorrentMetadata MetadataOfTorrent(const lt::torrent_info& info);

// How a metadata fetch runs.
struct MetadataRequest {
    QString link;                    // a magnet link, or an http(s) link to a .torrent file
    bool linkIsDownload = false;     // an indexer gave link as the torrent's download
    int timeoutMs = 60000;           // the whole fetch
    QString savePath;                // where libtorrent would put content (it writes none)
    TorrentSessionSettings session;  // for the session, when this fetch makes it
    QString caFile;                  // HTTPS authorities besides the system's
};

// One metadata fetch on the network thread: a .torrent file read over HTTP, or a magnet's
// torrent added to the session in upload mode (metadata only, nothing written) until its
// metadata arrives or the time is up. Destroying it removes the torrent it added.
class MetadataJob : public QObject {
    Q_OBJECT
public:
    MetadataJob(NetworkThread& network, const MetadataRequest& request, QObject* parent = nullptr);
    ~MetadataJob() override;
    void start();

signals:
    // The swarm as seen so far.
    void swarmChanged(int peers, int seeds);
    void fetched(const TorrentMetadata& metadata);
    void failed(const QString& reason, bool timedOut);

private:
    void startMagnet();
    void onAlert(lt::alert* alert);
    void finishWithMetadata();
    void fail(const QString& reason, bool timedOut = false);
    int peersFound() const;

    NetworkThread& m_network;
    MetadataRequest m_request;
    QPointer<TorrentSession> m_session;
    lt::torrent_handle m_handle;
    bool m_added = false;  // this fetch added the torrent, and removes it
    bool m_done = false;
    int m_fetch = 0;
    QTimer* m_deadline;      // a child, so that it moves to the network thread with the job
    QSet<QString> m_peers;   // endpoints found through the DHT, the link and connections
    int m_trackerPeers = 0;  // peers the trackers named, which they name by count only
    int m_seeds = 0;
    int m_ownPort = 0;  // the session's listen port, once asked
};
