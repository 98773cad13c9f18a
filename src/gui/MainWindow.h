#pragma once

#include <QDialog>
#include <QIcon>
#include <memory>

#include "engine/baidu/BaiduSession.h"
#include "engine/ed2k/Ed2kServerSession.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/magnet/MagnetPage.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/ServiceHosts.h"

class AdPage;
class BackgroundJob;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class ResultListPage;
class StartupRun;
class StoredSettings;
class EngineHost;
class QHBoxLayout;
class WindowSearch;
struct SearchOutcome;

// The main window: keyword box, engine choice, Search, count text, Baidu login boxes, and the
// tabs with the ad page and the result list page. Every command is a QAction, shared by the
// buttons, the keys and the window's menu (its context menu).
class MainWindow : public QDialog {
    Q_OBJECT
public:
    // hosts, the eD2k time limits and the HTTP settings (User-Agent included) of everything the
    // window fetches.
    explicit MainWindow(ServiceHosts hosts, Ed2kLimits ed2kLimits = {}, HttpSettings http = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The bounds of a magnet search (the settings file's time limit).
    void useMagnetLimits(const MagnetLimits& limits) { m_magnetLimits = limits; }
    // The settings file the window restores its state from and saves it to on closing, and
    // whose dialog its menu offers; none (the default) remembers nothing. Before start().
    void useSettings(StoredSettings* settings);
    // Searches keyword as soon as the start-up fetches have ended (a keyword given on the
    // command line).
    void searchAtStart(const QString& keyword) { m_startKeyword = keyword; }

    // Restores the saved state, looks for the player and starts the start-up fetches, which
    // run while the window is up. exec() does this first.
    void start();
    int exec() override;
    // The start-up fetches have ended and what they brought is applied.
    bool startupDone() const { return m_startupDone; }
    // The user took the offered update: the window ends once the start-up fetches have.
    bool endedDuringStartup() const { return m_endWhenStarted; }
    const ServerTable& serverTable() const { return m_serverTable; }

    // The search: started by 搜索 and Enter in the keyword box (ignored without a keyword or
    // while one runs); stopped by 停止搜索.
    void startSearch();
    void stopSearch();
    bool isSearching() const { return m_searching; }

    void login();
    void openSettings();
    void showAbout();
    // Selects tab "搜索", as a search does.
    void showResultsTab();

    QLineEdit* keywordEdit() const { return m_keywordEdit; }
    QRadioButton* engineButton(const QString& engineId) const;
    // One more engine in the engine choice (a test's stand-in), before the first search.
    void addEngine(const EngineRegistration& engine);
    QPushButton* searchButton() const { return m_searchButton; }
    QLabel* countLabel() const { return m_countLabel; }
    QLineEdit* userNameEdit() const { return m_userNameEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QPushButton* loginButton() const { return m_loginButton; }
    QTabWidget* tabs() const { return m_tabs; }
    AdPage* adPage() const { return m_adPage; }
    ResultListPage* resultPage() const { return m_resultPage; }
    BaiduSession& baidu() { return m_baidu; }

    QAction* searchAction() const { return m_searchAction; }
    QAction* stopAction() const { return m_stopAction; }
    QAction* loginAction() const { return m_loginAction; }
    QAction* aboutAction() const { return m_aboutAction; }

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
    // The engines, made at the first search with the window's settings.
    EngineHost& engines();

    // The search: everything the window does with one, from its start to its end.
    void onSearchFinished(const SearchOutcome& outcome);
    // Why the current search found nothing when it could not ask: empty when it could.
    QString unreachableText(const SearchOutcome& outcome) const;
    // Ends a running search at once: what it still sends is not for this window any more.
    void endSearch();

    // What the start-up fetches bring, in their order.
    void navigateAdPage(const QString& address);
    void offerUpdate(const QString& published, const QString& archiveUrl);
    void reportFailure(const QString& host, const QString& reason);
    void onStartupFinished(const ServerTable& servers, bool stoppedEarly);

    void restoreState();
    // Returns why the settings file could not be written, empty when it was.
    QString saveState();
    void setLoginControlsEnabled(bool enabled);

    ServiceHosts m_hosts;
    Ed2kLimits m_ed2kLimits;
    MagnetLimits m_magnetLimits;
    HttpSettings m_http;
    BaiduSession m_baidu;

    QLineEdit* m_keywordEdit = nullptr;
    QButtonGroup* m_engineButtons = nullptr;
    QHBoxLayout* m_engineRow = nullptr;      // the engine choice's row, once laid out
    QList<EngineRegistration> m_engineList;  // in the order of the engine choice
    std::unique_ptr<EngineHost> m_engines;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_loginButton = nullptr;
    QLabel* m_feedbackLabel = nullptr;
    QLabel* m_contactLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    AdPage* m_adPage = nullptr;
    ResultListPage* m_resultPage = nullptr;

    QAction* m_searchAction = nullptr;
    QAction* m_stopAction = nullptr;  // in the menus while a search runs
    QAction* m_loginAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_aboutAction = nullptr;

    BackgroundJob* m_job = nullptr;  // the login's and the offline download's exchanges
    std::unique_ptr<StartupRun> m_startup;
    std::unique_ptr<WindowSearch> m_search;  // the last one, until the next
    bool m_searching = false;  // from the Search command until the search's finished signal
    ServerTable m_serverTable;
    bool m_endWhenStarted = false;
    bool m_startupDone = false;
    QString m_startKeyword;
    QString m_serviceFailure;  // the service host, when the start-up could not reach it
    StoredSettings* m_settings = nullptr;
    bool m_saveFailureSaid = false;
    QString m_loginName;  // the user name of the last login
};
