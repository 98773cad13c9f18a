#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/search/SearchTexts.h"

class AdvancedSearchRow;
class EngineChoice;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QTabWidget;
class ResultListPage;
class StoredSettings;
class WindowEngines;
struct SearchOutcome;

// The result tabs inside tab "搜索" and their searches: the commands that start, stop and
// re-run them, the Search button and the count text as the current tab has them, and the
// keywords searched (the keyword box's completions). Their bar shows only when there are
// several tabs.
class SearchTabs : public QObject {
    Q_OBJECT
public:
    // Keywords the keyword box offers, the latest first, and where the settings file keeps
    // them.
    static constexpr int kHistorySize = 50;
    static constexpr char kHistoryKey[] = "search/history";

    // Adds tab "搜索" to tabs and makes the Search button, the count text and the keyword's
    // fault text, the window's children, in the order Tab moves through them.
    SearchTabs(QLineEdit* keywordEdit, QTabWidget* tabs, WindowEngines& engines, QWidget* window);
    ~SearchTabs() override;

    // What narrows a search: the engine's category and the "高级" limits while they show.
    void useEngineChoice(EngineChoice* choice, QPushButton* advancedButton,
                         AdvancedSearchRow* advancedRow);
    // Sets up each new tab's page (its menus' services); before the first tab.
    void setPagePreparation(std::function<void(ResultListPage&)> prepare) {
        m_preparePage = std::move(prepare);
    }
    // The settings file that keeps the history; none keeps no history.
    void useSettings(StoredSettings* settings) { m_settings = settings; }
    // How often the Search button's caption steps while a search runs; for the searches
    // started afterwards.
    void setCaptionStep(std::chrono::milliseconds step) { m_captionStep = step; }

    // The tab the window opens with.
    void openFirstTab();

    QPushButton* searchButton() const { return m_searchButton; }
    QLabel* countLabel() const { return m_countLabel; }
    QLabel* keywordFaultLabel() const { return m_keywordFaultLabel; }
    QAction* stopAction() const { return m_stopAction; }
    QAction* newTabSearchAction() const { return m_newTabSearchAction; }
    QAction* clearHistoryAction() const { return m_clearHistoryAction; }

    // The search in the current result tab, replacing its rows: started by 搜索 and Enter in
    // the keyword box (ignored without a keyword or while the tab's search runs); stopped by
    // 停止搜索.
    void startSearch();
    void stopSearch();
    // 在新标签页中搜索 (Ctrl+Enter in the keyword box): the search in a result tab of its own.
    void startSearchInNewTab();
    // F5, 重新搜索: the current result tab's keyword and engine searched again.
    void searchAgain();
    // Ctrl+W, the tab's close button: its search stops, the tab goes; the last one stays.
    void closeResultTab(int tab);
    // Selects tab "搜索", as a search does.
    void showResultsTab();

    int resultTabCount() const;
    int currentResultTab() const;
    ResultListPage* resultPageAt(int tab) const;
    // The current result tab's page.
    ResultListPage* resultPage() const;
    // The keyword and the engine the result tab searches (again).
    QString tabKeyword(int tab) const;
    QString tabEngine(int tab) const;

    // The keywords searched, the latest first.
    QStringList searchHistory() const;
    void clearSearchHistory();
    bool historyOn() const;

    // A tab of the last run, with its keyword and engine, searched again on request; the first
    // takes the tab that never searched.
    void restoreTab(const QString& keyword, const QString& engine);
    // The keywords searched in the last run, and the tab that was current.
    void restoreHistory(const QStringList& keywords);
    void selectRestoredTab(int tab);

    // The service host that lists the eD2k servers was not reached: said where the count goes.
    void reportServiceFailure(const QString& host, const QString& reason);
    // Ends every running search at once: what they still send is not for this window any more.
    void endSearches();

private:
    struct ResultTab;
    void createActions();
    ResultTab* tabAt(int tab) const;
    ResultTab* currentTab() const { return tabAt(currentResultTab()); }
    ResultTab& addResultTab();
    QString selectedEngine() const;
    // The search: everything the window does with one, from its start to its end.
    void runSearch(ResultTab& tab, const QString& keyword, const QString& engine);
    // False, with the reason beside the keyword box, when engine's hosts could not read keyword
    // (an expression eD2k servers or Kad nodes cannot parse).
    bool acceptsKeyword(const QString& keyword, const QString& engine);
    void onSearchFinished(ResultTab& tab, const SearchOutcome& outcome);
    // Why the tab's search found nothing when it could not ask: empty when it could.
    QString unreachableText(const ResultTab& tab, const SearchOutcome& outcome) const;
    // Whether the tab's search had nothing set up to ask (every failure "not set up").
    static bool nothingSetUp(const SearchOutcome& outcome);
    // The tab's title (its keyword, marked while it searches) and, when it is the current one,
    // the count text, the Search button and 停止搜索 as it has them.
    void showTab(ResultTab& tab);
    void showTabTitle(ResultTab& tab);
    void setCountText(ResultTab& tab, const QString& text, const QString& tip);
    void rememberKeyword(const QString& keyword);

    QWidget* m_window;
    QLineEdit* m_keywordEdit;
    QTabWidget* m_tabs;
    WindowEngines& m_engines;
    EngineChoice* m_engineChoice = nullptr;
    QPushButton* m_advancedButton = nullptr;
    AdvancedSearchRow* m_advancedRow = nullptr;
    StoredSettings* m_settings = nullptr;
    std::function<void(ResultListPage&)> m_preparePage;
    std::chrono::milliseconds m_captionStep{search_texts::kCaptionStepMs};

    QTabWidget* m_resultTabs = nullptr;
    std::vector<std::unique_ptr<ResultTab>> m_tabList;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_keywordFaultLabel = nullptr;
    QStringListModel* m_history = nullptr;
    QString m_serviceFailure;  // the service host, when the start-up could not reach it

    QAction* m_searchAction = nullptr;
    QAction* m_stopAction = nullptr;  // in the menus while a search runs
    QAction* m_newTabSearchAction = nullptr;
    QAction* m_closeTabAction = nullptr;
    QAction* m_searchAgainAction = nullptr;
    QAction* m_clearHistoryAction = nullptr;
};
