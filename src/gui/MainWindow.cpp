#include "gui/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/downloaders/DownloadServerSettings.h"
#include "engine/net/NetworkThread.h"
#include "engine/registry/EngineHost.h"
#include "engine/registry/EngineRegistry.h"
#include "gui/AboutDialog.h"
#include "gui/AdBrowser.h"
#include "gui/AdPage.h"
#include "gui/AdvancedSearchRow.h"
#include "gui/BaiduLoginBox.h"
#include "gui/DownloadServersEditor.h"
#include "gui/EngineChoice.h"
#include "gui/FlowLayout.h"
#include "gui/ResultListPage.h"
#include "gui/SearchTabs.h"
#include "gui/SendToMenu.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/TorrentFilesDialog.h"
#include "gui/TorrentPlayDialog.h"
#include "gui/WholeTextLabel.h"
#include "gui/WindowEngines.h"
#include "gui/WindowFont.h"
#include "gui/WindowStartup.h"
#include "gui/WindowState.h"
#include "gui/engines/EngineSettingEditor.h"

namespace {

// Shown after "联系作者：".
constexpr char16_t kContact[] = u"q@quimb.io";

// The size the window opens at: with its frame it fits a 1024×600 screen.
constexpr QSize kOpeningSize(1000, 560);

}  // namespace

