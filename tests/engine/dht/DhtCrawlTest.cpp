// A crawl of a real DHT on loopback (libtorrent nodes and seeders of the simulated network):
// every torrent announced is found with its exact name and files, and hashes already known are
// never fetched.
#include <gtest/gtest.h>

#include <QSet>
#include <QTest>
#include <libtorrent/session.hpp>
#include <mutex>

#include "DhtNetwork.h"
#include "engine/bittorrent/TorrentSession.h"
#include "engine/dht/DhtCrawler.h"
#include "engine/net/NetworkThread.h"

namespace {

// Turns a swarm info hash from hex into the raw bytes the crawler and its known callback use.
QByteArray HashBytes(const std::string& hex) {
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

TEST(DhtCrawl, FindsEveryAnnouncedTorrentAndSkipsTheKnownOnes) {
    devnet::DhtNetworkConfig config;
    config.nodes = 10;
    config.seeders = 2;
    config.torrents = 30;
    devnet::DhtNetwork dht(config);
    std::string error;
    ASSERT_TRUE(dht.start(&error)) << error;

    // Every fifth torrent is already in the index.
    QSet<QByteArray> known;
    // With 30 torrents this marks indexes 0, 5, 10, 15, 20 and 25. That makes 6 known hashes and
    // leaves 24 for the crawl to find.
    for (std::size_t i = 0; i < dht.torrents().size(); i += 5)
        known.insert(HashBytes(dht.torrents()[i].infoHash));
    // The callback is given to a crawler that is then moved to the network thread, so it can be
    // called off the test thread. The mutex guards every read of known.
    std::mutex knownMutex;

    DhtCrawlSettings settings;
    settings.session.bootstrap = QString::fromStdString(dht.bootstrap()).split(u',');
    settings.session.listen = {QStringLiteral("127.0.0.1:0")};
    NetworkThread network;
    auto* crawler = new DhtCrawler(network, settings);
    crawler->setKnown([&](const QByteArray& hash) {
        const std::lock_guard lock(knownMutex);
        return known.contains(hash);
    });
    // setKnown is called before the move. start is then queued, so it runs on the network thread.
    crawler->moveToThread(network.thread());
    QHash<QByteArray, DhtTorrent> found;
    QSet<QByteArray> fetched;
    DhtCrawlProgress progress;
    // Each connection has context as its receiver, and context lives on the test thread. The
    // lambdas therefore run there as queued calls while QTRY spins the event loop. Destroying
    // context disconnects them.
    QObject context;
    QObject::connect(
        crawler, &DhtCrawler::torrentFound, &context,
        [&found](const DhtTorrent& torrent) { found.insert(torrent.infoHash, torrent); });
    QObject::connect(crawler, &DhtCrawler::fetchStarted, &context,
                     [&fetched](const QByteArray& hash) { fetched.insert(hash); });
    QObject::connect(crawler, &DhtCrawler::progressChanged, &context,
                     [&progress](const DhtCrawlProgress& now) { progress = now; });
    QString failure;
    QObject::connect(crawler, &DhtCrawler::failed, &context,
                     [&failure](const QString& why) { failure = why; });
    QMetaObject::invokeMethod(crawler, &DhtCrawler::start, Qt::QueuedConnection);

    const qsizetype unknown = static_cast<qsizetype>(dht.torrents().size()) - known.size();
    // The crawl is done when all 24 unknown torrents are found and progress counts the 6 known
    // hashes. A failure ends the wait at once. The wait lasts up to 120 s.
    QTRY_VERIFY_WITH_TIMEOUT(
        (found.size() == unknown && progress.hashesKnown == known.size()) || !failure.isEmpty(),
        120000);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();

    for (const devnet::SwarmTorrent& expected : dht.torrents()) {
        SCOPED_TRACE(expected.name);
        const QByteArray hash = HashBytes(expected.infoHash);
        if (known.contains(hash)) {
            // A known hash must be neither fetched nor reported as found.
            EXPECT_FALSE(fetched.contains(hash)) << "a known hash was fetched";
            EXPECT_FALSE(found.contains(hash));
            continue;
        }
        ASSERT_TRUE(found.contains(hash));
        const DhtTorrent& torrent = found[hash];
        EXPECT_EQ(torrent.name.toStdString(), expected.name);
        EXPECT_EQ(torrent.totalSize, static_cast<qint64>(expected.size));
        EXPECT_EQ(torrent.fileCount, static_cast<int>(expected.files.size()));
        ASSERT_EQ(torrent.files.size(), static_cast<qsizetype>(expected.files.size()));
        for (std::size_t f = 0; f < expected.files.size(); ++f) {
            EXPECT_EQ(torrent.files[static_cast<qsizetype>(f)].path.toStdString(),
                      expected.files[f].first);
            EXPECT_EQ(torrent.files[static_cast<qsizetype>(f)].size,
                      static_cast<qint64>(expected.files[f].second));
        }
        // Every found torrent must report at least one peer and a valid first sighting.
        EXPECT_GE(torrent.peers, 1);
        EXPECT_TRUE(torrent.firstSeen.isValid());
    }
    // Stopping takes every torrent of the crawl out of the session.
    std::size_t left = 1;
    // This blocks until the lambda has run on the crawler's thread. stop, the session count and
    // the delete all happen where the crawler lives, and left is written before the check. left
    // starts at 1, so the check fails if the lambda never runs.
    QMetaObject::invokeMethod(
        crawler,
        [&] {
            crawler->stop();
            left = TorrentSession::on(network, settings.session)->native().get_torrents().size();
            delete crawler;
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(left, 0u);
}

}  // namespace
