#include "engine/search/Search.h"

#include "engine/search/Ed2kSessionThread.h"
#include "engine/search/MagnetSearch.h"
#include "engine/search/SearchCoordination.h"

Search::Search(SearchRequest request, const ServerTable& servers, SearchSettings settings,
               QObject* parent)
    : QObject(parent),
      m_request(request),
      m_coordination(std::make_unique<SearchCoordination>(*this, std::move(request), servers,
                                                          std::move(settings))) {
    qRegisterMetaType<SearchResult>();
    qRegisterMetaType<QList<SearchResult>>();
    qRegisterMetaType<SearchOutcome>();
}

Search::~Search() {
    Cancel();
    Join();
}

void Search::Start() {
    m_running = true;
    m_driverThread = std::jthread([this] { SearchThread(); });
}

void Search::Cancel() {
    m_coordination->Cancel();
}

void Search::Join() {
    if (m_driverThread.joinable()) m_driverThread.join();
    std::lock_guard lock(m_threadsMutex);
    for (std::jthread& thread : m_sessionThreads)
        if (thread.joinable()) thread.join();
    if (m_progressThread.joinable()) m_progressThread.join();
}

QList<SearchResult> Search::results() const {
    std::lock_guard lock(m_coordination->m_searchMutex);
    return m_coordination->m_store.results();
}

const HostReport& Search::report() const {
    return m_coordination->m_hosts;
}

void Search::SearchThread() {
    if (m_request.keyword.isEmpty()) {
        Finish();
        return;
    }
    if (m_request.engine == SearchEngine::Magnet) {
        MagnetSearch(*m_coordination);
        Finish();
        return;
    }
    StartEd2kDispatch();
}

void Search::StartEd2kDispatch() {
    emit countTextChanged(QStringLiteral("共收到：0"));
    // The driver holds the search mutex until every thread is started, so no session can
    // count itself finished before the progress display exists.
    std::unique_lock searchLock(m_coordination->m_searchMutex);
    m_coordination->m_finishedCount = 0;
    std::lock_guard threadsLock(m_threadsMutex);
    const int count = m_coordination->servers.m_serverCount;
    m_sessionThreads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_sessionThreads.emplace_back([this, i] { Ed2kSessionThread(*m_coordination, i); });
    m_progressThread = std::jthread([this] { ProgressThread(); });
}

void Search::ProgressThread() {
    SearchCoordination& search = *m_coordination;
    const int serverCount = search.servers.m_serverCount;
    static const QString kCaptions[3] = {QStringLiteral("正在搜索."), QStringLiteral("正在搜索.."),
                                         QStringLiteral("正在搜索...")};
    int caption = 0;
    emit captionChanged(kCaptions[caption]);
    while (!search.AllFinished(serverCount)) {
        caption = (caption + 1) % 3;
        emit captionChanged(kCaptions[caption]);
        // The caption moves on every 500 ms, but the display ends as soon as the last session
        // has counted itself finished. A cancelled search still waits until its sessions have
        // counted themselves, which they do promptly once their sockets are shut.
        const auto tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        if (!search.SleepUntilAllFinished(tick, serverCount) && search.m_cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    emit captionChanged(QStringLiteral("搜索"));
    Finish();
}

void Search::Finish() {
    SearchOutcome outcome;
    {
        std::lock_guard lock(m_coordination->m_searchMutex);
        outcome.rows = m_coordination->m_store.size();
    }
    const HostReport& hosts = m_coordination->m_hosts;
    outcome.failures = hosts.failures();
    if (m_coordination->m_cancel)
        outcome.status = SearchOutcome::Status::Cancelled;
    else if (outcome.rows > 0)
        outcome.status = SearchOutcome::Status::Finished;
    else if (!hosts.anyReached() && !outcome.failures.isEmpty())
        outcome.status = SearchOutcome::Status::Failed;
    else
        outcome.status = SearchOutcome::Status::NoResults;
    m_running = false;
    emit finished(outcome);
}
