// Kad keyword searches on a simulated network of 2,000 nodes with 30 ms delay each way and 5 %
// loss, the way the front doors run them: the time to the first row and to the end, datagrams
// sent per search, files found of the keyword's pool, and requests past a node's per-address
// limits (which must stay 0).
#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "KadNetwork.h"
#include "engine/kad/KadEngine.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration to milliseconds as a double.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    devnet::KadNetworkConfig config;
    config.nodes = 2000;
    config.keywords = {"ubuntu", "debian", "星际穿越", "interstellar"};
    config.delayMs = 30;
    config.loss = 0.05;
    config.liarsPercent = 2;
    devnet::KadNetwork net(config);
    // If the simulated network fails to start, the program exits with 1.
    if (!net.start()) return 1;
    QTemporaryDir dir;
    const QString nodes = dir.filePath(QStringLiteral("nodes.dat"));
    // The nodes.dat file, written with the argument 50 into the temporary directory, is the path
    // the Kad engine is configured with.
    net.writeNodesDat(nodes.toStdString(), 50);
    const KadEngineConfig engineConfig{nodes, QString()};
    // A single registration whose factory builds a KadEngine from engineConfig.
    EngineHost host({{KadEngine::kId,
                      {},
                      {},
                      [engineConfig](const EngineConfig&) {
                          return std::make_unique<KadEngine>(engineConfig);
                      }}},
                    HttpSettings{});
    std::printf("%-14s %10s %10s %10s %8s\n", "keyword", "first row", "end", "datagrams", "found");
    int failures = 0;
    for (const std::string& keyword : config.keywords) {
        // The network's datagram count before this search, so the datagrams column shows only this
        // search's traffic.
        const int before = net.datagrams();
        Search search(SearchQuery{QString::fromStdString(keyword)}, host.engines({KadEngine::kId}),
                      host.network());
        QEventLoop loop;
        const auto start = Clock::now();
        Clock::time_point first{};
        Clock::time_point end{};
        // Only the first rowsAppended sets first; later batches leave it unchanged.
        QObject::connect(&search, &Search::rowsAppended, &loop, [&] {
            if (first == Clock::time_point{}) first = Clock::now();
        });
        QObject::connect(&search, &Search::finished, &loop, [&] {
            end = Clock::now();
            loop.quit();
        });
        search.start();
        // The loop also quits after 60 s if finished never comes.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Rows are counted by distinct name. A keyword whose count differs from its pool's size
        // counts as a failure.
        QSet<QString> found;
        for (const SearchResult& row : search.results()) found << row.name;
        const int pool = static_cast<int>(net.pool(keyword).size());
        if (found.size() != pool) ++failures;
        std::printf("%-14s %8.0fms %8.0fms %10d %4lld/%d\n", keyword.c_str(),
                    first == Clock::time_point{} ? -1.0 : Ms(first - start), Ms(end - start),
                    net.datagrams() - before, static_cast<long long>(found.size()), pool);
    }
    std::printf("requests past a node's per-address limits: %d\n", net.violations());
    net.stop();
    // Exits with 0 only when every keyword found its whole pool and no per-address limit was
    // passed.
    return failures == 0 && net.violations() == 0 ? 0 : 1;
}