MainWindow::MainWindow(ServiceHosts hosts, EngineInputs inputs, HttpSettings http,
                       QList<EngineRegistration> engines, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Quimb种子搜索器"));
    setWindowIcon(QIcon(QStringLiteral(":/res/quimb.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(windowFont(9));
    m_engines = new WindowEngines(std::move(hosts), std::move(inputs), std::move(http),
                                  std::move(engines), this);
    connect(m_engines, &WindowEngines::offerChanged, this, &MainWindow::updateOfferedEngines);
    createControls();
    createActions();
    layOutControls();
    m_startup = new WindowStartup(this);
    connectStartup();
    m_state = std::make_unique<WindowState>(*this, *m_searchTabs, *m_engineChoice, *m_login);
    m_searchTabs->setPagePreparation([this](ResultListPage& page) { preparePage(page); });
    m_searchTabs->openFirstTab();
    updateOfferedEngines();
    // Wide enough for the engines in one row, where the screen has room for it.
    QSize opening = kOpeningSize.expandedTo(minimumSizeHint());
    if (const QScreen* screen = this->screen())
        opening.setWidth(std::max(
            opening.width(), std::min(sizeHint().width(), screen->availableGeometry().width())));
    resize(opening);
}

MainWindow::~MainWindow() {
    endWork();
    // 文件列表 and 云播放 windows end their torrents while the torrent thread still runs.
    qDeleteAll(findChildren<TorrentFilesDialog*>());
    qDeleteAll(findChildren<TorrentPlayDialog*>());
    m_engines->endTorrentNetwork();
}

void MainWindow::endWork() {
    m_login->cancel();  // its step may be using the Baidu session
    m_startup->stop();
    m_searchTabs->endSearches();
    m_engines->endWindowWork();
}

void MainWindow::createControls() {
    // Created in the order Tab moves through them.
    m_keywordEdit = new QLineEdit(this);
    m_keywordEdit->setObjectName(QStringLiteral("keywordEdit"));
    m_login = new BaiduLoginBox(m_engines->hosts(), m_engines->http(), this);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_adPage = new AdPage;
    m_adPage->setObjectName(QStringLiteral("adPage"));
    m_adPage->setFont(windowFont(8));
    m_tabs->addTab(m_adPage, tr("广告"));
    m_searchTabs = new SearchTabs(m_keywordEdit, m_tabs, *m_engines, this);
    m_feedbackLabel = new WholeTextLabel(tr("若有意见或建议，请联系我"), this);
    m_contactLabel = new WholeTextLabel(tr("联系作者：") + QString::fromUtf16(kContact), this);

    m_engineChoice = new EngineChoice(*m_engines, this);
    // The search limits: out of sight, and out of the search, until asked for.
    m_advancedButton = new QPushButton(tr("高级"), this);
    m_advancedButton->setObjectName(QStringLiteral("advancedButton"));
    // A raised button that stays pressed while the limits show: they narrow the next search.
    m_advancedButton->setCheckable(true);
    m_advancedButton->setToolTip(tr("类型、大小、扩展名和来源 (Ctrl+Shift+F)"));
    m_advancedRow = new AdvancedSearchRow(this);
    m_advancedRow->setObjectName(QStringLiteral("advancedRow"));
    m_advancedRow->hide();
    connect(m_advancedButton, &QPushButton::toggled, m_advancedRow, &QWidget::setVisible);
    m_searchTabs->useEngineChoice(m_engineChoice, m_advancedButton, m_advancedRow);
    // 设置 in sight, not only in the window's menu; shown with a settings file to keep them in.
    m_settingsButton = new QPushButton(tr("设置"), this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setToolTip(tr("搜索引擎、下载服务器和搜索历史"));
    m_settingsButton->hide();

    QWidget* chain[] = {
        m_keywordEdit, m_login->userNameEdit(),     m_login->passwordEdit(), m_login->loginButton(),
        m_tabs,        m_searchTabs->searchButton()};
    for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    QWidget* previous = m_searchTabs->searchButton();
    for (QAbstractButton* button : m_engineChoice->buttons()) {
        setTabOrder(previous, button);
        previous = button;
    }
}

void MainWindow::layOutControls() {
    // Two rows of controls over the tabs: keyword and Search over the engines and the count,
    // the Baidu boxes beside them, the note to the author at the right.
    const int gap = fontMetrics().averageCharWidth() * 3;
    auto* controls = new QGridLayout;
    controls->setContentsMargins(gap / 2, 0, gap / 2, 0);
    controls->setVerticalSpacing(2);
    // 高级 beside the keyword, whose box gives way to it: the engine row sets the window's
    // narrowest width.
    auto* keyword = new QHBoxLayout;
    keyword->setSpacing(2);
    keyword->addWidget(m_keywordEdit, 1);
    keyword->addWidget(m_searchTabs->keywordFaultLabel());
    keyword->addWidget(m_advancedButton);
    controls->addLayout(keyword, 0, 0);
    // A row of engines that wraps when the window is too narrow for all of them.
    controls->addLayout(m_engineChoice->makeRow(fontMetrics().averageCharWidth() * 2), 1, 0);
    controls->addWidget(m_searchTabs->searchButton(), 0, 1);
    controls->addWidget(m_searchTabs->countLabel(), 1, 1);
    controls->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(tr("共搜到：000000")));
    controls->setColumnMinimumWidth(2, gap);
    m_login->addTo(controls, 3, fontMetrics().averageCharWidth() * 16);
    controls->setColumnMinimumWidth(6, gap);
    controls->addWidget(m_feedbackLabel, 0, 7);
    controls->addWidget(m_contactLabel, 1, 7);
    controls->addWidget(m_advancedRow, 2, 0, 1, 8);
    controls->setColumnStretch(8, 1);  // a wider window widens the tabs, not the gaps

    // The tabs take the rest, 2 pixels from the window's edges.
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(2, gap / 2, 2, 2);
    window->setSpacing(4);
    window->addLayout(controls);
    window->addWidget(m_tabs, 1);
    // Beside the tabs' titles: in sight, and no wider a window for it.
    m_tabs->setCornerWidget(m_settingsButton, Qt::TopRightCorner);
}

void MainWindow::createActions() {
    // The window's menu: 在新标签页中搜索, 停止搜索 while a search runs, 设置 with a settings
    // file, About last.
    addAction(m_searchTabs->newTabSearchAction());
    addAction(m_searchTabs->stopAction());

    // A shortcut, not an action: the window's menu stays as it was.
    auto* advanced = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    connect(advanced, &QShortcut::activated, m_advancedButton, &QPushButton::toggle);

    m_settingsAction = new QAction(tr("设置(&S)..."), this);
    m_settingsAction->setObjectName(QStringLiteral("settingsAction"));
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    connect(m_settingsButton, &QPushButton::clicked, m_settingsAction, &QAction::trigger);

    m_aboutAction = new QAction(tr("关于 Quimb(&A)..."), this);
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    m_aboutAction->setShortcut(QKeySequence::HelpContents);
    m_aboutAction->setShortcutVisibleInContextMenu(false);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::useSettings(StoredSettings* settings) {
    m_settings = settings;
    m_engines->useSettings(settings);
    m_searchTabs->useSettings(settings);
    m_state->useSettings(settings);
    if (m_settings != nullptr) {
        // About stays the menu's last entry.
        insertAction(m_aboutAction, m_searchTabs->clearHistoryAction());
        insertAction(m_aboutAction, m_settingsAction);
        m_settingsButton->show();
    } else {
        m_settingsButton->hide();
        removeAction(m_searchTabs->clearHistoryAction());
        removeAction(m_settingsAction);
    }
    updateOfferedEngines();
}

void MainWindow::setCaptionStep(std::chrono::milliseconds step) {
    m_searchTabs->setCaptionStep(step);
}

void MainWindow::updateOfferedEngines() {
    m_engineChoice->updateOffered(m_settings);
}

void MainWindow::preparePage(ResultListPage& page) {
    page.setBaiduSession(&m_login->session(), m_login->job());
    page.setSendTo(sendToMenu());
    page.setMetadataFetchers([this](QObject* parent) {
        return RegisteredTorrentTools().metadata(m_engines->torrentNetwork(), parent);
    });
    page.setTorrentPlays(
        [this](QObject* parent) {
            return RegisteredTorrentTools().play(m_engines->torrentNetwork(), parent);
        },
        [this](const QString& link) {
            TorrentPlayRequest request;
            request.link = link;
            if (m_settings != nullptr)
                request.cacheLimit =
                    m_settings->file().value(QLatin1String(kPlayCacheLimitKey)).toString();
            return request;
        });
    page.findPlayer(m_player);
}

SendToMenu* MainWindow::sendToMenu() {
    if (m_sendTo == nullptr)
        m_sendTo = new SendToMenu(
            [this] {
                QList<DownloadServerAddress> file;
                if (m_settings != nullptr) file = ReadDownloadServers(m_settings->file());
                return DownloadServersFromEnvironment(file);
            },
            [this]() -> NetworkThread& { return m_engines->host().network(); }, this);
    return m_sendTo;
}

void MainWindow::start() {
    m_player = m_settings != nullptr ? m_settings->player() : PlayerSettings::fromEnvironment();
    for (int i = 0; i < m_searchTabs->resultTabCount(); ++i)
        m_searchTabs->resultPageAt(i)->findPlayer(m_player);
    m_engines->findLocalSources();
    m_state->restore();
    updateOfferedEngines();
    m_tabs->setCurrentWidget(m_adPage);
    // Background work the settings ask for (collecting DHT torrents) runs while the window is
    // open.
    m_engines->applyWindowWork();

    // The start-up fetches run while the window is up. aMule's server list joins the service host's
    // when no server.met is set.
    ServiceHosts startupHosts = m_engines->hosts();
    if (startupHosts.serverMet.isEmpty())
        startupHosts.serverMet = m_engines->localSourceValue(QStringLiteral("ed2k/serverMet"));
    m_startup->start(startupHosts, m_engines->http(), m_engines->localSources());
}

void MainWindow::connectStartup() {
    // What the start-up fetches bring is applied as it comes.
    connect(m_startup, &WindowStartup::localSourcesResolved, this,
            [this](const QList<LocalSource>& sources) {
                m_engines->setLocalSources(sources);
                updateOfferedEngines();
            });
    connect(m_startup, &WindowStartup::adPageReady, this,
            [this](const QString& address) { m_adPage->browser()->navigate(address); });
    connect(m_startup, &WindowStartup::hostFailed, this,
            [this](const QString& host, const QString& reason) {
                // Without its service host an eD2k search has no servers: say why, where the
                // count goes.
                if (host == m_engines->hosts().service)
                    m_searchTabs->reportServiceFailure(host, reason);
            });
    connect(m_startup, &WindowStartup::finished, this, &MainWindow::onStartupFinished);
    connect(m_startup, &WindowStartup::windowEndAsked, this, [this] { done(QDialog::Accepted); });
}

int MainWindow::exec() {
    start();
    return QDialog::exec();
}

void MainWindow::onStartupFinished(const EngineInputs& inputs, bool stoppedEarly) {
    m_engines->addInputs(inputs);
    if (m_startup->endsWindow()) {
        done(QDialog::Accepted);
        return;
    }
    if (stoppedEarly) m_keywordEdit->setFocus();
    if (!m_startKeyword.isEmpty()) {
        m_keywordEdit->setText(m_startKeyword);
        m_searchTabs->startSearch();
    }
}

void MainWindow::openSettings() {
    if (m_settings == nullptr) return;
    SettingsDialog dialog(*m_settings, this, m_engines->windowWork());
    dialog.setLocalSources(m_engines->localSources());
    dialog.setHttpSettings(m_engines->http());
    dialog.downloadServers()->setNetwork(
        [this]() -> NetworkThread& { return m_engines->host().network(); });
    if (dialog.exec() != QDialog::Accepted) return;
    // 重新检测 may have found others; a Prowlarr's indexers stay as asked at start.
    if (dialog.localSourcesFound()) m_engines->setLocalSources(dialog.localSources());
    m_player = m_settings->player();
    for (int i = 0; i < m_searchTabs->resultTabCount(); ++i)
        m_searchTabs->resultPageAt(i)->findPlayer(m_player);
    if (!m_searchTabs->historyOn()) m_searchTabs->clearSearchHistory();
    m_engines->applyWindowWork();
    updateOfferedEngines();
    // A new indexer's categories come later, from the request the dialog started.
    if (SettingsWork* work = dialog.settingsWork())
        connect(work, &SettingsWork::finished, this, &MainWindow::updateOfferedEngines);
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter in the keyword, user name and password boxes has done their own command
    // (returnPressed); it does not press the default button as well.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (m_login->takesEnter(focusWidget()) || focusWidget() == m_keywordEdit)) return;
    QDialog::keyPressEvent(event);
}

void MainWindow::done(int result) {
    m_state->saveOnClose();
    endWork();
    QDialog::done(result);
}
