// Torznab searches on the simulated network, the way the front doors run them: three indexers
// answering 100 items each after 0.2, 1 and 3 s. For several rounds: the time from the start
// to the last row, and how long after the slowest indexer's answer went out the last row and
// the end came.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "TorznabIndexer.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"
#include "engine/torznab/TorznabEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    std::vector<double> lastRow, lastRowLag, endLag;
};

void Round(Figures& figures) {
    const int delays[] = {200, 1000, 3000};
    std::vector<std::unique_ptr<devnet::TorznabIndexer>> indexers;
    QList<TorznabEndpoint> endpoints;
    for (const int delay : delays) {
        indexers.push_back(std::make_unique<devnet::TorznabIndexer>());
        indexers.back()->setDelayMs(delay);
        indexers.back()->setTotalItems(100);
        indexers.back()->start();
        endpoints.append({QString::fromStdString(indexers.back()->apiUrl()),
                          QString::fromStdString(indexers.back()->key())});
    }
    const QList<EngineRegistration> registrations = {
        {TorznabEngine::kId, {}, {}, [endpoints](const EngineConfig& config) {
             return std::make_unique<TorznabEngine>(endpoints, config.http);
         }}};
    EngineHost host(registrations, HttpSettings{});
    Clock::time_point started, lastRow, ended;
    int rows = 0;
    {
        Search search({QStringLiteral("benchmark")}, host.engines({TorznabEngine::kId}),
                      host.network());
        QObject::connect(&search, &Search::rowsAppended, [&](int, int count) {
            lastRow = Clock::now();
            rows += count;
        });
        QObject::connect(&search, &Search::finished, [&ended] {
            ended = Clock::now();
            QCoreApplication::quit();
        });
        started = Clock::now();
        search.start();
        QCoreApplication::exec();
    }
    const Clock::time_point lastAnswer = indexers.back()->lastAnswerSent();
    if (rows != 300) std::printf("  (a round had %d rows, not 300)\n", rows);
    figures.lastRow.push_back(Ms(lastRow - started));
    figures.lastRowLag.push_back(Ms(lastRow - lastAnswer));
    figures.endLag.push_back(Ms(ended - lastAnswer));
    for (auto& indexer : indexers) indexer->stop();
}

void Print(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("  %s: median %.1f ms, min %.1f ms, max %.1f ms\n", what, values[values.size() / 2],
                values.front(), values.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    constexpr int kRounds = 5;
    Figures figures;
    for (int round = 0; round < kRounds; ++round) Round(figures);
    std::printf("3 Torznab indexers answering 100 items after 0.2, 1 and 3 s, %d rounds:\n",
                kRounds);
    Print("search start to the last row", figures.lastRow);
    Print("last row after the 3 s indexer's answer was handed to its server", figures.lastRowLag);
    Print("search end after that answer", figures.endLag);
    return 0;
}
