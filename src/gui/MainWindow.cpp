#include "gui/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "engine/downloaders/DownloadServerSettings.h"
#include "engine/net/NetworkThread.h"
#include "engine/registry/EngineHost.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/search/Search.h"
#include "engine/startup/StartupRun.h"
#include "engine/text/TextCut.h"
#include "gui/AboutDialog.h"
#include "gui/AdBrowser.h"
#include "gui/AdPage.h"
#include "gui/AdvancedSearchRow.h"
#include "gui/BackgroundJob.h"
#include "gui/DownloadServersEditor.h"
#include "gui/FlowLayout.h"
#include "gui/ResultListPage.h"
#include "gui/SendToMenu.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/TorrentFilesDialog.h"
#include "gui/TorrentPlayDialog.h"
#include "gui/UserMessages.h"
#include "gui/VerificationDialog.h"
#include "gui/WindowFont.h"
#include "gui/WindowSearch.h"
#include "gui/engines/EngineCategoryChoice.h"
#include "gui/engines/EngineSettingEditor.h"
#include "gui/engines/EngineWindowParts.h"

namespace {

// Shown after "联系作者：".
constexpr char16_t kContact[] = u"q@quimb.io";

// The size the window opens at: with its frame it fits a 1024×600 screen.
constexpr QSize kOpeningSize(1000, 560);

// A text drawn whole or not at all: a window too narrow for it leaves it out rather than cut
// it, and needs no room for it.
class WholeTextLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (width() >= sizeHint().width()) QLabel::paintEvent(event);
    }
};

// Keywords the keyword box offers, the latest first.
constexpr int kHistorySize = 50;
constexpr char kHistoryKey[] = "search/history";
// The result tabs at closing, restored at the next start without searching.
constexpr char kTabKeywordsKey[] = "tabs/keywords";
// What the settings file brings back at most: each tab is a list page of its own, and a file
// with thousands of them would hold the start.
constexpr int kMaxRestoredTabs = 50;
constexpr qsizetype kMaxStoredKeywordLength = 1000;
constexpr char kTabEnginesKey[] = "tabs/engines";
constexpr char kCurrentTabKey[] = "tabs/current";
// After the count of a tab whose search runs.
constexpr char16_t kRunningMark[] = u" …";

}  // namespace

// A result tab: its page, what it searches and its search, and the texts the window's controls
// show while it is the current tab.
struct MainWindow::ResultTab {
    ResultListPage* page = nullptr;
    QString keyword;
    QString engine;
    std::unique_ptr<WindowSearch> search;
    bool searching = false;  // from the Search command until the search's finished signal
    bool searched = false;   // its rows are of this run, not a tab restored from the settings
    QString countText = QStringLiteral("共搜到：0");
    QString countTip;
    QString caption = QStringLiteral("搜索");
};

