#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <deque>
#include <functional>
#include <libtorrent/fwd.hpp>
#include <libtorrent/socket.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <map>
#include <memory>
#include <vector>

#include "engine/bittorrent/TorrentSessionSettings.h"
#include "engine/dht/DhtTorrent.h"

class NetworkThread;
class QTimer;
class TorrentSession;

// How a crawl runs.
struct DhtCrawlSettings {
    TorrentSessionSettings session;  // for the session, when the crawl makes it
    int maxFetches = 32;             // metadata fetches at once
    int fetchTimeoutMs = 20000;      // one fetch, from the first peer lookup
    int maxSamplesInFlight = 8;      // sample_infohashes queries awaiting an answer
    int sampleTimeoutMs = 5000;      // a query's answer, after which the node counts as silent
    int maxQueued = 100000;          // hashes waiting for a fetch; the rest are dropped
    int bytesPerSecond = 0;          // the session's upload and download cap while crawling; 0 none

    // The defaults, the session read from the environment (problems names what it left out).
    static DhtCrawlSettings fromEnvironment(QStringList* problems = nullptr);
};

// What a crawl has done so far.
struct DhtCrawlProgress {
    qint64 nodesAsked = 0;     // sample_infohashes queries answered
    qint64 hashesSampled = 0;  // distinct info hashes the nodes named
    qint64 hashesKnown = 0;    // of them, those already known, not fetched
    qint64 queued = 0;         // waiting for a fetch
    int fetching = 0;          // fetches running
    qint64 fetched = 0;        // torrents whose metadata came
    qint64 failed = 0;         // fetches that ran out of time or failed
    double fetchedPerMinute = 0;
};
Q_DECLARE_METATYPE(DhtCrawlProgress)

// Crawls the BitTorrent DHT on the program's libtorrent session, on the network thread: asks
// nodes for samples of the info hashes they store (BEP 51 sample_infohashes, a random target
// each, following the nodes every answer names, asking a node again only after the interval
// it gives and less often while it tells nothing new), and fetches the metadata of each hash
// not yet known in metadata-only mode, with its own DHT peer lookup whose peers it hands to the
// fetch, and a get_peers straight to the nodes that named the hash (they store its peers; the
// lookup may end at nodes that do not). A bounded number of fetches run at once, each with a time
// limit. Driven by the session's alerts; its one timer wakes it for the next deadline only.
// Addresses outside the public internet are never asked unless the bootstrap nodes are on such a
// network.
//
// Made on any thread, moved to the network thread, started and stopped there (queued calls);
// stop (and destruction) takes its torrents out of the session and lifts its caps.
class DhtCrawler : public QObject {
    Q_OBJECT
public:
    using KnownCheck = std::function<bool(const QByteArray& infoHash)>;

    DhtCrawler(NetworkThread& network, const DhtCrawlSettings& settings, QObject* parent = nullptr);
    ~DhtCrawler() override;

    // Whether a hash (20 bytes) is already in the index: those are not fetched. Called on the
    // network thread; set before start.
    void setKnown(KnownCheck known) { m_known = std::move(known); }

    void start();
    void stop();

signals:
    // A torrent whose metadata came, bounded as TorrentMetadata is.
    void torrentFound(const DhtTorrent& torrent);
    // A fetch begins for this hash (20 bytes).
    void fetchStarted(const QByteArray& infoHash);
    // At most a few times a second while something changes, and once when the crawl stops.
    void progressChanged(const DhtCrawlProgress& progress);
    // The crawl cannot run (no DHT).
    void failed(const QString& reason);

private:
    struct Fetch {
        lt::torrent_handle handle;
        qint64 deadlineMs = 0;
        QSet<QString> peers;
    };

    void onAlert(lt::alert* alert);
    void onSamples(const lt::alert* alert);
    void onPeers(const lt::alert* alert);
    void onDirectPeers(const lt::alert* alert);
    void connectPeers(const QByteArray& hash, const std::vector<lt::tcp::endpoint>& peers);
    void onMetadata(const lt::torrent_handle& handle);
    void addNode(const lt::udp::endpoint& endpoint);
    bool dialable(const lt::address& address) const;
    void askLiveNodes();
    void pump();
    void wake();
    void scheduleWake();
    void failFetch(const QByteArray& hash);
    void endFetch(const QByteArray& hash);
    void reportProgress(bool now = false);

    NetworkThread& m_network;
    DhtCrawlSettings m_settings;
    KnownCheck m_known;
    QPointer<TorrentSession> m_session;
    QTimer* m_wake;  // a child, so that it moves with the crawler
    QElapsedTimer m_clock;
    bool m_running = false;
    bool m_localNetwork = false;
    int m_savedUpload = 0;
    int m_savedDownload = 0;
    int m_savedAlertMask = 0;

    QSet<QString> m_nodesSeen;                         // every node ever named
    std::deque<lt::udp::endpoint> m_toAsk;             // nodes due for a query
    std::multimap<qint64, lt::udp::endpoint> m_later;  // nodes to ask again, by time
    QHash<QString, qint64> m_asking;                   // queries out, by node, when sent
    QHash<QString, qint64> m_revisitMs;                // a node's wait before it is asked again
    qint64 m_liveNodesAskedMs = -1;

    QSet<QByteArray> m_seen;             // every hash sampled this crawl
    std::deque<QByteArray> m_queue;      // hashes waiting for a fetch
    QHash<QByteArray, Fetch> m_fetches;  // running, by hash
    QHash<QByteArray, int> m_failures;   // failed fetches of a hash; negative while queued again
    // Nodes that named a hash not yet fetched (a few each): they store its peers, and are asked
    // for them directly, whatever the lookup finds.
    QHash<QByteArray, QList<lt::udp::endpoint>> m_sources;
    // Direct get_peers queries awaiting their answer or its timeout, by the key they carry.
    std::map<const QByteArray*, std::unique_ptr<QByteArray>> m_direct;
    DhtCrawlProgress m_progress;
    qint64 m_progressAtMs = -1;
    bool m_progressDirty = false;
};
