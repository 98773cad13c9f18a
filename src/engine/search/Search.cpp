#include "engine/search/Search.h"

#include <QSet>
#include <algorithm>
#include <vector>

#include "engine/net/NetworkThread.h"
#include "engine/results/ContentKey.h"
#include "engine/search/RowConstraints.h"
#include "engine/search/SearchLimits.h"

Search::Search(SearchQuery query, QList<Engine*> engines, NetworkThread& network, QObject* parent)
    : QObject(parent),
      m_query(std::move(query)),
      m_engines(std::move(engines)),
      m_network(network) {
    qRegisterMetaType<SearchResult>();
    qRegisterMetaType<QList<SearchResult>>();
    qRegisterMetaType<RowBatch>();
    qRegisterMetaType<SearchOutcome>();
    qRegisterMetaType<SearchProgress>();
    for (const Engine* engine : std::as_const(m_engines)) m_engineIds << engine->id();
}

Search::~Search() {
    // The runs end and go on their own thread; nothing of them reaches this object any more.
    for (EngineRun* run : std::as_const(m_runs)) {
        QObject::disconnect(run, nullptr, this, nullptr);
        QMetaObject::invokeMethod(
            run,
            [run] {
                run->cancel();
                delete run;
            },
            Qt::QueuedConnection);
    }
}

void Search::start() {
    m_running = true;
    if (!m_query.keyword.isEmpty()) {
        for (Engine* engine : std::as_const(m_engines)) {
            EngineRun* run = engine->createRun(m_query, m_network).release();
            run->moveToThread(m_network.thread());
            connect(run, &EngineRun::rowsFound, this, &Search::take);
            connect(run, &EngineRun::hostAnswered, this, [this] {
                m_report.reached();
                ++m_progress.hostsAnswered;
                emit progressChanged(m_progress);
            });
            connect(run, &EngineRun::hostFailed, this,
                    [this](const QString& host, const QString& reason) {
                        m_report.failed(host, reason);
                        m_progress.hostsFailed = static_cast<int>(m_report.failures().size());
                        emit progressChanged(m_progress);
                    });
            connect(run, &EngineRun::finished, this, [this, run] { runFinished(run); });
            m_runs << run;
            QMetaObject::invokeMethod(run, &EngineRun::start, Qt::QueuedConnection);
        }
    }
    // Even with nothing to run, the end is told from the loop, as every other end is.
    if (m_runs.isEmpty())
        QMetaObject::invokeMethod(this, &Search::finishIfDone, Qt::QueuedConnection);
}

void Search::cancel() {
    if (!m_running || m_cancelled) return;
    m_cancelled = true;
    for (EngineRun* run : std::as_const(m_runs))
        QMetaObject::invokeMethod(run, &EngineRun::cancel, Qt::QueuedConnection);
}

void Search::take(const RowBatch& batch) {
    if (m_cancelled) return;
    if (m_mergeSameContent) {
        takeMerging(batch);
        return;
    }
    ResultStore& store = *m_store;
    const int first = store.size();
    bool cut = batch.cut;
    for (const SearchResult& row : batch.rows) {
        // The limits hold for every engine's rows, also those of engines that cannot send them.
        if (!RowMeetsConstraints(row, m_query.constraints)) continue;
        // The duplicate rule: a link already in the list, also from earlier in this batch.
        if (batch.uniqueLinks &&
            (!ResultStore::hasEveryColumn(row) || store.containsLink(row.link)))
            continue;
        // The list keeps at most its limit of rows: what does not fit is dropped.
        if (store.size() >= search_limits::kMaxRows) {
            cut = true;
            break;
        }
        store.append(row);
    }
    if (store.size() > first) emit rowsAppended(first, store.size() - first);
    m_progress.rows = store.size();
    m_progress.rowsCut = m_progress.rowsCut || cut;
    ++m_progress.batches;
    emit progressChanged(m_progress);
}

void Search::takeMerging(const RowBatch& batch) {
    ResultStore& store = *m_store;
    const int first = store.size();
    bool cut = batch.cut;
    QSet<QString> batchLinks;  // a server that lists a file twice still counts it once
    std::vector<int> changed;
    for (const SearchResult& row : batch.rows) {
        if (batch.uniqueLinks && !ResultStore::hasEveryColumn(row)) continue;
        if (!RowMeetsConstraints(row, m_query.constraints)) continue;
        if (!row.link.isEmpty()) {
            if (batchLinks.contains(row.link)) continue;
            batchLinks.insert(row.link);
        }
        const QString key = ContentKeyOf(row);
        if (!key.isEmpty()) {
            if (const int at = store.rowOfContent(key); at >= 0) {
                SearchResult merged = *store.at(at);
                TakeInSameContent(merged, row);
                store.replace(at, merged);
                // A row of this batch is told as it is once the batch is in.
                if (at < first) changed.push_back(at);
                continue;
            }
        } else if (!row.link.isEmpty() && store.containsLink(row.link)) {
            continue;
        }
        if (store.size() >= search_limits::kMaxRows) {
            cut = true;
            continue;
        }
        store.append(row, key);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const int at : changed) emit rowChanged(at, *store.at(at));
    if (store.size() > first) emit rowsAppended(first, store.size() - first);
    m_progress.rows = store.size();
    m_progress.rowsCut = m_progress.rowsCut || cut;
    ++m_progress.batches;
    emit progressChanged(m_progress);
}

void Search::runFinished(EngineRun* run) {
    m_runs.removeOne(run);
    run->deleteLater();
    finishIfDone();
}

void Search::finishIfDone() {
    if (!m_running || !m_runs.isEmpty()) return;
    SearchOutcome outcome;
    outcome.rows = m_store->size();
    outcome.failures = m_report.failures();
    if (m_cancelled)
        outcome.status = SearchOutcome::Status::Cancelled;
    else if (outcome.rows > 0)
        outcome.status = SearchOutcome::Status::Finished;
    else if (!m_report.anyReached() && !outcome.failures.isEmpty())
        outcome.status = SearchOutcome::Status::Failed;
    else
        outcome.status = SearchOutcome::Status::NoResults;
    m_running = false;
    emit finished(outcome);
}
