#include "gui/WindowSearch.h"

#include <utility>

#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"
#include "engine/search/SearchTexts.h"
#include "gui/ResultListModel.h"

WindowSearch::WindowSearch(const SearchQuery& query, const QString& engineId, EngineHost& engines,
                           ResultListModel& rows, QObject* parent)
    : QObject(parent), m_engineId(engineId), m_batcher(rows) {
    const bool all = engineId == QLatin1String(kAllEngines);
    const QStringList ids = all ? engines.offeredIds() : QStringList{engineId};
    m_search = std::make_unique<Search>(query, engines.engines(ids), engines.network());
    m_search->setMergeSameContent(all);
    rows.setConstraints(query.constraints);
    // The list shows the search's own rows: the signals only say which of them are new.
    rows.setStore(m_search->sharedStore());
    connect(m_search.get(), &Search::rowChanged, this,
            [&rows](int index) { rows.showChangedRow(index); });
    connect(m_search.get(), &Search::rowsAppended, &m_batcher, &RowBatcher::rowsAppended);
    connect(m_search.get(), &Search::progressChanged, this, &WindowSearch::onProgress);
    connect(m_search.get(), &Search::finished, this, [this](const SearchOutcome& outcome) {
        if (m_caption.isActive()) {
            m_caption.stop();
            emit captionChanged(search_texts::IdleCaption());
        }
        m_outcome = std::make_unique<SearchOutcome>(outcome);
        if (m_batcher.isEmpty()) onDrained();
    });
    connect(&m_batcher, &RowBatcher::drained, this, &WindowSearch::onDrained);
    connect(&m_caption, &QTimer::timeout, this, [this] {
        m_captionAt = (m_captionAt + 1) % search_texts::kCaptionSteps;
        emit captionChanged(search_texts::Caption(m_captionAt));
    });
}

WindowSearch::~WindowSearch() = default;

void WindowSearch::start() {
    const QStringList engines = m_search->engineIds();
    if (!m_search->query().keyword.isEmpty())
        emit countTextChanged(search_texts::StartCountText(engines));
    if (search_texts::CyclesCaption(engines)) {
        emit captionChanged(search_texts::Caption(0));
        m_caption.start(m_captionStep);
    }
    m_search->start();
}

void WindowSearch::cancel() {
    m_search->cancel();
}

void WindowSearch::onProgress(const SearchProgress& progress) {
    if (m_count.take(progress)) showCountText(m_count.text());
}

void WindowSearch::showCountText(const QString& text) {
    if (m_batcher.isEmpty()) {
        emit countTextChanged(text);
        return;
    }
    m_countText = text;
}

void WindowSearch::onDrained() {
    if (!m_countText.isNull()) emit countTextChanged(std::exchange(m_countText, QString()));
    if (m_outcome) emit finished(*std::exchange(m_outcome, nullptr));
}
