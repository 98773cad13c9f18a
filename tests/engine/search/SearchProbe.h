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

#include "engine/results/ResultStore.h"
#include "engine/search/Search.h"

// One search seen the way a front door sees it: its rows mirrored from rowsInserted, the last
// count text, every caption with the time it came, and the outcome. Waits on the search's
// signals, never for a fixed time.
class SearchProbe {
public:
    using Clock = std::chrono::steady_clock;
    using Row = std::array<QString, 4>;

    void Start(const SearchRequest& request, const ServerTable& servers,
               const SearchSettings& settings) {
        m_search = std::make_unique<Search>(request, servers, settings);
        Search* search = m_search.get();
        QObject::connect(
            search, &Search::rowsInserted, &m_context,
            [this](int index, const QList<SearchResult>& rows) { m_rows.insert(index, rows); });
        QObject::connect(search, &Search::countTextChanged, &m_context,
                         [this](const QString& text) {
                             m_countText = text;
                             m_countTexts.push_back(text);
                         });
        QObject::connect(search, &Search::captionChanged, &m_context, [this](const QString& text) {
            m_captions.emplace_back(Clock::now(), text);
        });
        QObject::connect(search, &Search::finished, &m_context,
                         [this](const SearchOutcome& outcome) {
                             m_outcome = outcome;
                             m_loop.quit();
                         });
        search->Start();
    }

    // Runs the event loop until the search has finished and every signal before it has come.
    bool WaitFinished(int timeoutMs = 60000) {
        // Every slot is queued to this thread, so the rows and texts are in when the outcome is.
        if (m_outcome) return true;
        QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return m_outcome.has_value();
    }
    // Runs the event loop until pred holds or timeoutMs has passed.
    template <typename Pred>
    static bool WaitFor(Pred pred, int timeoutMs = 10000) {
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
    std::vector<QString> captionTexts() const {
        std::vector<QString> texts;
        for (const auto& caption : m_captions) texts.push_back(caption.second);
        return texts;
    }
    const std::vector<std::pair<Clock::time_point, QString>>& captions() const {
        return m_captions;
    }
    const std::optional<SearchOutcome>& outcome() const { return m_outcome; }

private:
    QObject m_context;
    std::unique_ptr<Search> m_search;
    QEventLoop m_loop;
    ResultStore m_rows;
    QString m_countText = QStringLiteral("共搜到：0");
    std::vector<QString> m_countTexts;
    std::vector<std::pair<Clock::time_point, QString>> m_captions;
    std::optional<SearchOutcome> m_outcome;
};
