#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "engine/ed2k/Ed2kSession.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/MagnetSearch.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/startup/ServerTable.h"
#include "gui/RowBatcher.h"

class ResultListModel;
class Search;
struct SearchOutcome;

// One search as the window runs it, and the only place where the window meets the engine's
// Search: it builds the request and the settings, creates the Search, starts, cancels and
// listens to it. The rows go to the list's model in batches at most once a frame; the count
// text (once the rows it counts are in), the Search button's caption and the end are passed on
// for the window to show. Destroying it cancels the search, and
// nothing it still had to say arrives afterwards.
class WindowSearch : public QObject {
    Q_OBJECT
public:
    // What the window knows when the user searches.
    struct Inputs {
        QString keyword;
        SearchEngine engine = SearchEngine::Magnet;
        ServerTable servers;
        ServiceHosts hosts = ServiceHosts::defaults();
        Ed2kLimits ed2kLimits;
        MagnetLimits magnetLimits;
        HttpSettings http;
    };

    WindowSearch(const Inputs& inputs, ResultListModel& rows, QObject* parent = nullptr);
    ~WindowSearch() override;

    void start();
    // Ends it early; finished() follows with Cancelled, the rows found so far stay.
    void cancel();
    SearchEngine engine() const { return m_engine; }

signals:
    void countTextChanged(const QString& text);
    void captionChanged(const QString& caption);
    // The last signal: every row is in the model by then.
    void finished(const SearchOutcome& outcome);

private:
    void onDrained();

    SearchEngine m_engine;
    RowBatcher m_batcher;
    std::unique_ptr<Search> m_search;
    QString m_countText;                       // waiting for its rows
    std::unique_ptr<SearchOutcome> m_outcome;  // the end, waiting for the last rows
};
