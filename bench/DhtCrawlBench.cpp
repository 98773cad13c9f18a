// The crawler on a simulated DHT: the share of the announced torrents found after each minute
// (1, 5 and 10 marked), and what the crawler's session sends per minute: DHT messages and
// their bytes (UDP), and bytes on peer connections (TCP, the metadata requests). The DHT's size is
// given on the command line:
//     bench_dht_crawl [--nodes N] [--torrents N] [--seeders N] [--minutes M]
#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_stats.hpp>
#include <memory>
#include <mutex>

#include "DhtNetwork.h"
#include "engine/bittorrent/TorrentSession.h"
#include "engine/dht/DhtCrawler.h"
#include "engine/net/NetworkThread.h"

namespace {

struct Sent {
    std::int64_t dhtMessages = 0;
    std::int64_t dhtBytes = 0;
    std::int64_t peerBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    devnet::DhtNetworkConfig config;
    config.nodes = 500;
    config.torrents = 2000;
    config.seeders = 4;
    int minutes = 10;
    // Arguments are read as flag and value pairs, so an unknown flag is skipped together with its
    // value and a last flag without a value is ignored; std::atoi gives 0 for text that is not a
    // number. For example, "--nodes 800 --minutes 3" sets 800 nodes and 3 minutes and keeps the
    // other defaults.
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--nodes") == 0)
            config.nodes = value;
        else if (std::strcmp(argv[i], "--torrents") == 0)
            config.torrents = value;
        else if (std::strcmp(argv[i], "--seeders") == 0)
            config.seeders = value;
        else if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = value;
    }
    QElapsedTimer clock;
    clock.start();
    // The clock runs from before the DHT is built, so the printed time covers building the nodes
    // and announcing every torrent.
    devnet::DhtNetwork dht(config);
    std::string error;
    if (!dht.start(&error)) {
        std::fprintf(stderr, "the DHT does not start: %s\n", error.c_str());
        return 1;
    }
    // ru_maxrss is in KiB on Linux, so dividing by 1024 prints MiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("DHT of %d nodes, %d seeders, %d torrents announced in %.1f s (%ld MiB resident)\n",
                config.nodes, config.seeders, config.torrents,
                static_cast<double>(clock.elapsed()) / 1000, usage.ru_maxrss / 1024);
    std::fflush(stdout);

    DhtCrawlSettings settings;
    // The bootstrap endpoints come as one string, which is split at the commas into the session's
    // bootstrap list.
    settings.session.bootstrap = QString::fromStdString(dht.bootstrap()).split(u',');
    // Port 0 lets the system pick a free port.
    settings.session.listen = {QStringLiteral("127.0.0.1:0")};
    NetworkThread network;
    // The crawler has no parent and lives on the network thread; it is deleted there at the end by
    // a blocking call.
    auto* crawler = new DhtCrawler(network, settings);
    crawler->moveToThread(network.thread());
    qint64 found = 0;
    DhtCrawlProgress progress;
    QSet<QByteArray> foundHashes;
    QHash<QByteArray, int> fetchesStarted;
    // With &app as the context object, these handlers run on the main thread, so found,
    // foundHashes, fetchesStarted and progress are only touched there. found counts distinct
    // hashes, so a torrent reported twice adds one.
    QObject::connect(crawler, &DhtCrawler::torrentFound, &app,
                     [&found, &foundHashes](const DhtTorrent& torrent) {
                         if (!foundHashes.contains(torrent.infoHash)) ++found;
                         foundHashes.insert(torrent.infoHash);
                     });
    QObject::connect(crawler, &DhtCrawler::fetchStarted, &app,
                     [&fetchesStarted](const QByteArray& hash) { ++fetchesStarted[hash]; });
    QObject::connect(crawler, &DhtCrawler::progressChanged, &app,
                     [&progress](const DhtCrawlProgress& now) { progress = now; });

    // The crawler's session's counters, read on the network thread.
    std::mutex sentMutex;
    Sent sent;
    // The metric indices are looked up once and index the counters of every session_stats_alert.
    const int dhtMessagesOut = lt::find_metric_idx("dht.dht_messages_out");
    const int dhtBytesOut = lt::find_metric_idx("dht.dht_bytes_out");
    const int bytesOut = lt::find_metric_idx("net.sent_bytes");
    // Blocking, so the alert handler is connected before readSent asks for the first stats.
    QMetaObject::invokeMethod(
        network.context(),
        [&] {
            // This runs on the network thread's context. The handler ignores every alert but
            // session_stats_alert and overwrites sent under the mutex, because readSent reads sent
            // from the main thread.
            TorrentSession* session = TorrentSession::on(network, settings.session);
            QObject::connect(
                session, &TorrentSession::alertPosted, network.context(), [&](lt::alert* alert) {
                    const auto* stats = lt::alert_cast<lt::session_stats_alert>(alert);
                    if (stats == nullptr) return;
                    const auto counters = stats->counters();
                    const std::lock_guard lock(sentMutex);
                    sent = {counters[dhtMessagesOut], counters[dhtBytesOut], counters[bytesOut]};
                });
        },
        Qt::BlockingQueuedConnection);
    // Asks the session for its counters on the network thread, then runs a local event loop for
    // 200 ms so the alert can arrive and main-thread signals keep being delivered. It returns
    // whatever sent holds at that point.
    const auto readSent = [&] {
        QMetaObject::invokeMethod(
            network.context(),
            [&] { TorrentSession::on(network, settings.session)->native().post_session_stats(); },
            Qt::BlockingQueuedConnection);
        // The counters' alert comes on the network thread a moment later.
        QEventLoop wait;
        QTimer::singleShot(200, &wait, &QEventLoop::quit);
        wait.exec();
        const std::lock_guard lock(sentMutex);
        return sent;
    };

    // Queued, so start runs on the network thread. The first readSent gives the baseline for
    // minute 1.
    QMetaObject::invokeMethod(crawler, &DhtCrawler::start, Qt::QueuedConnection);
    Sent before = readSent();
    std::printf("%6s %9s %8s %9s %9s %12s %12s %12s\n", "minute", "found", "share", "sampled",
                "failed", "dht msgs/min", "dht B/min", "peer B/min");
    // Each minute waits in a local event loop, then prints differences from the previous read. For
    // example, 1200 found of 2000 torrents gives a share of 60.0 %.
    for (int minute = 1; minute <= minutes; ++minute) {
        QEventLoop wait;
        QTimer::singleShot(60000, &wait, &QEventLoop::quit);
        wait.exec();
        const Sent now = readSent();
        const double share =
            config.torrents > 0 ? 100.0 * static_cast<double>(found) / config.torrents : 0;
        std::printf("%6d %9lld %7.1f%% %9lld %9lld %12lld %12lld %12lld%s\n", minute,
                    static_cast<long long>(found), share,
                    static_cast<long long>(progress.hashesSampled),
                    static_cast<long long>(progress.failed),
                    static_cast<long long>(now.dhtMessages - before.dhtMessages),
                    static_cast<long long>(now.dhtBytes - before.dhtBytes),
                    static_cast<long long>(now.peerBytes - before.peerBytes),
                    minute == 1 || minute == 5 || minute == 10 ? "  <-" : "");
        std::fflush(stdout);
        before = now;
        if (found == config.torrents && minute >= minutes) break;
    }
    // Deleted on its own thread and blocking, so the crawler is gone before the report of missing
    // torrents.
    QMetaObject::invokeMethod(
        crawler, [crawler] { delete crawler; }, Qt::BlockingQueuedConnection);
    // The stragglers, with how often their metadata was asked for: never means never sampled.
    for (const devnet::SwarmTorrent& torrent : dht.torrents()) {
        // The network's info hashes are hex text; they are turned into raw bytes to match the keys
        // of foundHashes and fetchesStarted. value() gives 0 for a hash that was never fetched.
        const QByteArray hash = QByteArray::fromHex(QByteArray::fromStdString(torrent.infoHash));
        if (foundHashes.contains(hash)) continue;
        std::printf("not found: %s %s (fetches started: %d)\n", torrent.infoHash.c_str(),
                    torrent.name.c_str(), fetchesStarted.value(hash));
    }
    return 0;
}
