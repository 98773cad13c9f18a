// Inserts rows into the real result list from worker threads the way the eD2k sessions do: each
// session's rows go into a result store under the search mutex, at the position it read before,
// and out to the shown list as one queued signal. Prints the total time until the list holds
// them all and the longest stall of the GUI event loop.
//
// Two cases: 30,000 rows from 100 threads into the list in the engines' order (then each
// header's sort and a filter on them), and 100,000 rows from 100 threads into a list sorted by
// size, where every answer's rows land all over the list.
// Arguments: [sessions (100)] [rows (30000)] [sorted rows (100000)].
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "StallMeter.h"
#include "engine/results/ResultStore.h"
#include "gui/Clistdlg.h"

namespace {

struct InsertFigures {
    double totalMs = 0;
    double longestStallMs = 0;
    double listMs = 0;          // the GUI thread's time in the list's inserts
    double longestBlockMs = 0;  // of the longest of them
};

// The rows session s answers with; sizes spread over the list when spread is set.
QList<SearchResult> Answer(int s, int rows, bool spread) {
    QList<SearchResult> answer;
    std::uint64_t random = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(s + 1);
    for (int i = 0; i < rows; ++i) {
        SearchResult& row = answer.emplace_back();
        row.name = QStringLiteral("Session %1 file %2.mkv").arg(s).arg(i / 2);
        if (spread) {
            random = random * 6364136223846793005ull + 1442695040888963407ull;
            row.size = 1048576u + (random >> 33) % 8589934592ull;
        } else {
            row.size = 734003200u + static_cast<unsigned>(i);
        }
        row.sources = static_cast<std::uint32_t>(i % 9);
        row.link = QStringLiteral("ed2k://|file|%1|%2|%3|/")
                       .arg(row.name)
                       .arg(1000 + i)
                       .arg(s * 100000 + i, 32, 16, QLatin1Char('0'));
        row.engine = QStringLiteral("ed2k");
    }
    return answer;
}

// kRows rows from sessions threads into page's list; runs the event loop until all are in.
InsertFigures InsertFromThreads(QApplication& application, Clistdlg& page, int sessions, int kRows,
                                bool spread) {
    ResultListModel& list = page.model();
    ResultStore store;
    StallMeter stalls;
    std::mutex searchMutex;
    std::atomic_int finished{0};
    std::vector<std::jthread> workers;
    qint64 totalNs = 0;
    qint64 listNs = 0;
    qint64 longestBlockNs = 0;
    QTimer::singleShot(0, [&] {
        stalls.Start();
        for (int s = 0; s < sessions; ++s) {
            workers.emplace_back([&, s] {
                const int rows = kRows / sessions + (s < kRows % sessions ? 1 : 0);
                const QList<SearchResult> answer = Answer(s, rows, spread);
                int pos = 0;
                {
                    std::lock_guard lock(searchMutex);
                    pos = store.size();
                }
                std::lock_guard lock(searchMutex);
                const QList<SearchResult> fresh = store.newRows(answer);
                const int at = store.insert(pos, fresh);
                // Posted under the mutex, as the search does: the list gets them in order.
                QMetaObject::invokeMethod(
                    &list,
                    [&, at, fresh] {
                        QElapsedTimer clock;
                        clock.start();
                        list.InsertRows(at, fresh);
                        const qint64 ns = clock.nsecsElapsed();
                        listNs += ns;
                        longestBlockNs = std::max(longestBlockNs, ns);
                    },
                    Qt::QueuedConnection);
                if (++finished == sessions)
                    QMetaObject::invokeMethod(&application, [&] {
                        totalNs = stalls.elapsedNs();
                        // Let the view catch up with its last repaint before measuring ends.
                        QTimer::singleShot(50, &application, &QApplication::quit);
                    });
            });
        }
    });
    application.exec();
    stalls.Stop();
    workers.clear();
    return {totalNs / 1e6, stalls.longestStallMs(), listNs / 1e6, longestBlockNs / 1e6};
}

// A shown page of the size of a maximised window.
void Prepare(Clistdlg& page) {
    page.resize(1200, 700);
    page.SetupList();
    page.m_list->setGeometry(0, 0, 1200, 700);
    page.show();
}

void PrintFigures(const InsertFigures& figures) {
    std::printf("  total time:            %8.1f ms\n", figures.totalMs);
    std::printf("  longest event-loop stall: %6.1f ms\n", figures.longestStallMs);
    std::printf("  in the list's inserts: %8.1f ms (longest block %.1f ms)\n", figures.listMs,
                figures.longestBlockMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 100;
    const int kRows = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int kSortedRows = argc > 3 ? std::atoi(argv[3]) : 100000;
    bool allIn = true;

    {
        Clistdlg page;
        Prepare(page);
        const InsertFigures figures = InsertFromThreads(application, page, sessions, kRows, false);
        std::printf("list insert bench: %d rows from %d worker threads into the shown list\n",
                    page.model().rowCount(), sessions);
        PrintFigures(figures);
        allIn = allIn && page.model().rowCount() == kRows;

        // What a user's click costs on the full list: each header's sort, back to the engines'
        // order, and a filter typed and cleared.
        const auto timed = [&application](const char* what, const std::function<void()>& step) {
            QElapsedTimer clock;
            clock.start();
            step();
            application.processEvents();
            std::printf("  %-28s %6.1f ms\n", what, clock.nsecsElapsed() / 1e6);
        };
        ShownResultModel& shown = page.shown();
        timed("sort by name:", [&] { shown.ClickColumn(0); });
        timed("sort by size:", [&] { shown.ClickColumn(1); });
        timed("sort by sources:", [&] { shown.ClickColumn(2); });
        timed("sources, reversed:", [&] { shown.ClickColumn(2); });
        timed("back to the engines' order:", [&] { shown.ClickColumn(2); });
        timed("filter \"file 1 size>700M\":",
              [&] { shown.SetFilter(ResultFilter::Parse(QStringLiteral("file 1 size>700M"))); });
        timed("filter cleared:", [&] { shown.SetFilter({}); });
    }

    {
        Clistdlg page;
        Prepare(page);
        page.shown().ClickColumn(1);
        const InsertFigures figures =
            InsertFromThreads(application, page, sessions, kSortedRows, true);
        std::printf(
            "list insert bench: %d rows from %d worker threads into the list sorted by "
            "size\n",
            page.model().rowCount(), sessions);
        PrintFigures(figures);
        allIn = allIn && page.model().rowCount() == kSortedRows;
    }
    return allIn ? 0 : 1;
}
