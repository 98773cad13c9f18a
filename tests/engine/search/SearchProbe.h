#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ed2k/Ed2kEngine.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/net/HttpSettings.h"
#include "engine/registry/EngineHost.h"
#include "engine/results/ResultStore.h"
#include "engine/search/Search.h"
#include "engine/search/SearchTexts.h"
#include "engine/settings/ServiceHosts.h"

// The engines' ids, as the tests name them.
namespace SearchEngine {
inline const QString Magnet = QStringLiteral("magnet");
inline const QString Ed2k = QStringLiteral("ed2k");
}  // namespace SearchEngine

// What one probed search asks, and with which engine.
struct SearchRequest {
    QString keyword;
    QString engine = SearchEngine::Magnet;
    bool mergeSameContent = false;
};

// What the probe's engines are made with: the hosts, the time limits and the HTTP settings.
struct SearchSettings {
    ServiceHosts hosts = ServiceHosts::defaults();
    Ed2kLimits ed2kLimits;
    MagnetLimits magnetLimits;
    HttpSettings http;
};

// One search seen the way a front door sees it: its own engines and network thread, its rows
// mirrored from rowsAppended, the count texts made from its progress as the front doors make
// them, and the outcome. Waits on the search's signals, never for a fixed time.
class SearchProbe {
public:
    using Clock = std::chrono::steady_clock;
    using Row = std::array<QString, 4>;

    ~SearchProbe() {
        m_search.reset();  // before the engines and their thread
        m_engines.reset();
    }

    void start(const SearchRequest& request, const ServerTable& servers,
               const SearchSettings& settings, const SearchConstraints& constraints = {}) {
        m_search.reset();
        const QList<EngineRegistration> registrations = {
            {SearchEngine::Magnet,
             {},
             {},
             [settings](const EngineConfig& config) {
                 return std::make_unique<MagnetEngine>(settings.hosts.magnet, config.http,
                                                       settings.magnetLimits);
             }},
            {SearchEngine::Ed2k,
             {},
             {},
             [settings, servers](const EngineConfig&) {
                 auto engine = std::make_unique<Ed2kEngine>(settings.ed2kLimits);
                 engine->setServers(servers);
                 return engine;
             }},
        };
        m_engines = std::make_unique<EngineHost>(registrations, settings.http);
        SearchQuery query{request.keyword};
        query.constraints = constraints;
        m_search = std::make_unique<Search>(query, m_engines->engines({request.engine}),
                                            m_engines->network());
        Search* search = m_search.get();
        search->setMergeSameContent(request.mergeSameContent);
        QObject::connect(
            search, &Search::rowChanged, &m_context,
            [this](int index, const SearchResult& row) { m_rows.replace(index, row); });
        QObject::connect(search, &Search::rowsAppended, &m_context, [this](int first, int count) {
            // What a receiver reads when told: the rows as they are now.
            EXPECT_EQ(first, m_rows.size());
            for (int row = first; row < first + count; ++row)
                m_rows.append(*m_search->store().at(row));
        });
        QObject::connect(search, &Search::progressChanged, &m_context,
                         [this](const SearchProgress& progress) {
                             if (m_count.take(progress)) setCountText(m_count.text());
                         });
        QObject::connect(search, &Search::finished, &m_context,
                         [this](const SearchOutcome& outcome) {
                             m_outcome = outcome;
                             m_loop.quit();
                         });
        if (!request.keyword.isEmpty())
            setCountText(search_texts::StartCountText(search->engineIds()));
        search->start();
    }

    // Runs the event loop until the search has finished and every signal before it has come.
    bool waitFinished(int timeoutMs = 60000) {
        if (m_outcome) return true;
        QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return m_outcome.has_value();
    }
    // Runs the event loop until pred holds or timeoutMs has passed.
    template <typename Pred>
    static bool waitFor(Pred pred, int timeoutMs = 10000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (Clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    Search& search() { return *m_search; }
    // The mirrored rows as the list's four texts.
    std::vector<Row> rows() const {
        std::vector<Row> texts;
        for (const SearchResult& r : m_rows.results())
            texts.push_back({r.name, ResultSizeText(r), ResultSourcesText(r), r.link});
        return texts;
    }
    int rowCount() const { return m_rows.size(); }
    const ResultStore& mirror() const { return m_rows; }
    const QString& countText() const { return m_countText; }
    const std::vector<QString>& countTexts() const { return m_countTexts; }
    const std::optional<SearchOutcome>& outcome() const { return m_outcome; }

private:
    void setCountText(const QString& text) {
        m_countText = text;
        m_countTexts.push_back(text);
    }

    QObject m_context;
    std::unique_ptr<EngineHost> m_engines;
    std::unique_ptr<Search> m_search;
    QEventLoop m_loop;
    ResultStore m_rows;
    search_texts::CountTextFollower m_count;
    QString m_countText = QStringLiteral("共搜到：0");
    std::vector<QString> m_countTexts;
    std::optional<SearchOutcome> m_outcome;
};
