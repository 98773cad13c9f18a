#include "gui/WindowSearch.h"

#include "engine/search/Search.h"
#include "gui/ResultListModel.h"

WindowSearch::WindowSearch(const Inputs& inputs, ResultListModel& rows, QObject* parent)
    : QObject(parent), m_engine(inputs.engine), m_rows(rows) {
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
            [this](int index, const QList<SearchResult>& found) {
                m_rows.insertResults(index, found);
            });
    connect(m_search.get(), &Search::countTextChanged, this, &WindowSearch::countTextChanged);
    connect(m_search.get(), &Search::captionChanged, this, &WindowSearch::captionChanged);
    connect(m_search.get(), &Search::finished, this, &WindowSearch::finished);
}

WindowSearch::~WindowSearch() = default;

void WindowSearch::start() {
    m_search->Start();
}

void WindowSearch::cancel() {
    m_search->Cancel();
}
