#include "engine/dht/DhtCollector.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <mutex>

#include "engine/net/NetworkThread.h"

namespace {

// A batch is written once it holds this many torrents, or this long after its first came.
constexpr int kBatchTorrents = 200;
constexpr int kBatchDelayMs = 500;

}  // namespace

// What the crawler (on the network thread) and the writer (on the store thread) share: the
// index, used by one of them at a time. Closing it may checkpoint its write-ahead log: the
// writer's thread does that too.
struct DhtCollector::Shared {
    std::mutex mutex;
    std::unique_ptr<DhtIndex> index = std::make_unique<DhtIndex>();
};

// On the store thread: opens the index, gathers the crawler's torrents into batches and writes
// each in one transaction. Its answers go to the collector as queued calls.
class DhtCollector::Writer : public QObject {
public:
    Writer(DhtCollector* collector, std::shared_ptr<Shared> shared)
        : m_collector(collector), m_shared(std::move(shared)), m_delay(new QTimer(this)) {
        m_delay->setSingleShot(true);
        m_delay->setInterval(kBatchDelayMs);
        connect(m_delay, &QTimer::timeout, this, &Writer::flush);
    }

    void open(const QString& path, qint64 diskCap) {
        QString error;
        qint64 torrents = 0;
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->index->setDiskCap(diskCap);
            if (m_shared->index->open(path, &error)) torrents = m_shared->index->stats().torrents;
        }
        DhtCollector* collector = m_collector;
        QMetaObject::invokeMethod(
            collector,
            [collector, error, torrents] {
                if (!error.isEmpty()) return collector->fail(error);
                collector->m_indexedAtStart = torrents;
                if (collector->m_crawler != nullptr)
                    QMetaObject::invokeMethod(collector->m_crawler, &DhtCrawler::start,
                                              Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    void close() {
        flush();
        const std::lock_guard lock(m_shared->mutex);
        m_shared->index.reset();
    }

    void add(const DhtTorrent& torrent) {
        m_batch << torrent;
        if (m_batch.size() >= kBatchTorrents)
            flush();
        else if (!m_delay->isActive())
            m_delay->start();
    }

    void flush() {
        m_delay->stop();
        if (m_batch.isEmpty()) return;
        bool written = false;
        QString error;
        {
            const std::lock_guard lock(m_shared->mutex);
            written = m_shared->index->store(m_batch);
            if (!written) error = m_shared->index->lastError();
        }
        const qint64 count = m_batch.size();
        m_batch.clear();
        DhtCollector* collector = m_collector;
        QMetaObject::invokeMethod(
            collector,
            [collector, written, count, error] {
                if (!written) {
                    emit collector->storeFailed(error);
                    return;
                }
                collector->m_stored += count;
                emit collector->torrentsStored(collector->m_stored);
            },
            Qt::QueuedConnection);
    }

private:
    DhtCollector* m_collector;
    std::shared_ptr<Shared> m_shared;
    QTimer* m_delay;
    QList<DhtTorrent> m_batch;
};

DhtCollector::DhtCollector(QObject* parent) : QObject(parent) {
    qRegisterMetaType<DhtTorrent>();
    qRegisterMetaType<DhtCrawlProgress>();
}

DhtCollector::~DhtCollector() {
    stop();
}

void DhtCollector::start(const QString& indexPath, const DhtCrawlSettings& settings,
                         qint64 diskCap) {
    if (isRunning()) return;
    m_progress = {};
    m_stored = 0;
    m_indexedAtStart = 0;
    m_shared = std::make_shared<Shared>();
    m_network = std::make_unique<NetworkThread>();
    m_storeThread = std::make_unique<QThread>();
    m_storeThread->setObjectName(QStringLiteral("dht-index-writer"));
    m_writer = new Writer(this, m_shared);
    m_writer->moveToThread(m_storeThread.get());
    m_storeThread->start();

    m_crawler = new DhtCrawler(*m_network, settings);
    m_crawler->setKnown([shared = m_shared](const QByteArray& hash) {
        const std::lock_guard lock(shared->mutex);
        return shared->index != nullptr && shared->index->known(hash);
    });
    m_crawler->moveToThread(m_network->thread());
    Writer* writer = m_writer;
    connect(m_crawler, &DhtCrawler::torrentFound, m_writer,
            [writer](const DhtTorrent& torrent) { writer->add(torrent); });
    connect(m_crawler, &DhtCrawler::progressChanged, this, [this](const DhtCrawlProgress& now) {
        m_progress = now;
        emit progressChanged(now);
    });
    connect(m_crawler, &DhtCrawler::failed, this, &DhtCollector::fail);
    // The crawler starts once the index is open: it asks the index from its first sample on.
    QMetaObject::invokeMethod(
        m_writer, [writer, indexPath, diskCap] { writer->open(indexPath, diskCap); },
        Qt::QueuedConnection);
}

void DhtCollector::stop() {
    if (!isRunning()) return;
    // The writer's opening ends first, so that nothing starts the crawler after it is gone;
    // the crawler then stops and goes on its thread (its last torrents queued to the writer),
    // and the writer keeps them.
    Writer* writer = m_writer;
    QMetaObject::invokeMethod(
        m_writer, [] {}, Qt::BlockingQueuedConnection);
    DhtCrawler* crawler = m_crawler;
    m_crawler = nullptr;
    QMetaObject::invokeMethod(
        crawler, [crawler] { delete crawler; }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        writer,
        [writer] {
            writer->close();
            delete writer;
        },
        Qt::BlockingQueuedConnection);
    m_writer = nullptr;
    m_storeThread->quit();
    m_storeThread->wait();
    m_storeThread.reset();
    // The session ends with its thread, and with it the crawl's sockets.
    m_network.reset();
    m_shared.reset();
    // The last progress and counts they sent.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DhtCollector::fail(const QString& reason) {
    stop();
    emit failed(reason);
}
