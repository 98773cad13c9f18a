// Delivers rows to the real result list from worker threads the way engine runs do: each
// session's answer comes to the GUI thread as one queued signal, where the search appends its new
// rows to its store (the duplicate rule) and the window's RowBatcher shows the store's new rows
// in the list, which shares the store, at most once a frame. Prints the total time until the
// list holds them all, the longest stall of the GUI event loop meanwhile, the longest batch,
// and the heap the rows hold once all are in (the store, the shown order and its keys).
//
// Two cases: 30,000 rows from 100 threads into the list in the engines' order (then each
// header's sort, a filter, and a filter typed key by key on them), and 100,000 rows from 100
// threads into a list sorted by size, where every answer's rows land all over the list.
// Arguments: [sessions (100)] [rows (30000)] [sorted rows (100000)].
#include <malloc.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "StallMeter.h"
#include "engine/results/ResultStore.h"
#include "gui/ResultListPage.h"
#include "gui/RowBatcher.h"

namespace {

// The application with a clock on each event it delivers on the GUI thread: which kind of
// event (a paint, a timer's turn, a queued call) took the longest of the thread's own time.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (thread() != QThread::currentThread()) return QApplication::notify(receiver, event);
        // Events delivered inside another count as part of it.
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        // Named now: a single-shot timer's receiver is gone once it has fired.
        const char* receiverClass = receiver->metaObject()->className();
        const qint64 start = StallMeter::ThreadCpuNs();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 spent = StallMeter::ThreadCpuNs() - start;
        --m_depth;
        const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        qint64& longest = m_longest[QStringLiteral("%1 to %2")
                                        .arg(QString::fromLatin1(name != nullptr ? name : "?"),
                                             QString::fromLatin1(receiverClass))];
        longest = std::max(longest, spent);
        return handled;
    }
    // The longest events by kind and receiver, the longest first: "Timer to QTimer 3.1 ms".
    QString longestEvents(int kinds) const {
        std::vector<std::pair<qint64, QString>> all;
        for (auto it = m_longest.cbegin(); it != m_longest.cend(); ++it)
            all.emplace_back(it.value(), it.key());
        std::sort(all.rbegin(), all.rend());
        QStringList texts;
        for (std::size_t i = 0; i < all.size() && i < static_cast<std::size_t>(kinds); ++i)
            texts
                << QStringLiteral("%1 %2 ms").arg(all[i].second).arg(all[i].first / 1e6, 0, 'f', 1);
        return texts.join(QStringLiteral(", "));
    }
    void resetLongest() { m_longest.clear(); }

private:
    int m_depth = 0;
    QHash<QString, qint64> m_longest;
};

struct InsertFigures {
    double totalMs = 0;
    double longestStallMs = 0;
    double longestBusyMs = 0;    // of the GUI thread's own work between two heartbeats
    double listMs = 0;           // the GUI thread's time in the list's batches
    double longestBatchMs = 0;   // of the longest of them
    QString longestEvents;       // the kinds of event that took the longest, and how long
    double heapBytesPerRow = 0;  // heap in use once all rows are in, less before, per row
};

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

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
InsertFigures InsertFromThreads(TimedApplication& application, ResultListPage& page, int sessions,
                                int kRows, bool spread) {
    ResultListModel& list = page.model();
    auto store = std::make_shared<ResultStore>();
    list.setStore(store);
    RowBatcher batcher(list);
    StallMeter stalls;
    int taken = 0;  // answers in the store
    std::vector<std::jthread> workers;
    qint64 totalNs = 0;
    qint64 listNs = 0;
    qint64 longestBatchNs = 0;
    const std::size_t heapBefore = HeapInUse();
    double heapBytesPerRow = 0;
    QElapsedTimer batchClock;
    // From the start of a batch until the shown list has taken it.
    QObject::connect(&list, &QAbstractItemModel::rowsAboutToBeInserted,
                     [&] { batchClock.start(); });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] {
        const qint64 ns = batchClock.nsecsElapsed();
        listNs += ns;
        longestBatchNs = std::max(longestBatchNs, ns);
    });
    QObject::connect(&batcher, &RowBatcher::drained, [&] {
        if (taken != sessions || list.rowCount() != store->size()) return;
        totalNs = stalls.elapsedNs();
        heapBytesPerRow = (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) /
                          std::max(1, list.rowCount());
        // Let the view catch up with its last repaint before measuring ends.
        QTimer::singleShot(50, &application, &QApplication::quit);
    });
    // The sessions' threads are started off the GUI thread, as the search's driver starts them.
    std::jthread launcher;
    QTimer::singleShot(0, [&] {
        stalls.start();
        launcher = std::jthread([&] {
            for (int s = 0; s < sessions; ++s) {
                workers.emplace_back([&, s] {
                    const int rows = kRows / sessions + (s < kRows % sessions ? 1 : 0);
                    const QList<SearchResult> answer = Answer(s, rows, spread);
                    // As the search takes a batch: its new rows into the store, then the list.
                    QMetaObject::invokeMethod(
                        &batcher,
                        [&, answer] {
                            for (const SearchResult& row : answer)
                                if (ResultStore::hasEveryColumn(row) &&
                                    !store->containsLink(row.link))
                                    store->append(row);
                            ++taken;
                            batcher.rowsAppended();
                        },
                        Qt::QueuedConnection);
                });
            }
        });
    });
    application.resetLongest();
    application.exec();
    stalls.stop();
    launcher.join();
    workers.clear();
    return {totalNs / 1e6,  stalls.longestStallMs(), stalls.longestBusyMs(),
            listNs / 1e6,   longestBatchNs / 1e6,    application.longestEvents(5),
            heapBytesPerRow};
}

