// eD2k searches on the simulated network, the way the window runs them.
// 1. 100 servers that answer 300 files each after random delays up to 2 s, 10 of them silent,
//    into the shown result list: wall time from Search to the finished signal, the longest
//    stall of the GUI event loop meanwhile, and the peak resident memory.
// 2. Searches whose servers all answer: how long after the last server has written its answer
//    the search shows that it has ended ("搜索" restored), over several rounds.
#include <sys/resource.h>

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

#include "DevNet.h"
#include "StallMeter.h"
#include "engine/search/Search.h"
#include "engine/startup/ServerTable.h"
#include "gui/ResultListPage.h"

namespace {

using Clock = std::chrono::steady_clock;

ServerTable TableOf(devnet::DevNet& net) {
    std::string list;
    for (const auto& server : net.m_ed2kServers) list += server->ListEntry();
    ServerTable servers;
    ParseServerList(QString::fromStdString(list), servers);
    return servers;
}

SearchSettings SettingsOf(devnet::DevNet& net) {
    SearchSettings settings;
    settings.hosts = net.hosts();
    return settings;
}

void HundredServers() {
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
        net.AddEd2kServer(config);
    }
    net.Start();
    const ServerTable servers = TableOf(net);

    ResultListPage page;
    page.resize(1200, 700);
    page.show();

    StallMeter stalls;

    Search search({QStringLiteral("benchmark"), SearchEngine::Ed2k}, servers, SettingsOf(net));
    ResultListModel& model = page.model();
    QString caption;
    QObject::connect(
        &search, &Search::rowsInserted, &model,
        [&model](int index, const QList<SearchResult>& rows) { model.insertResults(index, rows); });
    QObject::connect(&search, &Search::captionChanged, &page,
                     [&caption](const QString& text) { caption = text; });
    QObject::connect(&search, &Search::finished, &page, [] { QApplication::quit(); });
    // The window is shown and painted first: the measure is of the search.
    QTimer::singleShot(200, [&] {
        stalls.Start();
        search.Start();
    });
    QApplication::exec();
    const double seconds = stalls.elapsedNs() / 1e9;
    stalls.Stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("100 servers (10 silent): search ended after %.2f s with %d rows, caption \"%s\"\n",
                seconds, model.rowCount(), caption.toUtf8().constData());
    std::printf(
        "  slowest answering server %.2f s; silent-server limit %.2f s (login %.1f + answer "
        "%.1f)\n",
        slowest / 1000.0, (limits.loginMs + limits.answerMs) / 1000.0, limits.loginMs / 1000.0,
        limits.answerMs / 1000.0);
    std::printf("  longest event-loop stall of the window meanwhile: %.1f ms\n",
                stalls.longestStallMs());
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
            net.AddEd2kServer(config);
        }
        net.Start();
        const ServerTable servers = TableOf(net);
        Search search({QStringLiteral("benchmark"), SearchEngine::Ed2k}, servers, SettingsOf(net));
        std::mutex endedMutex;
        Clock::time_point ended{};
        // Stamped where it is emitted: the time the search says it has ended.
        QObject::connect(
            &search, &Search::captionChanged, &search,
            [&](const QString& text) {
                if (text != QStringLiteral("搜索")) return;
                std::lock_guard lock(endedMutex);
                ended = Clock::now();
            },
            Qt::DirectConnection);
        search.Start();
        search.Join();
        Clock::time_point lastAnswer{};
        for (const auto& server : net.m_ed2kServers)
            lastAnswer = std::max(lastAnswer, server->lastAnswerSent());
        std::lock_guard lock(endedMutex);
        lags.push_back(std::chrono::duration<double, std::milli>(ended - lastAnswer).count());
    }
    std::sort(lags.begin(), lags.end());
    std::printf(
        "30 answering servers, %d rounds: \"搜索\" restored after the last answer went out: "
        "median %.1f ms, min %.1f ms, max %.1f ms\n",
        kRounds, lags[lags.size() / 2], lags.front(), lags.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    EndOfSearch();
    HundredServers();
    return 0;
}
