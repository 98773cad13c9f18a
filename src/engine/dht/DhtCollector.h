#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "engine/dht/DhtCrawler.h"
#include "engine/dht/DhtIndex.h"

class NetworkThread;
class QThread;

// A crawl of the DHT into the index, as quimb-cli dht crawl and the window's background
// collection run it: the crawler on a network thread of its own (with its own BitTorrent
// session, which ends with the crawl), the index written on a thread of its own, a batch of
// torrents per transaction. The crawler asks the index whether a hash is known while the
// writer stores: one at a time, under one lock.
//
// Used from the thread it was made on, where its signals come; nothing it does blocks that
// thread but stop(), which waits for both threads to end.
class DhtCollector : public QObject {
    Q_OBJECT
public:
    explicit DhtCollector(QObject* parent = nullptr);
    ~DhtCollector() override;

    // Opens (or creates) the index at indexPath with the disk cap and starts the crawl; what
    // fails comes as failed(). Nothing happens while it runs.
    void start(const QString& indexPath, const DhtCrawlSettings& settings,
               qint64 diskCap = dht_bounds::kDefaultDiskCap);
    // Stops the crawl, writes what it sent before and ends both threads and the session;
    // returns once they have ended. The last progress and stored counts come before it returns.
    void stop();
    bool isRunning() const { return m_network != nullptr; }

    const DhtCrawlProgress& progress() const { return m_progress; }
    // Torrents stored since start.
    qint64 stored() const { return m_stored; }
    // Torrents in the index: those it held at start and those stored since.
    qint64 indexed() const { return m_indexedAtStart + m_stored; }

signals:
    void progressChanged(const DhtCrawlProgress& progress);
    // A batch is in the index.
    void torrentsStored(qint64 stored);
    // A batch could not be written; the crawl goes on.
    void storeFailed(const QString& reason);
    // The index cannot be opened or the crawl cannot run; the collector has stopped.
    void failed(const QString& reason);

private:
    struct Shared;
    class Writer;

    void fail(const QString& reason);

    std::unique_ptr<NetworkThread> m_network;
    std::unique_ptr<QThread> m_storeThread;
    std::shared_ptr<Shared> m_shared;
    DhtCrawler* m_crawler = nullptr;  // lives on m_network's thread
    Writer* m_writer = nullptr;       // lives on m_storeThread
    DhtCrawlProgress m_progress;
    qint64 m_stored = 0;
    qint64 m_indexedAtStart = 0;
};
