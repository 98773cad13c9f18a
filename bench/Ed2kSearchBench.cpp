// eD2k searches on the simulated network, the way the front doors run them: one network thread
// for every session, rows merged on the caller's thread.
// 1. 100 servers that answer 300 files each after random delays up to 2 s, 10 of them silent:
//    wall time from start to the finished signal, the longest stall of the caller's event loop
//    meanwhile, the most threads the process ran at once, and the peak resident memory; then
//    the same with rows of the same file merged (as a search on every engine does).
// 2. Searches whose servers all answer: how long after the last server has written its answer
//    the search says it has ended, over several rounds.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "DevNet.h"
#include "StallMeter.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"

namespace {

using Clock = std::chrono::steady_clock;

ServerTable TableOf(devnet::DevNet& net) {
    std::string list;
    for (const auto& server : net.ed2kServers) list += server->listEntry();
    ServerTable servers;
    ParseServerList(QString::fromStdString(list), servers);
    return servers;
}

// The threads the client side started: the simulated servers' (named "devnet", or the
// process's own name for the web hosts' pools) left out, the main thread too.
int ClientThreads() {
    const QByteArray process =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15).toUtf8();
    int threads = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (!name.open(QIODevice::ReadOnly)) continue;
        const QByteArray comm = name.readAll().trimmed();
        if (comm != "devnet" && comm != process) ++threads;
    }
    return threads;
}

// The eD2k engine alone, on a network thread of its own.
std::unique_ptr<EngineHost> Ed2kHost(const ServerTable& servers) {
    auto host = std::make_unique<EngineHost>(QList<EngineRegistration>{Ed2kEngine::registration()},
                                             HttpSettings{});
    static_cast<Ed2kEngine*>(host->engine(Ed2kEngine::kId))->setServers(servers);
    return host;
}

void HundredServers(bool merge) {
    const Ed2kLimits limits;
    devnet::DevNet net;
    std::mt19937 random(42);
    int slowest = 0;
    for (int i = 0; i < 100; ++i) {
        devnet::Ed2kServerConfig config;
        config.seed = static_cast<std::uint32_t>(i);
        config.hits = 300;
        config.pool = 30000;
        config.packed = i % 3 == 0;
        config.segments = i % 4 == 0 ? 3 : 1;
        if (i % 10 == 9) {
            config.mode = devnet::Ed2kMode::Silent;
        } else {
            config.answerDelayMs = static_cast<int>(random() % 2001);
            slowest = std::max(slowest, config.answerDelayMs);
        }
        net.addEd2kServer(config);
    }
    net.start();
    const auto host = Ed2kHost(TableOf(net));

    StallMeter stalls;
    int rows = 0;
    int mostThreads = 0;
    {
        Search search({QStringLiteral("benchmark")}, host->engines({Ed2kEngine::kId}),
                      host->network());
        search.setMergeSameContent(merge);
        QObject::connect(&search, &Search::finished, [&rows](const SearchOutcome& outcome) {
            rows = outcome.rows;
            QCoreApplication::quit();
        });
        QTimer threads;
        QObject::connect(&threads, &QTimer::timeout,
                         [&mostThreads] { mostThreads = std::max(mostThreads, ClientThreads()); });
        threads.start(10);
        stalls.start();
        search.start();
        QCoreApplication::exec();
    }
    const double seconds = stalls.elapsedNs() / 1e9;
    stalls.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("100 servers (10 silent)%s: search ended after %.2f s with %d rows\n",
                merge ? ", same files merged" : "", seconds, rows);
    std::printf(
        "  slowest answering server %.2f s; silent-server limit %.2f s (login %.1f + answer "
        "%.1f)\n",
        slowest / 1000.0, (limits.loginMs + limits.answerMs) / 1000.0, limits.loginMs / 1000.0,
        limits.answerMs / 1000.0);
    std::printf("  longest event-loop stall of the caller meanwhile: %.1f ms\n",
                stalls.longestStallMs());
    std::printf("  threads the search ran on besides the caller's, at most: %d\n", mostThreads);
    std::printf("  peak resident memory of the process (servers included): %.1f MiB\n",
                usage.ru_maxrss / 1024.0);
}

// Rounds of a search whose 30 servers all answer within 300 ms.
void EndOfSearch() {
    constexpr int kRounds = 12;
    std::vector<double> lags;
    std::mt19937 random(7);
    for (int round = 0; round < kRounds; ++round) {
        devnet::DevNet net;
        for (int i = 0; i < 30; ++i) {
            devnet::Ed2kServerConfig config;
            config.seed = static_cast<std::uint32_t>(round * 31 + i);
            config.packed = i % 2 == 0;
            config.answerDelayMs = static_cast<int>(random() % 301);
            net.addEd2kServer(config);
        }
        net.start();
        const auto host = Ed2kHost(TableOf(net));
        Clock::time_point ended{};
        {
            Search search({QStringLiteral("benchmark")}, host->engines({Ed2kEngine::kId}),
                          host->network());
            QObject::connect(&search, &Search::finished, [&ended] {
                ended = Clock::now();
                QCoreApplication::quit();
            });
            search.start();
            QCoreApplication::exec();
        }
        Clock::time_point lastAnswer{};
        for (const auto& server : net.ed2kServers)
            lastAnswer = std::max(lastAnswer, server->lastAnswerSent());
        lags.push_back(std::chrono::duration<double, std::milli>(ended - lastAnswer).count());
    }
    std::sort(lags.begin(), lags.end());
    std::printf(
        "30 answering servers, %d rounds: the end said after the last answer went out: "
        "median %.1f ms, min %.1f ms, max %.1f ms\n",
        kRounds, lags[lags.size() / 2], lags.front(), lags.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    EndOfSearch();
    HundredServers(false);
    HundredServers(true);
    return 0;
}
