#include "engine/search/Ed2kSessionThread.h"

#include <algorithm>
#include <mutex>

#include "engine/ed2k/Ed2kSession.h"
#include "engine/search/SearchCoordination.h"
#include "engine/search/SearchLimits.h"
#include "engine/startup/ServerTable.h"

void Ed2kSessionThread(SearchCoordination& search, int serverIndex) {
    Ed2kSession session(search.settings.ed2kLimits, &search.m_cancel);
    const ServerEntry& server = search.servers.m_serverTable[static_cast<std::size_t>(serverIndex)];
    const QString host =
        QStringLiteral("%1:%2").arg(QLatin1String(server.address)).arg(server.port);
    if (search.m_cancel) {
        search.CountFinished();
        return;
    }
    if (session.ConnectAndLogin(server.address, server.port) != 0) {
        search.m_hosts.Failed(host, session.m_error);
        search.CountFinished();
        return;
    }
    search.m_hosts.Reached();
    const int found = session.Search(search.request.keyword);
    if (found < 0 && !search.m_cancel) search.m_hosts.Failed(host, session.m_error);
    if (found <= 0 || search.m_cancel) {
        search.CountFinished();
        return;
    }

    int pos = 0;
    {
        // Read before the rows go in: other sessions may insert meanwhile.
        std::lock_guard lock(search.m_searchMutex);
        pos = search.m_store.size();
    }
    // Results go in from the last one the server listed to the first.
    QList<SearchResult> rows(session.m_results.crbegin(), session.m_results.crend());
    {
        std::lock_guard lock(search.m_searchMutex);
        // The list keeps at most its limit of rows: what does not fit is dropped.
        const qsizetype room = search_limits::kMaxRows - search.m_store.size();
        if (rows.size() > room) {
            rows.resize(std::max<qsizetype>(room, 0));
            search.m_rowsCut = true;
        }
        // Duplicates (of any row in the list) and rows with an empty column are left out.
        search.InsertLocked(pos, search.m_store.newRows(rows));
        ++search.m_finishedCount;
    }
    search.WakeProgress();
}
