// Time to metadata: from handing a magnet link to the fetcher until its files are known, from a
// swarm on loopback, through the DHT, a tracker and the link's own peers; each with a session
// made for the fetch (the first fetch of a run) and with a session that already runs. Prints
// the median, the fastest and the slowest of the rounds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "TorrentSwarm.h"
#include "engine/bittorrent/MetadataFetcher.h"
#include "engine/net/NetworkThread.h"

namespace {

constexpr int kRounds = 15;

// Milliseconds to fetched, or a negative number when it failed.
double TimeOneFetch(MetadataFetcher& fetcher, const QString& link) {
    QEventLoop loop;
    double ms = -1;
    QElapsedTimer clock;
    const auto done = QObject::connect(&fetcher, &MetadataFetcher::fetched, &loop, [&] {
        ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    const auto failed = QObject::connect(
        &fetcher, &MetadataFetcher::failed, &loop, [&](const QString& reason, bool) {
            std::fprintf(stderr, "failed: %s\n", reason.toUtf8().constData());
            loop.quit();
        });
    clock.start();
    fetcher.fetch(link);
    loop.exec();
    QObject::disconnect(done);
    QObject::disconnect(failed);
    return ms;
}

void Print(const char* what, QList<double> times) {
    if (times.isEmpty()) {
        std::printf("%-38s no metadata\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-38s median %7.1f ms   fastest %7.1f ms   slowest %7.1f ms   (%lld rounds)\n",
                what, times[times.size() / 2], times.first(), times.last(),
                static_cast<long long>(times.size()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    devnet::TorrentSwarm swarm;
    std::string error;
    if (!swarm.start(&error)) {
        std::fprintf(stderr, "bench_metadata: the swarm does not start: %s\n", error.c_str());
        return 1;
    }
    std::printf("time to metadata of a %d-file torrent from %zu seeds on loopback, %d rounds\n",
                static_cast<int>(swarm.torrents()[1].files.size()), swarm.seederCount(), kRounds);
    const struct {
        const char* name;
        bool dht;
        bool tracker;
        bool peers;
    } ways[] = {{"DHT", true, false, false},
                {"tracker", false, true, false},
                {"link's peers (x.pe)", false, false, true}};
    for (const auto& way : ways) {
        TorrentSessionSettings settings;
        if (way.dht) settings.bootstrap = QString::fromStdString(swarm.bootstrap()).split(u',');
        settings.listen = {QStringLiteral("127.0.0.1:0")};
        const QString link = QString::fromStdString(swarm.magnet(1, way.tracker, way.peers));
        QList<double> cold;
        QList<double> warm;
        for (int round = 0; round < kRounds; ++round) {
            NetworkThread network;
            MetadataFetcher fetcher(network, settings);
            fetcher.setTimeoutMs(30000);
            if (const double ms = TimeOneFetch(fetcher, link); ms >= 0) cold << ms;
        }
        {
            NetworkThread network;
            MetadataFetcher fetcher(network, settings);
            fetcher.setTimeoutMs(30000);
            TimeOneFetch(fetcher, link);  // makes the session
            for (int round = 0; round < kRounds; ++round)
                if (const double ms = TimeOneFetch(fetcher, link); ms >= 0) warm << ms;
        }
        Print((std::string(way.name) + ", new session").c_str(), cold);
        Print((std::string(way.name) + ", running session").c_str(), warm);
    }
    return 0;
}
