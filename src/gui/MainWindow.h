#pragma once

#include <QDialog>
#include <chrono>
#include <memory>

#include "engine/net/HttpSettings.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/search/Engine.h"
#include "engine/settings/ServiceHosts.h"
#include "gui/PlayerLauncher.h"

class AdPage;
class AdvancedSearchRow;
class BaiduLoginBox;
class EngineChoice;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class ResultListPage;
class SearchTabs;
class SendToMenu;
class StoredSettings;
class WindowEngines;
class WindowStartup;
class WindowState;

// The main window: keyword box, engine choice, Search, count text, Baidu login boxes, and the
// tabs with the ad page and the result list page. Every command is a QAction, shared by the
// buttons, the keys and the window's menu (its context menu). It composes its parts and wires
// them together; each part is a child object of its own.
class MainWindow : public QDialog {
    Q_OBJECT
public:
    // hosts, the engines' inputs before start-up's (a test's server time limits), the HTTP
    // settings (User-Agent included) of everything the window fetches, and the engines offered,
    // in the engine choice's order (the registered ones, or a test's table beside them).
    explicit MainWindow(ServiceHosts hosts, EngineInputs inputs = {}, HttpSettings http = {},
                        QList<EngineRegistration> engines = RegisteredEngines(),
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
    void setCaptionStep(std::chrono::milliseconds step);

    // Restores the saved state, looks for the player and starts the start-up fetches, which
    // run while the window is up. exec() does this first.
    void start();
    int exec() override;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void createActions();
    void layOutControls();

    // Sets up a result tab's page: Baidu's offline download, 发送到, the torrent tools and
    // the player.
    void preparePage(ResultListPage& page);
    // The list menus' "发送到", made once.
    SendToMenu* sendToMenu();
    // Shows the engines the settings offer and the categories they keep.
    void updateOfferedEngines();
    void openSettings();
    void showAbout();
    void connectStartup();
    void onStartupFinished(const EngineInputs& inputs, bool stoppedEarly);
    // Ends every running search and the start-up fetches: nothing they still send is for this
    // window any more.
    void endWork();

    WindowEngines* m_engines = nullptr;
    BaiduLoginBox* m_login = nullptr;
    SearchTabs* m_searchTabs = nullptr;
    EngineChoice* m_engineChoice = nullptr;
    WindowStartup* m_startup = nullptr;
    std::unique_ptr<WindowState> m_state;

    QLineEdit* m_keywordEdit = nullptr;
    AdvancedSearchRow* m_advancedRow = nullptr;
    QPushButton* m_advancedButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QLabel* m_feedbackLabel = nullptr;
    QLabel* m_contactLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    AdPage* m_adPage = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_aboutAction = nullptr;

    PlayerSettings m_player;
    QString m_startKeyword;
    StoredSettings* m_settings = nullptr;
    SendToMenu* m_sendTo = nullptr;
};