MainWindow::MainWindow(ServiceHosts hosts, EngineInputs inputs, HttpSettings http, QWidget* parent)
    : QDialog(parent),
      m_hosts(std::move(hosts)),
      m_inputs(std::move(inputs)),
      m_http(std::move(http)),
      m_baidu(m_hosts) {
    setWindowTitle(QStringLiteral("Quimb种子搜索器"));
    setWindowIcon(QIcon(QStringLiteral(":/res/quimb.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(windowFont(9));
    m_job = new BackgroundJob(this);
    m_baidu.SetSettings(m_http);
    createControls();
    createActions();
    layOutControls();
    addResultTab();
    updateOfferedEngines();
    // Wide enough for the engines in one row, where the screen has room for it.
    QSize opening = kOpeningSize.expandedTo(minimumSizeHint());
    if (const QScreen* screen = this->screen())
        opening.setWidth(std::max(
            opening.width(), std::min(sizeHint().width(), screen->availableGeometry().width())));
    resize(opening);
}

MainWindow::~MainWindow() {
    m_job->cancel();  // its step may be using the Baidu session
    m_startup.reset();
    endSearch();
    // 文件列表 and 云播放 windows end their torrents while the torrent thread still runs.
    qDeleteAll(findChildren<TorrentFilesDialog*>());
    qDeleteAll(findChildren<TorrentPlayDialog*>());
    m_torrentNetwork.reset();
}

NetworkThread& MainWindow::torrentNetwork() {
    // The BitTorrent session's thread outlives the engines, which are made again when their
    // settings change; it is made on the first use, so nothing listens before.
    if (!m_torrentNetwork) m_torrentNetwork = std::make_unique<NetworkThread>();
    return *m_torrentNetwork;
}

void MainWindow::createControls() {
    // Created in the order Tab moves through them.
    m_keywordEdit = new QLineEdit(this);
    // The keywords searched, offered as one types (with a settings file to keep them in).
    m_history = new QStringListModel(this);
    m_completer = new QCompleter(m_history, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_keywordEdit->setCompleter(m_completer);
    m_userNameEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_loginButton = new QPushButton(QStringLiteral("登陆"), this);
    m_loginButton->setAutoDefault(false);

    m_tabs = new QTabWidget(this);
    m_adPage = new AdPage;
    m_adPage->setFont(windowFont(8));
    // Tab "搜索" holds the result tabs; with one, it is the list page alone, frame and all.
    m_resultTabs = new QTabWidget;
    m_resultTabs->setDocumentMode(true);
    m_resultTabs->setTabBarAutoHide(true);
    m_resultTabs->setTabsClosable(true);
    m_resultTabs->setMovable(true);
    m_resultTabs->setFont(windowFont(8));
    m_tabs->addTab(m_adPage, QStringLiteral("广告"));
    m_tabs->addTab(m_resultTabs, QStringLiteral("搜索"));
    // Room for a few rows of the list, whatever the window's size.
    m_resultTabs->setMinimumHeight(150);
    connect(m_resultTabs, &QTabWidget::tabCloseRequested, this, &MainWindow::closeResultTab);
    connect(m_resultTabs, &QTabWidget::currentChanged, this, [this](int index) {
        ResultTab* tab = tabAt(index);
        if (tab == nullptr) return;
        showTab(*tab);
        if (m_resultTabs->count() > 1 && !tab->keyword.isEmpty())
            m_keywordEdit->setText(tab->keyword);
    });
    QTabBar* bar = m_resultTabs->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& at) {
        const int index = bar->tabAt(at);
        if (index < 0) return;
        m_resultTabs->setCurrentIndex(index);
        QMenu menu(this);
        menu.addAction(m_searchAgainAction);
        menu.addAction(m_closeTabAction);
        menu.exec(bar->mapToGlobal(at));
    });

    m_searchButton = new QPushButton(QStringLiteral("搜索"), this);
    m_searchButton->setDefault(true);
    m_countLabel = new QLabel(QStringLiteral("共搜到：0"), this);
    QPalette red = m_countLabel->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_countLabel->setPalette(red);
    // Its texts can be long ("（无法连接 ...）"): they never push the controls beside it away;
    // what does not fit is in its tooltip.
    m_countLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Why a keyword was refused, until it is edited; it takes room from the keyword box, never
    // widens the window, and keeps its whole text in its tooltip.
    m_keywordFaultLabel = new QLabel(this);
    m_keywordFaultLabel->setPalette(red);
    m_keywordFaultLabel->setMinimumWidth(1);
    m_keywordFaultLabel->hide();
    connect(m_keywordEdit, &QLineEdit::textChanged, m_keywordFaultLabel, &QWidget::hide);
    m_feedbackLabel = new WholeTextLabel(QStringLiteral("若有意见或建议，请联系我"), this);
    m_contactLabel =
        new WholeTextLabel(QStringLiteral("联系作者：") + QString::fromUtf16(kContact), this);

    // The engine choice: one radio button per registered engine, in the registry's order; the
    // first is chosen at start.
    m_engineButtons = new QButtonGroup(this);
    for (const EngineRegistration& engine : RegisteredEngines()) addEngineButton(engine);
    // 全部引擎 last: every engine in one search.
    m_allEnginesButton = new QRadioButton(QStringLiteral("全部引擎"), this);
    m_engineButtons->addButton(m_allEnginesButton, -2);
    m_engineButtons->buttons().constFirst()->setChecked(true);
    // An engine's category choice (an indexer's), beside the engines while that engine is
    // chosen.
    for (const EngineRegistration& engine : std::as_const(m_engineList)) {
        const EngineWindowParts* parts = FindEngineWindowParts(engine.id);
        if (parts == nullptr || !parts->categoryChoice) continue;
        EngineCategoryChoice* choice = parts->categoryChoice(this);
        choice->hide();
        m_categoryChoices.insert(engine.id, choice);
    }
    connect(m_engineButtons, &QButtonGroup::buttonToggled, this,
            [this](QAbstractButton*, bool checked) {
                if (checked) updateCategoryBox();
            });
    // The search limits: out of sight, and out of the search, until asked for.
    m_advancedButton = new QPushButton(QStringLiteral("高级"), this);
    // A raised button that stays pressed while the limits show: they narrow the next search.
    m_advancedButton->setCheckable(true);
    m_advancedButton->setToolTip(QStringLiteral("类型、大小、扩展名和来源 (Ctrl+Shift+F)"));
    m_advancedRow = new AdvancedSearchRow(this);
    m_advancedRow->hide();
    connect(m_advancedButton, &QPushButton::toggled, m_advancedRow, &QWidget::setVisible);
    // 设置 in sight, not only in the window's menu; shown with a settings file to keep them in.
    m_settingsButton = new QPushButton(QStringLiteral("设置"), this);
    m_settingsButton->setToolTip(QStringLiteral("搜索引擎、下载服务器和搜索历史"));
    m_settingsButton->hide();

    QWidget* chain[] = {m_keywordEdit, m_userNameEdit, m_passwordEdit,
                        m_loginButton, m_tabs,         m_searchButton};
    for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    QWidget* previous = m_searchButton;
    for (QAbstractButton* button : m_engineButtons->buttons()) {
        setTabOrder(previous, button);
        previous = button;
    }
}

void MainWindow::layOutControls() {
    // Two rows of controls over the tabs: keyword and Search over the engines and the count,
    // the Baidu boxes beside them, the note to the author at the right.
    auto* userNameLabel = new QLabel(QStringLiteral("百度用户名："), this);
    auto* passwordLabel = new QLabel(QStringLiteral("百 度 密 码："), this);
    // A row of engines that wraps when the window is too narrow for all of them.
    auto* engines = new FlowLayout(fontMetrics().averageCharWidth() * 2);
    m_engineRow = engines;
    for (QAbstractButton* button : m_engineButtons->buttons()) {
        engines->addWidget(button);
        for (auto choice = m_categoryChoices.cbegin(); choice != m_categoryChoices.cend(); ++choice)
            if (button == engineButton(choice.key())) engines->addWidgetToPrevious(choice.value());
    }

    const int gap = fontMetrics().averageCharWidth() * 3;
    auto* controls = new QGridLayout;
    controls->setContentsMargins(gap / 2, 0, gap / 2, 0);
    controls->setVerticalSpacing(2);
    // 高级 beside the keyword, whose box gives way to it: the engine row sets the window's
    // narrowest width.
    auto* keyword = new QHBoxLayout;
    keyword->setSpacing(2);
    keyword->addWidget(m_keywordEdit, 1);
    keyword->addWidget(m_keywordFaultLabel);
    keyword->addWidget(m_advancedButton);
    controls->addLayout(keyword, 0, 0);
    controls->addLayout(engines, 1, 0);
    controls->addWidget(m_searchButton, 0, 1);
    controls->addWidget(m_countLabel, 1, 1);
    controls->setColumnMinimumWidth(
        1, fontMetrics().horizontalAdvance(QStringLiteral("共搜到：000000")));
    controls->setColumnMinimumWidth(2, gap);
    controls->addWidget(userNameLabel, 0, 3);
    controls->addWidget(passwordLabel, 1, 3);
    controls->addWidget(m_userNameEdit, 0, 4);
    controls->addWidget(m_passwordEdit, 1, 4);
    controls->addWidget(m_loginButton, 0, 5);
    controls->setColumnMinimumWidth(6, gap);
    controls->addWidget(m_feedbackLabel, 0, 7);
    controls->addWidget(m_contactLabel, 1, 7);
    controls->addWidget(m_advancedRow, 2, 0, 1, 8);
    controls->setColumnStretch(8, 1);  // a wider window widens the tabs, not the gaps
    const int boxWidth = fontMetrics().averageCharWidth() * 16;
    m_userNameEdit->setFixedWidth(boxWidth);
    m_passwordEdit->setFixedWidth(boxWidth);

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
    m_searchAction = new QAction(QStringLiteral("搜索"), this);
    connect(m_searchAction, &QAction::triggered, this, &MainWindow::startSearch);
    // The action, not the button: Enter in the keyword box searches while the button is held
    // disabled, and is ignored then as a second click would be.
    connect(m_searchButton, &QPushButton::clicked, m_searchAction, &QAction::trigger);
    connect(m_keywordEdit, &QLineEdit::returnPressed, m_searchAction, &QAction::trigger);

    m_loginAction = new QAction(QStringLiteral("登陆"), this);
    connect(m_loginAction, &QAction::triggered, this, &MainWindow::login);
    connect(m_loginButton, &QPushButton::clicked, m_loginAction, &QAction::trigger);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, [this] {
        // The login disables the box and the focus moves on: the key, which reaches the window
        // after this, must not press the default button (搜索) there.
        m_enterTaken = true;
        QTimer::singleShot(0, this, [this] { m_enterTaken = false; });
        m_loginAction->trigger();
    });
    connect(m_userNameEdit, &QLineEdit::returnPressed, m_passwordEdit,
            qOverload<>(&QWidget::setFocus));

    // The window's menu: 停止搜索 while a search runs, 设置 with a settings file, About last.
    m_stopAction = new QAction(QStringLiteral("停止搜索"), this);
    m_stopAction->setShortcut(Qt::Key_Escape);
    m_stopAction->setShortcutContext(Qt::WidgetShortcut);  // Escape in the list only
    m_stopAction->setShortcutVisibleInContextMenu(false);
    m_stopAction->setVisible(false);
    m_stopAction->setEnabled(false);
    connect(m_stopAction, &QAction::triggered, this, &MainWindow::stopSearch);

    // Ctrl+Enter in the keyword box; in the window's menu too.
    m_newTabSearchAction = new QAction(QStringLiteral("在新标签页中搜索"), this);
    m_newTabSearchAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    m_newTabSearchAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_newTabSearchAction, &QAction::triggered, this, &MainWindow::startSearchInNewTab);
    m_keywordEdit->addAction(m_newTabSearchAction);
    addAction(m_newTabSearchAction);
    addAction(m_stopAction);

    // A shortcut, not an action: the window's menu stays as it was.
    auto* advanced = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    connect(advanced, &QShortcut::activated, m_advancedButton, &QPushButton::toggle);

    m_closeTabAction = new QAction(QStringLiteral("关闭标签页"), this);
    m_closeTabAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(m_closeTabAction, &QAction::triggered, this, [this] {
        if (m_tabs->currentWidget() == m_resultTabs) closeResultTab(currentResultTab());
    });
    m_searchAgainAction = new QAction(QStringLiteral("重新搜索"), this);
    m_searchAgainAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(m_searchAgainAction, &QAction::triggered, this, &MainWindow::searchAgain);
    // Their keys work in the whole window; the menu that shows them is the tab bar's.
    for (QAction* action : {m_closeTabAction, m_searchAgainAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        m_tabs->addAction(action);
    }
    m_clearHistoryAction = new QAction(QStringLiteral("清除搜索历史"), this);
    connect(m_clearHistoryAction, &QAction::triggered, this, &MainWindow::clearSearchHistory);

    m_settingsAction = new QAction(QStringLiteral("设置(&S)..."), this);
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    connect(m_settingsButton, &QPushButton::clicked, m_settingsAction, &QAction::trigger);

    m_aboutAction = new QAction(QStringLiteral("关于 Quimb(&A)..."), this);
    m_aboutAction->setShortcut(QKeySequence::HelpContents);
    m_aboutAction->setShortcutVisibleInContextMenu(false);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::useSettings(StoredSettings* settings) {
    m_settings = settings;
    if (m_settings != nullptr) {
        // About stays the menu's last entry.
        insertAction(m_aboutAction, m_clearHistoryAction);
        insertAction(m_aboutAction, m_settingsAction);
        m_settingsButton->show();
    } else {
        m_settingsButton->hide();
        removeAction(m_clearHistoryAction);
        removeAction(m_settingsAction);
    }
    updateOfferedEngines();
}

void MainWindow::addEngineButton(const EngineRegistration& engine) {
    auto* button = new QRadioButton(engine.label, this);
    m_engineButtons->addButton(button, static_cast<int>(m_engineList.size()));
    m_engineList << engine;
}

void MainWindow::addEngine(const EngineRegistration& engine) {
    addEngineButton(engine);
    // Laid out with the others (before 全部引擎) once the window has its layout; before that,
    // with them then.
    QAbstractButton* button = m_engineButtons->button(static_cast<int>(m_engineList.size() - 1));
    if (m_engineRow != nullptr)
        m_engineRow->insertWidget(m_engineRow->indexOf(m_allEnginesButton), button);
    setTabOrder(button, m_allEnginesButton);
}

QRadioButton* MainWindow::engineButton(const QString& engineId) const {
    if (engineId == QLatin1String(WindowSearch::kAllEngines)) return m_allEnginesButton;
    for (qsizetype i = 0; i < m_engineList.size(); ++i)
        if (m_engineList[i].id == engineId)
            return qobject_cast<QRadioButton*>(m_engineButtons->button(static_cast<int>(i)));
    return nullptr;
}

QString MainWindow::selectedEngine() const {
    const int chosen = m_engineButtons->checkedId();
    if (m_engineButtons->checkedButton() == m_allEnginesButton)
        return QString::fromLatin1(WindowSearch::kAllEngines);
    return chosen >= 0 && chosen < m_engineList.size() ? m_engineList[chosen].id : QString();
}

QString MainWindow::engineSettingValue(const QString& key) const {
    // An engine's host is one of the window's hosts (settings file and environment applied).
    for (const HostSetting& host : kHostSettings)
        if (key == QLatin1String(host.key)) return m_hosts.*host.member;
    if (m_settings == nullptr) return localSourceValue(key);
    // A hand-written value with commas and no quotes reads back as a list.
    const QVariant value = m_settings->file().value(key);
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                  : value.toString();
    return text.trimmed().isEmpty() ? localSourceValue(key) : text;
}

QString MainWindow::localSourceValue(const QString& key) const {
    const QStringList disabled =
        m_settings != nullptr ? m_settings->disabledLocalSources() : QStringList();
    return LocalSourceValue(m_localSources, key, disabled);
}

void MainWindow::findLocalSources() {
    m_localSources.clear();
    if (qEnvironmentVariable("QUIMB_LOCAL_SOURCES") != QLatin1String("off"))
        m_localSources = FindLocalSources(QDir::homePath());
}

EngineSettingValues MainWindow::engineSettingValues() const {
    EngineSettingValues values;
    const auto fileValue = [this](const QString& key) { return engineSettingValue(key); };
    for (const EngineRegistration& engine : m_engineList)
        values.insert(ResolveEngineSettings(engine.settings, fileValue));
    return values;
}

void MainWindow::updateOfferedEngines() {
    const EngineSettingValues values = engineSettingValues();
    for (qsizetype i = 0; i < m_engineList.size(); ++i) {
        QAbstractButton* button = m_engineButtons->button(static_cast<int>(i));
        const auto& offered = m_engineList[i].offered;
        button->setVisible(!offered || offered(values));
        if (button->isChecked() && button->isHidden())
            m_engineButtons->buttons().constFirst()->setChecked(true);
    }
    if (m_settings != nullptr)
        for (EngineCategoryChoice* choice : std::as_const(m_categoryChoices))
            choice->reload(*m_settings);
    updateCategoryBox();
}

void MainWindow::updateCategoryBox() {
    // Its place is kept while its engine is offered, so that choosing an engine never moves
    // the others nor widens the window.
    for (auto choice = m_categoryChoices.cbegin(); choice != m_categoryChoices.cend(); ++choice) {
        QRadioButton* button = engineButton(choice.key());
        QSizePolicy policy = choice.value()->sizePolicy();
        policy.setRetainSizeWhenHidden(button != nullptr && !button->isHidden());
        choice.value()->setSizePolicy(policy);
        choice.value()->setVisible(selectedEngine() == choice.key());
    }
}

EngineHost& MainWindow::engines() {
    // The engines are made with the settings of their time; once those change (the settings
    // dialog), they are made again when no search needs the old ones any more.
    const EngineSettingValues values = engineSettingValues();
    if (m_engines && values != m_engineValues) {
        bool searching = false;
        for (int i = 0; i < resultTabCount(); ++i) searching = searching || tabAt(i)->searching;
        if (!searching) {
            for (int i = 0; i < resultTabCount(); ++i) tabAt(i)->search.reset();
            m_engines.reset();
        }
    }
    if (m_engines) return *m_engines;
    const auto value = [this](const QString& key) { return engineSettingValue(key); };
    m_engines = std::make_unique<EngineHost>(m_engineList, m_http, value);
    m_engineValues = values;
    m_engines->setInputs(m_inputs);
    return *m_engines;
}

void MainWindow::start() {
    m_player = m_settings != nullptr ? m_settings->player() : PlayerSettings::fromEnvironment();
    for (int i = 0; i < resultTabCount(); ++i) resultPageAt(i)->findPlayer(m_player);
    findLocalSources();
    restoreState();
    updateOfferedEngines();
    m_tabs->setCurrentWidget(m_adPage);

    // The start-up fetches run while the window is up; what they bring is applied as it comes.
    // aMule's server list joins the service host's when no server.met is set.
    ServiceHosts startupHosts = m_hosts;
    if (startupHosts.serverMet.isEmpty())
        startupHosts.serverMet = localSourceValue(QStringLiteral("ed2k/serverMet"));
    m_startup = std::make_unique<StartupRun>(startupHosts, m_http);
    m_startup->setLocalSources(m_localSources);
    connect(m_startup.get(), &StartupRun::localSourcesResolved, this,
            [this](const QList<LocalSource>& sources) {
                m_localSources = sources;
                updateOfferedEngines();
            });
    connect(m_startup.get(), &StartupRun::adPageReady, this, &MainWindow::navigateAdPage);
    connect(m_startup.get(), &StartupRun::updateOffered, this, &MainWindow::offerUpdate);
    connect(m_startup.get(), &StartupRun::hostFailed, this, &MainWindow::reportFailure);
    connect(m_startup.get(), &StartupRun::serverMetProblem, this, [](const QString& problem) {
        std::fprintf(stderr, "quimb: %s\n", problem.toUtf8().constData());
    });
    connect(m_startup.get(), &StartupRun::finished, this, &MainWindow::onStartupFinished);
    m_startup->Start();
}

int MainWindow::exec() {
    start();
    return QDialog::exec();
}

void MainWindow::onStartupFinished(const EngineInputs& inputs, bool stoppedEarly) {
    m_inputs.insert(inputs);
    if (m_engines) m_engines->setInputs(m_inputs);
    m_startupDone = true;
    if (m_endWhenStarted) {
        done(QDialog::Accepted);
        return;
    }
    if (stoppedEarly) m_keywordEdit->setFocus();
    if (!m_startKeyword.isEmpty()) {
        m_keywordEdit->setText(m_startKeyword);
        startSearch();
    }
}

void MainWindow::reportFailure(const QString& host, const QString& reason) {
    // Without its service host an eD2k search has no servers: say why, where the count goes.
    if (host != m_hosts.service) return;
    m_serviceFailure = host;
    // The label is narrow: the host and the reason go into its tooltip.
    if (ResultTab* tab = currentTab())
        setCountText(
            *tab, QStringLiteral("无法连接服务主机"),
            QStringLiteral("无法连接服务主机 %1：%2").arg(host, PrintableServerText(reason)));
}

int MainWindow::resultTabCount() const {
    return static_cast<int>(m_resultTabList.size());
}

int MainWindow::currentResultTab() const {
    return m_resultTabs->currentIndex();
}

MainWindow::ResultTab* MainWindow::tabAt(int tab) const {
    QWidget* page = m_resultTabs->widget(tab);
    if (page == nullptr) return nullptr;
    for (const auto& each : m_resultTabList)
        if (each->page == page) return each.get();
    return nullptr;
}

ResultListPage* MainWindow::resultPage() const {
    ResultTab* tab = currentTab();
    return tab != nullptr ? tab->page : nullptr;
}

ResultListPage* MainWindow::resultPageAt(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr ? found->page : nullptr;
}

bool MainWindow::isSearching(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr && found->searching;
}

QString MainWindow::tabKeyword(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr ? found->keyword : QString();
}

QString MainWindow::tabEngine(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr ? found->engine : QString();
}

MainWindow::ResultTab& MainWindow::addResultTab() {
    auto tab = std::make_unique<ResultTab>();
    ResultListPage* page = new ResultListPage;
    page->setFont(windowFont(8));
    page->setStopAction(m_stopAction);
    page->setBaiduSession(&m_baidu, m_job);
    page->setSendTo(sendToMenu());
    page->setMetadataFetchers([this](QObject* parent) {
        return RegisteredTorrentTools().metadata(torrentNetwork(), parent);
    });
    page->setTorrentPlays(
        [this](QObject* parent) { return RegisteredTorrentTools().play(torrentNetwork(), parent); },
        [this](const QString& link) {
            TorrentPlayRequest request;
            request.link = link;
            if (m_settings != nullptr)
                request.cacheLimit =
                    m_settings->file().value(QLatin1String(kPlayCacheLimitKey)).toString();
            return request;
        });
    page->findPlayer(m_player);
    // A new tab's columns as wide as the current tab's.
    if (ResultListPage* shown = resultPage()) {
        QHeaderView* from = shown->list()->horizontalHeader();
        QHeaderView* to = page->list()->horizontalHeader();
        for (int column = 0; column < 4; ++column)
            to->resizeSection(column, from->sectionSize(column));
    }
    tab->page = page;
    ResultTab& added = *tab;
    // The tab's title counts its rows as they come.
    ResultTab* which = &added;
    ResultListModel* rows = &page->model();
    auto retitle = [this, which] { showTabTitle(*which); };
    connect(rows, &QAbstractItemModel::rowsInserted, this, retitle);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, retitle);
    connect(rows, &QAbstractItemModel::modelReset, this, retitle);
    m_resultTabList.push_back(std::move(tab));
    m_resultTabs->addTab(page, QStringLiteral("搜索"));
    return added;
}

void MainWindow::startSearch() {
    runCommand(this, [this] {
        ResultTab* tab = currentTab();
        // One search per tab: the command is ignored while the tab's runs.
        if (tab == nullptr || tab->searching) return;
        // Spaces around a keyword are no part of it: only spaces are an empty box.
        const QString keyword = m_keywordEdit->text().trimmed();
        if (keyword.isEmpty()) return;
        runSearch(*tab, keyword, selectedEngine());
    });
}

void MainWindow::startSearchInNewTab() {
    runCommand(this, [this] {
        const QString keyword = m_keywordEdit->text().trimmed();
        if (keyword.isEmpty()) return;
        if (!acceptsKeyword(keyword, selectedEngine())) return;
        // A tab that never searched is used as it is.
        ResultTab* tab = currentTab();
        if (tab == nullptr || tab->searching || !tab->keyword.isEmpty()) {
            tab = &addResultTab();
            m_resultTabs->setCurrentWidget(tab->page);
        }
        runSearch(*tab, keyword, selectedEngine());
    });
}

void MainWindow::searchAgain() {
    runCommand(this, [this] {
        ResultTab* tab = currentTab();
        if (tab == nullptr || tab->searching || tab->keyword.isEmpty()) return;
        runSearch(*tab, tab->keyword, tab->engine);
    });
}

bool MainWindow::acceptsKeyword(const QString& keyword, const QString& engine) {
    EngineHost& host = engines();
    const QStringList ids = engine == QLatin1String(WindowSearch::kAllEngines)
                                ? host.offeredIds()
                                : QStringList{engine};
    const QString fault = host.queryFault(SearchQuery(keyword), ids);
    m_keywordFaultLabel->setText(fault);
    m_keywordFaultLabel->setToolTip(fault);
    m_keywordFaultLabel->setVisible(!fault.isEmpty());
    return fault.isEmpty();
}

void MainWindow::runSearch(ResultTab& tab, const QString& keyword, const QString& engine) {
    // Nothing is sent, and the tab keeps its rows, when the hosts could not read the keyword.
    if (!acceptsKeyword(keyword, engine)) return;
    showResultsTab();
    m_resultTabs->setCurrentWidget(tab.page);
    tab.search.reset();  // it has ended: its finished signal has come
    tab.page->model().clear();
    tab.keyword = keyword;
    tab.engine = engine;
    tab.searched = true;
    tab.page->setEmptyHint({});
    rememberKeyword(keyword);
    const bool all = engine == QLatin1String(WindowSearch::kAllEngines);
    tab.page->list()->setColumnHidden(kEngineColumn, !all);
    if (all) {
        QHash<QString, QString> labels;
        // The label without its remark in brackets: "磁力引擎", "电驴引擎".
        for (const EngineRegistration& each : m_engineList)
            labels.insert(each.id,
                          each.label.section(QRegularExpression(QStringLiteral("[（(]")), 0, 0));
        tab.page->model().setEngineLabels(labels);
    }

    EngineHost& host = engines();
    SearchQuery query(keyword);
    if (const EngineCategoryChoice* choice = m_categoryChoices.value(engine))
        query.category = choice->category();
    // The limits count while the row is shown: hidden, nothing narrows a search unseen.
    if (m_advancedButton->isChecked()) query.constraints = m_advancedRow->constraints();
    tab.search = std::make_unique<WindowSearch>(query, engine, host, tab.page->model());
    tab.search->setCaptionStep(m_captionStep);
    ResultTab* which = &tab;
    connect(tab.search.get(), &WindowSearch::countTextChanged, this,
            [this, which](const QString& text) { setCountText(*which, text, which->countTip); });
    connect(tab.search.get(), &WindowSearch::captionChanged, this,
            [this, which](const QString& caption) {
                which->caption = caption;
                if (which == currentTab()) m_searchButton->setText(caption);
            });
    connect(tab.search.get(), &WindowSearch::finished, this,
            [this, which](const SearchOutcome& outcome) { onSearchFinished(*which, outcome); });
    tab.searching = true;
    showTab(tab);
    tab.search->start();
}

void MainWindow::showTabTitle(ResultTab& tab) {
    const int index = m_resultTabs->indexOf(tab.page);
    if (index < 0) return;
    // "&" doubled: the tab bar would take it for a shortcut's mark.
    QString title = tab.keyword.isEmpty()
                        ? QStringLiteral("搜索")
                        : QString(tab.keyword).replace(u'&', QStringLiteral("&&"));
    if (tab.searched) title += QStringLiteral(" (%1)").arg(tab.page->model().rowCount());
    if (tab.searching) title += QString::fromUtf16(kRunningMark);
    m_resultTabs->setTabText(index, title);
    m_resultTabs->setTabToolTip(index, tab.keyword);
}

void MainWindow::showTab(ResultTab& tab) {
    showTabTitle(tab);
    if (&tab != currentTab()) return;
    m_countLabel->setText(tab.countText);
    m_countLabel->setToolTip(tab.countTip);
    m_searchButton->setText(tab.caption);
    m_searchButton->setEnabled(!tab.searching);
    m_stopAction->setEnabled(tab.searching);
    m_stopAction->setVisible(tab.searching);
}

void MainWindow::setCountText(ResultTab& tab, const QString& text, const QString& tip) {
    tab.countText = text;
    tab.countTip = tip;
    if (&tab != currentTab()) return;
    m_countLabel->setText(text);
    m_countLabel->setToolTip(tip);
}

void MainWindow::stopSearch() {
    ResultTab* tab = currentTab();
    if (tab != nullptr && tab->searching) tab->search->cancel();
}

void MainWindow::closeResultTab(int index) {
    ResultTab* tab = tabAt(index);
    if (tab == nullptr || m_resultTabs->count() <= 1) return;
    // Its search ends with it: nothing it still sends arrives.
    tab->search.reset();
    ResultListPage* page = tab->page;
    m_resultTabs->removeTab(index);
    std::erase_if(m_resultTabList, [page](const auto& each) { return each->page == page; });
    delete page;
    if (ResultTab* shown = currentTab()) showTab(*shown);
}

void MainWindow::onSearchFinished(ResultTab& tab, const SearchOutcome& outcome) {
    tab.searching = false;
    showTab(tab);
    QString addition;
    if (outcome.status == SearchOutcome::Status::Cancelled)
        addition = QStringLiteral("（已停止）");
    else
        addition = unreachableText(tab, outcome);
    // What the engines could not read or keep of their own state (nodes.dat), said once.
    const QStringList notices = m_engines ? m_engines->saveState() : QStringList();
    // Nothing to ask at all: the empty list says what can be set up.
    if (nothingSetUp(outcome) && tab.page->model().rowCount() == 0)
        tab.page->setEmptyHint(QStringLiteral(
            "还没有可搜索的来源。请在“设置”中添加 Torznab 索引器，或指定电驴服务器列表"
            "（server.met）、Kad 节点文件（nodes.dat）——选择文件或从网址获取；本机装有 "
            "aMule、Jackett 或 Prowlarr 时，"
            "Quimb 会自动使用它们。"));
    if (addition.isEmpty() && notices.isEmpty()) return;
    const QString text = tab.countText + addition;
    // The label is narrow: the whole text, and the reasons, in its tooltip.
    QString tip = text;
    for (const auto& [host, reason] : outcome.failures)
        tip += QStringLiteral("\n%1：%2").arg(host, PrintableServerText(reason));
    for (const QString& notice : notices) tip += u'\n' + notice;
    setCountText(tab, text, tip);
}

bool MainWindow::nothingSetUp(const SearchOutcome& outcome) {
    // Nothing reached, and every engine said it had nothing to ask.
    return outcome.status == SearchOutcome::Status::Failed &&
           std::all_of(outcome.failures.cbegin(), outcome.failures.cend(),
                       [](const auto& failure) { return IsNotSetUpReason(failure.second); });
}

QString MainWindow::unreachableText(const ResultTab& tab, const SearchOutcome& outcome) const {
    if (nothingSetUp(outcome)) return QStringLiteral("（未设置可搜索的来源）");
    // The tab's one engine (none for 全部引擎).
    const EngineRegistration* engine = FindEngine(m_engineList, tab.engine);
    if (outcome.status == SearchOutcome::Status::Failed && !outcome.failures.isEmpty()) {
        if (engine != nullptr && !engine->hostsFailedText.isEmpty() && outcome.failures.size() > 1)
            return QStringLiteral("（%1）").arg(engine->hostsFailedText);
        return QStringLiteral("（无法连接 %1）").arg(outcome.failures.first().first);
    }
    // No hosts to ask, because the service host that lists them was not reached.
    if (outcome.status == SearchOutcome::Status::NoResults && engine != nullptr &&
        engine->needsServiceHost && serverCount() == 0 && !m_serviceFailure.isEmpty())
        return QStringLiteral("（无法连接 %1）").arg(m_serviceFailure);
    return {};
}

void MainWindow::endSearch() {
    for (const auto& tab : m_resultTabList) {
        tab->search.reset();
        tab->searching = false;
    }
    m_engines.reset();  // the network thread ends, its sockets closed
    if (m_stopAction != nullptr) {
        m_stopAction->setEnabled(false);
        m_stopAction->setVisible(false);
    }
}

bool MainWindow::historyOn() const {
    return m_settings != nullptr && m_settings->keepsSearchHistory();
}

QStringList MainWindow::searchHistory() const {
    return m_history != nullptr ? m_history->stringList() : QStringList();
}

void MainWindow::rememberKeyword(const QString& keyword) {
    if (!historyOn() || m_history == nullptr) return;
    QStringList keywords = m_history->stringList();
    keywords.removeAll(keyword);
    keywords.prepend(keyword);
    while (keywords.size() > kHistorySize) keywords.removeLast();
    m_history->setStringList(keywords);
}

void MainWindow::clearSearchHistory() {
    if (m_history != nullptr) m_history->setStringList({});
    if (m_settings == nullptr) return;
    m_settings->file().remove(QLatin1String(kHistoryKey));
    m_settings->save();
}

void MainWindow::restoreState() {
    if (m_settings == nullptr) return;
    QSettings& file = m_settings->file();
    const QByteArray geometry = file.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    const QStringList widths =
        file.value(QStringLiteral("window/columnWidths")).toString().split(u',');
    QHeaderView* header = resultPage()->list()->horizontalHeader();
    if (widths.size() == 4) {
        for (int column = 0; column < 4; ++column) {
            const int width = widths[column].toInt();
            if (width >= 20 && width <= 4000) header->resizeSection(column, width);
        }
    }
    if (QRadioButton* engine = engineButton(file.value(QStringLiteral("search/engine")).toString()))
        engine->setChecked(true);
    const QString userName = file.value(QStringLiteral("baidu/userName")).toString();
    if (!userName.isEmpty()) m_userNameEdit->setText(userName);
    if (!historyOn()) return;
    bool dropped = false;  // more keywords or tabs than are kept, or a keyword too long
    QStringList history;
    for (const QString& keyword : file.value(QLatin1String(kHistoryKey)).toStringList()) {
        if (keyword.isEmpty() || history.contains(keyword)) continue;
        if (history.size() == kHistorySize || keyword.size() > kMaxStoredKeywordLength) {
            dropped = true;
            if (history.size() == kHistorySize) break;
            continue;
        }
        history << keyword;
    }
    m_history->setStringList(history);
    // The tabs of the last run, with their keywords and engines; searched again on request.
    const QStringList keywords = file.value(QLatin1String(kTabKeywordsKey)).toStringList();
    const QStringList tabEngines = file.value(QLatin1String(kTabEnginesKey)).toStringList();
    int restored = 0;
    for (qsizetype i = 0; i < keywords.size(); ++i) {
        if (keywords[i].isEmpty()) continue;
        if (restored == kMaxRestoredTabs || keywords[i].size() > kMaxStoredKeywordLength) {
            dropped = true;
            if (restored == kMaxRestoredTabs) break;
            continue;
        }
        ++restored;
        ResultTab* tab = currentTab();
        if (tab == nullptr || !tab->keyword.isEmpty()) tab = &addResultTab();
        tab->keyword = keywords[i];
        const QString engine = i < tabEngines.size() ? tabEngines[i] : QString();
        tab->engine = engineButton(engine) != nullptr ? engine : selectedEngine();
        tab->page->setEmptyHint(QStringLiteral("按 F5 重新搜索"));
        showTab(*tab);
    }
    const int current = file.value(QLatin1String(kCurrentTabKey)).toInt();
    if (current > 0 && current < m_resultTabs->count()) m_resultTabs->setCurrentIndex(current);
    m_keywordEdit->setText(tabKeyword(currentResultTab()));
    if (dropped) sayStateCut();
}

void MainWindow::sayStateCut() {
    const QString text =
        QStringLiteral(
            "设置文件 %1 中的搜索历史或标签页超出上限（最多 %2 个关键词、%3 个标签页，"
            "每个关键词最多 %4 个字符），多出的部分没有恢复。")
            .arg(m_settings->path())
            .arg(kHistorySize)
            .arg(kMaxRestoredTabs)
            .arg(kMaxStoredKeywordLength);
    std::fprintf(stderr, "quimb: %s\n", text.toUtf8().constData());
    // Said beside the window, once it is up; the window goes on meanwhile.
    QTimer::singleShot(0, this, [this, text] {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("设置"), text,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
}

QString MainWindow::saveState() {
    if (m_settings == nullptr) return {};
    QSettings& file = m_settings->file();
    file.setValue(QStringLiteral("window/geometry"), saveGeometry());
    QStringList widths;
    QHeaderView* header = resultPage()->list()->horizontalHeader();
    for (int column = 0; column < 4; ++column)
        widths << QString::number(header->sectionSize(column));
    file.setValue(QStringLiteral("window/columnWidths"), widths.join(u','));
    file.setValue(QStringLiteral("search/engine"), selectedEngine());
    // The name a login was made with (after it the box shows the account's display name),
    // else the one typed; never the password.
    const QString userName = !m_loginName.isEmpty() ? m_loginName : m_userNameEdit->text();
    if (!userName.isEmpty()) file.setValue(QStringLiteral("baidu/userName"), userName);
    // Keywords only while the history is kept: turned off, none are written.
    QStringList keywords;
    QStringList tabEngines;
    for (int i = 0; i < m_resultTabs->count(); ++i) {
        if (tabKeyword(i).isEmpty()) continue;
        keywords << tabKeyword(i);
        tabEngines << tabEngine(i);
    }
    if (historyOn() && !keywords.isEmpty()) {
        file.setValue(QLatin1String(kHistoryKey), m_history->stringList());
        file.setValue(QLatin1String(kTabKeywordsKey), keywords);
        file.setValue(QLatin1String(kTabEnginesKey), tabEngines);
        file.setValue(QLatin1String(kCurrentTabKey), currentResultTab());
    } else {
        if (!historyOn())
            file.remove(QLatin1String(kHistoryKey));
        else
            file.setValue(QLatin1String(kHistoryKey), m_history->stringList());
        for (const char* key : {kTabKeywordsKey, kTabEnginesKey, kCurrentTabKey})
            file.remove(QLatin1String(key));
    }
    return m_settings->save();
}

SendToMenu* MainWindow::sendToMenu() {
    if (m_sendTo == nullptr)
        m_sendTo = new SendToMenu(
            [this] {
                QList<DownloadServerAddress> file;
                if (m_settings != nullptr) file = ReadDownloadServers(m_settings->file());
                return DownloadServersFromEnvironment(file);
            },
            [this]() -> NetworkThread& { return engines().network(); }, this);
    return m_sendTo;
}

void MainWindow::openSettings() {
    if (m_settings == nullptr) return;
    SettingsDialog dialog(*m_settings, this);
    dialog.setLocalSources(m_localSources);
    dialog.setHttpSettings(m_http);
    dialog.downloadServers()->setNetwork(
        [this]() -> NetworkThread& { return engines().network(); });
    if (dialog.exec() != QDialog::Accepted) return;
    // 重新检测 may have found others; a Prowlarr's indexers stay as asked at start.
    if (dialog.localSourcesFound()) m_localSources = dialog.localSources();
    m_player = m_settings->player();
    for (int i = 0; i < resultTabCount(); ++i) resultPageAt(i)->findPlayer(m_player);
    if (!historyOn()) clearSearchHistory();
    updateOfferedEngines();
    // A new indexer's categories come later, from the request the dialog started.
    if (SettingsWork* work = dialog.settingsWork())
        connect(work, &SettingsWork::finished, this, &MainWindow::updateOfferedEngines);
}

void MainWindow::login() {
    if (m_job->isRunning()) return;
    m_baidu.SetCredentials(m_userNameEdit->text(), m_passwordEdit->text());
    m_loginName = m_userNameEdit->text();
    setLoginControlsEnabled(false);
    struct Step {
        int result = -1;
        QString displayName;
    };
    auto step = std::make_shared<Step>();
    m_job->run(
        [this, step](const BackgroundJob::Finish& finish) {
            m_baidu.login(m_job->http(), [this, step, finish](int result, const QString& error) {
                step->result = result;
                if (result != 0 || !error.isEmpty()) return finish(error);
                m_baidu.fetchDisplayName(m_job->http(),
                                         [step, finish](const QString& name, const QString& why) {
                                             step->displayName = name;
                                             finish(why);
                                         });
            });
        },
        [this, step](const QString& error) {
            if (step->result == 0) {
                // Logged in: the boxes stay disabled, the name shown is the account's.
                m_passwordEdit->clear();
                if (error.isEmpty()) m_userNameEdit->setText(step->displayName);
            } else {
                setLoginControlsEnabled(true);
            }
            if (!error.isEmpty()) {
                showCommandError(this, error);
                return;
            }
            if (step->result == 0) return;
            if (step->result != 403) {
                showMessage(this, QStringLiteral("登陆失败"), QStringLiteral("错误"),
                            QMessageBox::Critical);
                return;
            }
            // A verification answer reruns the command; the service decides how often.
            VerificationDialog dialog(m_baidu, this);
            dialog.exec();
            login();
        });
}

void MainWindow::setLoginControlsEnabled(bool enabled) {
    for (QWidget* control :
         {static_cast<QWidget*>(m_userNameEdit), static_cast<QWidget*>(m_passwordEdit),
          static_cast<QWidget*>(m_loginButton)})
        control->setEnabled(enabled);
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::showResultsTab() {
    m_tabs->setCurrentWidget(m_resultTabs);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter in the keyword, user name and password boxes has done their own command
    // (returnPressed); it does not press the default button as well.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    if (enter && (m_enterTaken || focus == m_keywordEdit || focus == m_userNameEdit ||
                  focus == m_passwordEdit)) {
        m_enterTaken = false;
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::done(int result) {
    const QString why = saveState();
    // Said before the window goes, and once: a second close has nothing new to say.
    if (!why.isEmpty() && !m_saveFailureSaid) {
        m_saveFailureSaid = true;
        showMessage(this,
                    QStringLiteral("窗口大小、列宽等设置无法保存到 %1（%2）。\n\n"
                                   "下次启动时不会保留。")
                        .arg(m_settings->path(), why),
                    QStringLiteral("设置"), QMessageBox::Warning);
    }
    m_job->cancel();
    m_startup.reset();
    endSearch();
    QDialog::done(result);
}

void MainWindow::navigateAdPage(const QString& address) {
    m_adPage->browser()->navigate(address);
}

void MainWindow::offerUpdate(const QString&, const QString& archiveUrl) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("有新版本，是否更新？"), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    if (box.exec() != QMessageBox::Yes) return;
    QDesktopServices::openUrl(QUrl(archiveUrl));
    // The fetches' last requests are still made, as after No; then the window ends.
    m_endWhenStarted = true;
    if (m_startupDone) done(QDialog::Accepted);
}
