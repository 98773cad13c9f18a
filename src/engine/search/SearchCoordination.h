#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/ed2k/Ed2kSession.h"
#include "engine/results/ResultStore.h"
#include "engine/search/HostReport.h"
#include "engine/search/Search.h"
#include "engine/search/SearchLimits.h"
#include "engine/startup/ServerTable.h"

// What the threads of one search share: the request, the server table, the result store and
// the finished counter behind the search mutex, the cancel flag, and the search whose signals
// report. Signals are only posted under the mutex, never waited for, so rows and count texts
// reach every receiver in the store's order.
struct SearchCoordination {
    Search& search;
    const SearchRequest request;
    const ServerTable servers;
    const SearchSettings settings;

    std::mutex m_searchMutex;
    ResultStore m_store;
    int m_finishedCount = 0;
    bool m_rowsCut = false;  // rows were dropped at the list's limit

    HostReport m_hosts;  // which hosts could not be reached, and whether any could

    std::atomic_bool m_cancel{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;

    SearchCoordination(Search& s, SearchRequest r, const ServerTable& table, SearchSettings set)
        : search(s), request(std::move(r)), servers(table), settings(std::move(set)) {}

    // Under the search mutex: rows go into the store at index and out to the receivers, the
    // count text after them.
    void InsertLocked(int index, const QList<SearchResult>& rows) {
        if (!rows.isEmpty()) {
            index = m_store.insert(index, rows);
            emit search.rowsInserted(index, rows);
        }
        emit search.countTextChanged(search_limits::FoundText(m_store.size(), m_rowsCut));
    }

    // Sleeps until deadline, or less when the search is cancelled or when every session has
    // counted itself finished. Returns whether every session has.
    template <typename TimePoint>
    bool SleepUntilAllFinished(TimePoint deadline, int sessions) {
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_until(lock, deadline, [&] { return m_cancel.load() || AllFinished(sessions); });
        return AllFinished(sessions);
    }

    // A session's last action on shared state: it counts itself finished, and wakes the
    // progress display, which then ends at once instead of at its next tick.
    void CountFinished() {
        {
            std::lock_guard lock(m_searchMutex);
            ++m_finishedCount;
        }
        WakeProgress();
    }
    // For a session that counted itself under a hold of the search mutex of its own: call it
    // once that hold has ended.
    void WakeProgress() {
        std::lock_guard wakeLock(m_wakeMutex);
        m_wake.notify_all();
    }

    bool AllFinished(int sessions) {
        std::lock_guard lock(m_searchMutex);
        return m_finishedCount == sessions;
    }

    void Cancel() {
        {
            std::lock_guard lock(m_wakeMutex);
            m_cancel = true;
        }
        m_wake.notify_all();
    }
};
