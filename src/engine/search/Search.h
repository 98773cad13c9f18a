#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "engine/results/ResultStore.h"
#include "engine/results/SearchResult.h"
#include "engine/search/Engine.h"
#include "engine/search/HostReport.h"

class NetworkThread;

// Where a search stands, in numbers: the front doors make their texts from it.
struct SearchProgress {
    int hostsAnswered = 0;  // hosts that answered (servers logged in to, pages read)
    int hostsFailed = 0;    // hosts that could not be reached, or gave up
    int rows = 0;           // rows in the search's list
    bool rowsCut = false;   // rows were dropped at the list's limit
    int batches = 0;        // batches of rows taken (a page, a server's answer), empty ones too
};

// How a search ended.
struct SearchOutcome {
    enum class Status {
        Finished,   // it has rows
        NoResults,  // its hosts answered (or there were none to ask) with nothing
        Failed,     // none of its hosts could be reached; failures says why
        Cancelled,  // cancel() ended it; the rows found until then stay
    };
    Status status = Status::Finished;
    int rows = 0;
    QList<HostReport::Failure> failures;  // every host that could not be reached
};

// One query on one or more engines: their runs work on the network thread, and their rows are
// merged here, on the thread the search lives on, into one list (the engines' order and the
// duplicate rule), keeping only rows that meet the query's limits (RowMeetsConstraints), whichever
// engine found them. It reports typed rows, typed progress and its end through signals, and
// never formats a text nor waits for a receiver. Destroying it cancels its runs.
class Search : public QObject {
    Q_OBJECT
public:
    Search(SearchQuery query, QList<Engine*> engines, NetworkThread& network,
           QObject* parent = nullptr);
    ~Search() override;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Rows of the same content (an eD2k hash and size, the btih of a magnet link: ContentKeyOf)
    // are shown once, their sources added up, instead of the engines' own duplicate rule: the
    // first such row keeps its place, name, link and engine, the others' links join its
    // otherLinks, and rowChanged() tells each change. A row whose link names no readable hash
    // (an indexer's http link, whatever info hash it claims) is kept unless its link is in the
    // list already. Within one batch a link counts once; a batch that asks for the duplicate
    // rule still drops rows with an empty column. Set before start().
    void setMergeSameContent(bool merge) { m_mergeSameContent = merge; }
    bool mergesSameContent() const { return m_mergeSameContent; }

    // Starts every engine's run and returns at once. Connect to the signals first.
    void start();
    // Ends every run at once; finished() follows with Cancelled.
    void cancel();
    // True from start() until finished() has been emitted.
    bool isRunning() const { return m_running; }

    const SearchQuery& query() const { return m_query; }
    QStringList engineIds() const { return m_engineIds; }
    const ResultStore& store() const { return *m_store; }
    // The store itself, for a list that shows its rows rather than copying them and outlives
    // the search; rows go in only here, the list may replace one with what it learns of it.
    std::shared_ptr<ResultStore> sharedStore() const { return m_store; }
    QList<SearchResult> results() const { return m_store->results(); }
    const SearchProgress& progress() const { return m_progress; }
    const HostReport& report() const { return m_report; }

signals:
    // Rows first, first + 1, ..., first + count - 1 of store() are new: appended.
    void rowsAppended(int first, int count);
    // The row at index took in another row of the same content (sources added up).
    void rowChanged(int index, const SearchResult& row);
    void progressChanged(const SearchProgress& progress);
    // The last signal of a search.
    void finished(const SearchOutcome& outcome);

private:
    void take(const RowBatch& batch);
    void takeMerging(const RowBatch& batch);
    void runFinished(EngineRun* run);
    void finishIfDone();

    SearchQuery m_query;
    QList<Engine*> m_engines;
    QStringList m_engineIds;
    NetworkThread& m_network;
    QList<EngineRun*> m_runs;  // living on the network thread until they have finished
    std::shared_ptr<ResultStore> m_store = std::make_shared<ResultStore>();
    SearchProgress m_progress;
    HostReport m_report;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_mergeSameContent = false;
};

Q_DECLARE_METATYPE(SearchOutcome)
Q_DECLARE_METATYPE(SearchProgress)