// A shown page of the size of a maximised window, drawn once: its first exposure (fonts, the
// window's own set-up) is not the list's work.
void Prepare(ResultListPage& page) {
    page.resize(1200, 700);
    page.show();
    QElapsedTimer clock;
    clock.start();
    while ((page.windowHandle() == nullptr || !page.windowHandle()->isExposed()) &&
           clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    page.repaint();
    QCoreApplication::processEvents();
}

void PrintFigures(const InsertFigures& figures) {
    std::printf("  total time:            %8.1f ms\n", figures.totalMs);
    std::printf("  longest event-loop stall: %6.1f ms (its own work: %.1f ms)\n",
                figures.longestStallMs, figures.longestBusyMs);
    std::printf("  in the list's batches: %8.1f ms (longest batch %.1f ms)\n", figures.listMs,
                figures.longestBatchMs);
    std::printf("  longest events (own work): %s\n", qPrintable(figures.longestEvents));
    std::printf("  heap per row:          %8.0f bytes\n", figures.heapBytesPerRow);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 100;
    const int kRows = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int kSortedRows = argc > 3 ? std::atoi(argv[3]) : 100000;
    bool allIn = true;

    {
        ResultListPage page;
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
        timed("sort by name:", [&] { shown.clickColumn(ResultListModel::NameColumn); });
        timed("sort by size:", [&] { shown.clickColumn(ResultListModel::SizeColumn); });
        timed("sort by sources:", [&] { shown.clickColumn(ResultListModel::SourcesColumn); });
        timed("sources, reversed:", [&] { shown.clickColumn(ResultListModel::SourcesColumn); });
        timed("back to the engines' order:",
              [&] { shown.clickColumn(ResultListModel::SourcesColumn); });
        timed("filter \"file 1 size>700M\":",
              [&] { shown.setFilter(ResultFilter::parse(QStringLiteral("file 1 size>700M"))); });
        timed("filter cleared:", [&] { shown.setFilter({}); });
        // A filter typed key by key, each keystroke narrowing the list again.
        const QString typed = QStringLiteral("session 42 file 1");
        double longestKeyMs = 0;
        double allKeysMs = 0;
        for (qsizetype keys = 1; keys <= typed.size(); ++keys) {
            QElapsedTimer clock;
            clock.start();
            shown.setFilter(ResultFilter::parse(typed.first(keys)));
            application.processEvents();
            const double ms = clock.nsecsElapsed() / 1e6;
            longestKeyMs = std::max(longestKeyMs, ms);
            allKeysMs += ms;
        }
        std::printf("  filter typed key by key:     %6.1f ms longest, %.1f ms on average\n",
                    longestKeyMs, allKeysMs / static_cast<double>(typed.size()));
        shown.setFilter({});
    }

    {
        ResultListPage page;
        Prepare(page);
        page.shown().clickColumn(ResultListModel::SizeColumn);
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
