#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

#include "engine/search/Engine.h"
#include "engine/search/SearchTexts.h"
#include "gui/RowBatcher.h"

class EngineHost;
class ResultListModel;
class Search;
struct SearchOutcome;
struct SearchProgress;

// One search as the window runs it, and the only place where the window meets the engine's
// Search: it creates the Search on the window's engines, starts, cancels and listens to it, and
// makes the window's texts from its typed progress. The list's model shares the search's rows,
// and shows the new ones in batches at most once a frame; the count text (once the rows it counts
// are in), the Search button's caption (cycled every half second while engines that ask many hosts
// run) and the end are passed on for the window to show. Destroying it cancels the search, and
// nothing it still had to say arrives afterwards.
class WindowSearch : public QObject {
    Q_OBJECT
public:
    // The engine id of a search on every engine of the host, in one list where rows of the
    // same content are shown once.
    static constexpr char kAllEngines[] = "all";

    WindowSearch(const SearchQuery& query, const QString& engineId, EngineHost& engines,
                 ResultListModel& rows, QObject* parent = nullptr);
    ~WindowSearch() override;

    // How often the caption steps; before start().
    void setCaptionStep(std::chrono::milliseconds step) { m_captionStep = step; }
    void start();
    // Ends it early; finished() follows with Cancelled, the rows found so far stay.
    void cancel();
    const QString& engineId() const { return m_engineId; }

signals:
    void countTextChanged(const QString& text);
    void captionChanged(const QString& caption);
    // The last signal: every row is in the model by then.
    void finished(const SearchOutcome& outcome);

private:
    void onProgress(const SearchProgress& progress);
    void showCountText(const QString& text);
    void onDrained();

    QString m_engineId;
    RowBatcher m_batcher;
    std::unique_ptr<Search> m_search;
    QTimer m_caption;
    std::chrono::milliseconds m_captionStep{search_texts::kCaptionStepMs};
    int m_captionAt = 0;
    search_texts::CountTextFollower m_count;
    QString m_countText;                       // waiting for its rows
    std::unique_ptr<SearchOutcome> m_outcome;  // the end, waiting for the last rows
};
