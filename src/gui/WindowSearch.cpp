#include "gui/WindowSearch.h"

#include "engine/search/Search.h"
#include "gui/ResultListModel.h"

#include <utility>

WindowSearch::WindowSearch(const Inputs& inputs, ResultListModel& rows, QObject* parent)
    : QObject(parent), m_engine(inputs.engine), m_batcher(rows) {
    SearchRequest request;
    request.keyword = inputs.keyword;
    request.engine = inputs.engine;
    SearchSettings settings;
    settings.hosts = inputs.hosts;
    settings.ed2kLimits = inputs.ed2kLimits;
    settings.magnetLimits = inputs.magnetLimits;
    settings.http = inputs.http;
    m_search = std::make_unique<Search>(request, inputs.servers, settings);
    // The search's threads emit; this object, on the window's thread, receives them queued and
    // in order.
    connect(m_search.get(), &Search::rowsInserted, this,
            [this](int index, const QList<SearchResult>& found) { m_batcher.add(index, found); });
    connect(m_search.get(), &Search::countTextChanged, this, [this](const QString& text) {
        if (m_batcher.isEmpty()) {
            emit countTextChanged(text);
            return;
        }
        m_countText = text;
    });
    connect(m_search.get(), &Search::captionChanged, this, &WindowSearch::captionChanged);
    connect(m_search.get(), &Search::finished, this, [this](const SearchOutcome& outcome) {
        m_outcome = std::make_unique<SearchOutcome>(outcome);
        if (m_batcher.isEmpty()) onDrained();
    });
    connect(&m_batcher, &RowBatcher::drained, this, &WindowSearch::onDrained);
}

void WindowSearch::onDrained() {
    if (!m_countText.isNull()) emit countTextChanged(std::exchange(m_countText, QString()));
    if (m_outcome) emit finished(*std::exchange(m_outcome, nullptr));
}

WindowSearch::~WindowSearch() = default;

void WindowSearch::start() {
    m_search->Start();
}

void WindowSearch::cancel() {
    m_search->Cancel();
}
