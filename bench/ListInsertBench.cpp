// Inserts 30,000 rows into the real result list from worker threads the way the eD2k sessions
// do: each session's rows go into a result store under the search mutex, at the position it
// read before, and out to the shown list as one queued signal. Prints the total time until the
// list holds them all and the longest stall of the GUI event loop.
// Arguments: [sessions (100)] [rows (30000)].
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "StallMeter.h"
#include "engine/results/ResultStore.h"
#include "gui/Clistdlg.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int kRows = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 100;

    Clistdlg page;
    page.resize(1200, 700);
    page.SetupList();
    page.m_list->setGeometry(0, 0, 1200, 700);
    page.show();
    ResultListModel& list = page.model();
    ResultStore store;

    StallMeter stalls;

    std::mutex searchMutex;
    std::atomic_int finished{0};
    std::vector<std::jthread> workers;
    qint64 totalNs = 0;
    QTimer::singleShot(0, [&] {
        stalls.Start();
        for (int s = 0; s < sessions; ++s) {
            workers.emplace_back([&, s] {
                const int rows = kRows / sessions + (s < kRows % sessions ? 1 : 0);
                QList<SearchResult> answer;
                for (int i = 0; i < rows; ++i) {
                    SearchResult& row = answer.emplace_back();
                    row.name = QStringLiteral("Session %1 file %2.mkv").arg(s).arg(i / 2);
                    row.size = 734003200u + static_cast<unsigned>(i);
                    row.sources = static_cast<std::uint32_t>(i % 9);
                    row.link = QStringLiteral("ed2k://|file|%1|%2|%3|/")
                                   .arg(row.name)
                                   .arg(1000 + i)
                                   .arg(s * 100000 + i, 32, 16, QLatin1Char('0'));
                    row.engine = SearchEngine::Ed2k;
                }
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
                    &list, [&list, at, fresh] { list.InsertRows(at, fresh); },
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

    std::printf("list insert bench: %d rows from %d worker threads into the shown list\n",
                page.model().rowCount(), sessions);
    std::printf("  total time:            %8.1f ms\n", totalNs / 1e6);
    std::printf("  longest event-loop stall: %6.1f ms\n", stalls.longestStallMs());

    // What a user's click costs on the full list: each header's sort, back to the engines'
    // order, and a filter typed and cleared.
    const auto timed = [&application](const char* what, const auto& step) {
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
    return page.model().rowCount() == kRows ? 0 : 1;
}
