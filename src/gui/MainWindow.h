#pragma once

#include <QDialog>
#include <QIcon>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/baidu/BaiduSession.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/search/SearchTexts.h"
#include "engine/settings/LocalSources.h"
#include "engine/settings/ServiceHosts.h"
#include "gui/PlayerLauncher.h"

class AdPage;
class BackgroundJob;
class NetworkThread;
class QAction;
class QButtonGroup;
class QCompleter;
class QStringListModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class ResultListPage;
class StartupRun;
class SendToMenu;
class StoredSettings;
class EngineCategoryChoice;
class AdvancedSearchRow;
class EngineHost;
class QHBoxLayout;
class FlowLayout;
class WindowSearch;
struct SearchOutcome;

// The main window: keyword box, engine choice, Search, count text, Baidu login boxes, and the
// tabs with the ad page and the result list page. Every command is a QAction, shared by the
// buttons, the keys and the window's menu (its context menu).
class MainWindow : public QDialog {
    Q_OBJECT
public:
    // hosts, the engines' inputs before start-up's (a test's server time limits) and the HTTP
    // settings (User-Agent included) of everything the window fetches.
    explicit MainWindow(ServiceHosts hosts, EngineInputs inputs = {}, HttpSettings http = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The settings file the window restores its state from and saves it to on closing, and
    // whose dialog its menu offers; none (the default) remembers nothing. Before start().
    void useSettings(StoredSettings* settings);
    // Searches keyword as soon as the start-up fetches have ended (a keyword given on the
    // command line).
    void searchAtStart(const QString& keyword) { m_startKeyword = keyword; }
    // How often the Search button's caption steps while a search runs (half a second); for
    // the searches started afterwards.
    void setCaptionStep(std::chrono::milliseconds step) { m_captionStep = step; }

    // Restores the saved state, looks for the player and starts the start-up fetches, which
    // run while the window is up. exec() does this first.
    void start();
    int exec() override;
    // The start-up fetches have ended and what they brought is applied.
    bool startupDone() const { return m_startupDone; }
    // The user took the offered update: the window ends once the start-up fetches have.
    bool endedDuringStartup() const { return m_endWhenStarted; }
    // The servers start-up listed for the engines (ServerListInputs).
    int serverCount() const { return m_inputs.value(QStringLiteral("serverCount")).toInt(); }

    // The search in the current result tab, replacing its rows: started by 搜索 and Enter in
    // the keyword box (ignored without a keyword or while the tab's search runs); stopped by
    // 停止搜索.
    void startSearch();
    void stopSearch();
    bool isSearching() const { return isSearching(currentResultTab()); }
    // 在新标签页中搜索 (Ctrl+Enter in the keyword box): the search in a result tab of its own.
    void startSearchInNewTab();
    // F5, 重新搜索: the current result tab's keyword and engine searched again.
    void searchAgain();

    // The result tabs inside tab "搜索"; their bar shows only when there are several.
    QTabWidget* resultTabs() const { return m_resultTabs; }
    int resultTabCount() const;
    int currentResultTab() const;
    ResultListPage* resultPageAt(int tab) const;
    bool isSearching(int tab) const;
    // The keyword and the engine the result tab searches (again).
    QString tabKeyword(int tab) const;
    QString tabEngine(int tab) const;
    // Ctrl+W, the tab's close button: its search stops, the tab goes; the last one stays.
    void closeResultTab(int tab);
    // The keywords searched, the latest first (the keyword box's completions).
    QStringList searchHistory() const;
    void clearSearchHistory();

    void login();
    void openSettings();
    void showAbout();
    // Selects tab "搜索", as a search does.
    void showResultsTab();

    QLineEdit* keywordEdit() const { return m_keywordEdit; }
    // engineId WindowSearch::kAllEngines: 全部引擎.
    QRadioButton* engineButton(const QString& engineId) const;
    // One more engine in the engine choice (a test's stand-in), before the first search.
    void addEngine(const EngineRegistration& engine);
    QPushButton* searchButton() const { return m_searchButton; }
    // The category choice of the engine of id; nullptr when it has none.
    EngineCategoryChoice* categoryChoice(const QString& id) const {
        return m_categoryChoices.value(id);
    }
    // The "高级" row of search limits, hidden until its button or Ctrl+Shift+F shows it.
    AdvancedSearchRow* advancedRow() const { return m_advancedRow; }
    QPushButton* advancedButton() const { return m_advancedButton; }
    // 设置 in the window, beside the window's menu entry (with a settings file only).
    QPushButton* settingsButton() const { return m_settingsButton; }
    QLabel* countLabel() const { return m_countLabel; }
    // Beside the keyword box: why the keyword cannot be sent (hidden when it can).
    QLabel* keywordFaultLabel() const { return m_keywordFaultLabel; }
    QLineEdit* userNameEdit() const { return m_userNameEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QPushButton* loginButton() const { return m_loginButton; }
    QTabWidget* tabs() const { return m_tabs; }
    AdPage* adPage() const { return m_adPage; }
    // The current result tab's page.
    ResultListPage* resultPage() const;
    BaiduSession& baidu() { return m_baidu; }

    QAction* searchAction() const { return m_searchAction; }
    QAction* stopAction() const { return m_stopAction; }
    QAction* loginAction() const { return m_loginAction; }
    QAction* aboutAction() const { return m_aboutAction; }
    QAction* newTabSearchAction() const { return m_newTabSearchAction; }
    QAction* closeTabAction() const { return m_closeTabAction; }
    QAction* searchAgainAction() const { return m_searchAgainAction; }
    QAction* clearHistoryAction() const { return m_clearHistoryAction; }

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void createActions();
    void layOutControls();

    // The engine choice, from the table of engines.
    QString selectedEngine() const;
    void addEngineButton(const EngineRegistration& engine);
    // The thread of the BitTorrent session (文件列表), made on first use.
    NetworkThread& torrentNetwork();
    // The engines, made at the first search with the window's settings.
    EngineHost& engines();
    // The list menus' "发送到", made once.
    SendToMenu* sendToMenu();
    // A declared engine setting as this window has it, and all of them resolved (the
    // environment wins over the window's values).
    QString engineSettingValue(const QString& key) const;
    EngineSettingValues engineSettingValues() const;
    // Shows the engines the settings offer (the chosen one falls back to the first when hidden)
    // and the Torznab categories.
    void updateOfferedEngines();
    void updateCategoryBox();

    struct ResultTab;
    ResultTab* tabAt(int tab) const;
    ResultTab* currentTab() const { return tabAt(currentResultTab()); }
    ResultTab& addResultTab();
    // The search: everything the window does with one, from its start to its end.
    void runSearch(ResultTab& tab, const QString& keyword, const QString& engine);
    // False, with the reason beside the keyword box, when engine's hosts could not read keyword
    // (an expression eD2k servers or Kad nodes cannot parse).
    bool acceptsKeyword(const QString& keyword, const QString& engine);
    void onSearchFinished(ResultTab& tab, const SearchOutcome& outcome);
    // Why the tab's search found nothing when it could not ask: empty when it could.
    QString unreachableText(const ResultTab& tab, const SearchOutcome& outcome) const;
    // The tab's title (its keyword, marked while it searches) and, when it is the current one,
    // the count text, the Search button and 停止搜索 as it has them.
    void showTab(ResultTab& tab);
    void showTabTitle(ResultTab& tab);
    void setCountText(ResultTab& tab, const QString& text, const QString& tip);
    // Ends every running search at once: what they still send is not for this window any more.
    void endSearch();
    void rememberKeyword(const QString& keyword);
    bool historyOn() const;

    // What the start-up fetches bring, in their order.
    void navigateAdPage(const QString& address);
    void offerUpdate(const QString& published, const QString& archiveUrl);
    void reportFailure(const QString& host, const QString& reason);
    void onStartupFinished(const EngineInputs& inputs, bool stoppedEarly);

    void restoreState();
    // Says, without waiting for an answer, that the settings file held more than is restored.
    void sayStateCut();
    // Returns why the settings file could not be written, empty when it was.
    QString saveState();
    // Whether the tab's search had nothing set up to ask (every failure "not set up").
    static bool nothingSetUp(const SearchOutcome& outcome);
    // The value of a local source for an unset setting of key; empty: none, or turned off.
    QString localSourceValue(const QString& key) const;
    void findLocalSources();
    void setLoginControlsEnabled(bool enabled);

    ServiceHosts m_hosts;
    EngineInputs m_inputs;  // handed to every engine host made
    HttpSettings m_http;
    BaiduSession m_baidu;

    QLineEdit* m_keywordEdit = nullptr;
    QButtonGroup* m_engineButtons = nullptr;
    FlowLayout* m_engineRow = nullptr;       // the engine choice's row, once laid out
    QList<EngineRegistration> m_engineList;  // in the order of the engine choice
    std::unique_ptr<EngineHost> m_engines;
    std::unique_ptr<NetworkThread> m_torrentNetwork;  // made by torrentNetwork() on first use
    EngineSettingValues m_engineValues;               // what m_engines were made with
    QHash<QString, EngineCategoryChoice*> m_categoryChoices;  // by engine id
    AdvancedSearchRow* m_advancedRow = nullptr;
    QPushButton* m_advancedButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_keywordFaultLabel = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_loginButton = nullptr;
    QLabel* m_feedbackLabel = nullptr;
    QLabel* m_contactLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    AdPage* m_adPage = nullptr;
    QTabWidget* m_resultTabs = nullptr;
    std::vector<std::unique_ptr<ResultTab>> m_resultTabList;
    QRadioButton* m_allEnginesButton = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_history = nullptr;
    PlayerSettings m_player;

    QAction* m_searchAction = nullptr;
    QAction* m_stopAction = nullptr;  // in the menus while a search runs
    QAction* m_loginAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_newTabSearchAction = nullptr;
    QAction* m_closeTabAction = nullptr;
    QAction* m_searchAgainAction = nullptr;
    QAction* m_clearHistoryAction = nullptr;

    BackgroundJob* m_job = nullptr;  // the login's and the offline download's exchanges
    std::unique_ptr<StartupRun> m_startup;
    bool m_endWhenStarted = false;
    bool m_startupDone = false;
    QString m_startKeyword;
    std::chrono::milliseconds m_captionStep{search_texts::kCaptionStepMs};
    QString m_serviceFailure;  // the service host, when the start-up could not reach it
    StoredSettings* m_settings = nullptr;
    // What the user already runs (aMule's lists, a Jackett or Prowlarr here), found at start:
    // it stands in for the settings left unset, unless turned off in the settings.
    QList<LocalSource> m_localSources;
    SendToMenu* m_sendTo = nullptr;
    bool m_saveFailureSaid = false;
    QString m_loginName;        // the user name of the last login
    bool m_enterTaken = false;  // the Enter being delivered has run a box's own command
};
