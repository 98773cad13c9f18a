#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ed2k/Ed2kSession.h"
#include "engine/net/HttpSettings.h"
#include "engine/results/SearchResult.h"
#include "engine/search/HostReport.h"
#include "engine/search/MagnetSearch.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/startup/ServerTable.h"

struct SearchCoordination;

// What to search, and with which engine.
struct SearchRequest {
    QString keyword;
    SearchEngine engine = SearchEngine::Magnet;
};

// What a search works with: the hosts, the eD2k time limits, and the bounds and User-Agent of
// the magnet page fetches.
struct SearchSettings {
    ServiceHosts hosts = ServiceHosts::defaults();
    Ed2kLimits ed2kLimits;
    MagnetLimits magnetLimits;
    HttpSettings http;
};

// How a search ended.
struct SearchOutcome {
    enum class Status {
        Finished,   // it has rows
        NoResults,  // its hosts answered (or there were none to ask) with nothing
        Failed,     // none of its hosts could be reached; failures says why
        Cancelled,  // Cancel() ended it; the rows found until then stay
    };
    Status status = Status::Finished;
    int rows = 0;
    QList<HostReport::Failure> failures;  // every host that could not be reached
};

// One running search: a driver thread and, for eD2k, a session thread per server and the
// progress thread. It keeps its results in list order in its own store and reports through
// signals, emitted from its threads (so connections to objects of another thread are queued):
// the rows that went in and where, the count text, the Search button's caption, and at the
// very end finished(). Nothing in it ever waits for a receiver. Destroying it cancels what still
// runs and joins.
class Search : public QObject {
    Q_OBJECT
public:
    Search(SearchRequest request, const ServerTable& servers, SearchSettings settings,
           QObject* parent = nullptr);
    ~Search() override;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Starts the threads and returns at once. Connect to the signals first.
    void Start();
    // Asks every thread to end early; finished() follows with Cancelled.
    void Cancel();
    // Waits for every thread to end.
    void Join();
    // True from Start() until finished() has been emitted.
    bool IsRunning() const { return m_running; }

    const SearchRequest& request() const { return m_request; }
    // The rows so far, in list order.
    QList<SearchResult> results() const;
    // The hosts that could not be reached, and whether any could.
    const HostReport& report() const;

signals:
    // rows went in at index, index + 1, ... (an index past the end appends).
    void rowsInserted(int index, const QList<SearchResult>& rows);
    void countTextChanged(const QString& text);
    void captionChanged(const QString& caption);
    // The last signal of a search.
    void finished(const SearchOutcome& outcome);

private:
    void SearchThread();
    void ProgressThread();
    void StartEd2kDispatch();
    void Finish();

    SearchRequest m_request;
    std::unique_ptr<SearchCoordination> m_coordination;
    std::atomic_bool m_running{false};

    std::jthread m_driverThread;
    std::mutex m_threadsMutex;
    std::vector<std::jthread> m_sessionThreads;
    std::jthread m_progressThread;
};

Q_DECLARE_METATYPE(SearchOutcome)
