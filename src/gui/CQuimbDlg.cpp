/*
 * Runs the main search window. It holds the keyword box, the two engine radio buttons, the search
 * button and the red result count, its own Baidu login controls, and a tab control that switches
 * between an ad page and the results list. Controls are registered by id in m_controls, and key
 * handling maps the focus widget back to its id. The constructor builds the controls; DoModal runs
 * OnInitDialog, which sets up the menu, the tabs and the saved state, then starts a StartupRun.
 * That run's finished signal supplies the eD2k server table and may start a search. Each search is
 * tagged with m_searchId so that signals from a replaced search are dropped. done saves the
 * settings and then cancels the job, the startup run and the search in that order.
 */
#include "gui/CQuimbDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "engine/ed2k/Ed2kEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"
#include "engine/search/SearchTexts.h"
#include "engine/startup/StartupRun.h"
#include "engine/text/TextCut.h"
#include "gui/BackgroundJob.h"
#include "gui/CAboutDlg.h"
#include "gui/CExplorer1.h"
#include "gui/CSettingsDlg.h"
#include "gui/CVcode.h"
#include "gui/Ciedlg.h"
#include "gui/Clistdlg.h"
#include "gui/CommandDispatch.h"
#include "gui/DialogUnits.h"
#include "gui/StoredSettings.h"
#include "gui/TabControl.h"
#include "res/ResourceIds.h"

namespace {

// Shown after "联系作者：".
constexpr char16_t kContact[] = u"q@quimb.io";

// Control ids of the static texts that have none of their own.
constexpr int kStaticUserName = -1;
constexpr int kStaticPassword = -2;
constexpr int kStaticContact = -3;
constexpr int kStaticFeedback = -4;

}  // namespace

// The caption timer is only created here; OnSearch starts it and OnSearchFinished or EndSearch
// stops it.
CQuimbDlg::CQuimbDlg(ServiceHosts hosts, Ed2kLimits ed2kLimits, HttpSettings http, QWidget* parent)
    : QDialog(parent),
      m_baidu(hosts),
      m_hosts(std::move(hosts)),
      m_units(DialogUnits::DialogFont(9)),
      m_ed2kLimits(ed2kLimits),
      m_http(std::move(http)) {
    m_hIcon = QIcon(QStringLiteral(":/res/quimb.png"));
    setWindowTitle(QStringLiteral("Quimb种子搜索器"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(DialogUnits::DialogFont(9));
    CreateControls();
    // The list page gets callbacks to ask whether a search runs and to stop it, rather than a
    // pointer to the Search.
    m_listPage->SetSearchStop([this] { return IsSearching(); }, [this] { OnStopSearch(); });
    m_captionTimer = new QTimer(this);
    connect(m_captionTimer, &QTimer::timeout, this, [this] {
        // The step cycles 0, 1, 2, 0, … through the three captions on each timeout.
        m_captionStep = (m_captionStep + 1) % 3;
        static_cast<QPushButton*>(GetDlgItem(res::IDC_SEARCH))
            ->setText(search_texts::kCaptions[m_captionStep]);
    });
}

CQuimbDlg::~CQuimbDlg() {
    // The job is cancelled before the startup run and the search are ended.
    m_job->Cancel();  // its step may be using the Baidu session
    m_startup.reset();
    EndSearch();
}

// Positions are given in dialog units; m_units converts them to pixels for the dialog's font.
QWidget* CQuimbDlg::AddControl(int id, QWidget* control, int x, int y, int w, int h) {
    control->setGeometry(m_units.rect(x, y, w, h));
    m_controls.insert(id, control);
    return control;
}

// The controls of the window's template, in its order (which is also the tab order).
void CQuimbDlg::CreateControls() {
    m_templateSize = QSize(m_units.x(598), m_units.y(361));
    // With its frame the window fits a 1024×600 screen, whatever the font makes of the template.
    m_initialSize = m_templateSize.boundedTo(QSize(1000, 560));
    resize(m_initialSize);
    // The keyword, engine, Search and Baidu controls whole, and room for a few list rows; the
    // two contact texts at the right give way when the window is narrower.
    setMinimumSize(m_units.x(496), m_units.y(34) + 26 + 150);

    auto* keyword = new QLineEdit(this);
    AddControl(res::IDC_KEYWORD, keyword, 7, 9, 268, 14);
    AddControl(kStaticUserName, new QLabel(QStringLiteral("百度用户名："), this), 346, 7, 41, 8);
    auto* userName = new QLineEdit(this);
    AddControl(res::IDC_USERNAME, userName, 392, 3, 56, 14);
    auto* password = new QLineEdit(this);
    password->setEchoMode(QLineEdit::Password);
    AddControl(res::IDC_PASSWORD, password, 392, 19, 56, 14);
    auto* login = new QPushButton(QStringLiteral("登陆"), this);
    // Without this the login button would become the default while focused and take Enter from the
    // search button.
    login->setAutoDefault(false);
    AddControl(res::IDC_LOGIN, login, 452, 3, 39, 14);

    m_tab = new TabControl(this);
    AddControl(res::IDC_TAB, m_tab, 0, 34, 598, 327);
    m_adPage = new Ciedlg(m_tab);
    m_listPage = new Clistdlg(m_tab);
    for (QWidget* page : {static_cast<QWidget*>(m_adPage), static_cast<QWidget*>(m_listPage)}) {
        page->setFont(DialogUnits::DialogFont(8));
        page->hide();
    }
    // The browser and the list belong to the pages, not this window, but they are registered so
    // that id lookups find them too.
    m_controls.insert(res::IDC_BROWSER, m_adPage->m_browser);
    m_controls.insert(res::IDC_LIST, m_listPage->m_list);

    auto* search = new QPushButton(QStringLiteral("搜索"), this);
    // As the default button, search receives Enter whenever the focus is on a control the event
    // filter does not handle.
    search->setDefault(true);
    AddControl(res::IDC_SEARCH, search, 281, 9, 50, 14);
    auto* count = new QLabel(QStringLiteral("共搜到：0"), this);
    QPalette red = count->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    count->setPalette(red);
    AddControl(res::IDC_COUNT, count, 282, 26, 57, 9);
    AddControl(kStaticPassword, new QLabel(QStringLiteral("百 度 密 码："), this), 347, 22, 41, 8);
    AddControl(kStaticContact,
               new QLabel(QStringLiteral("联系作者：") + QString::fromUtf16(kContact), this), 505,
               22, 77, 8);
    AddControl(kStaticFeedback, new QLabel(QStringLiteral("若有意见或建议，请联系我"), this), 505,
               3, 83, 8);
    auto* magnet = new QRadioButton(QStringLiteral("磁力引擎（XP下搜索汉字可能会失败)"), this);
    AddControl(res::IDC_MAGNET_ENGINE, magnet, 7, 24, 130, 10);
    auto* ed2k = new QRadioButton(QStringLiteral("电驴引擎(资源更全面，但搜索速度较慢)"), this);
    AddControl(res::IDC_ED2K_ENGINE, ed2k, 140, 24, 138, 10);
    auto* engines = new QButtonGroup(this);
    engines->addButton(magnet);
    engines->addButton(ed2k);

    // The filter lets eventFilter act on Enter in these three edits before the default button sees
    // the key.
    for (QLineEdit* edit : {keyword, userName, password}) edit->installEventFilter(this);
    connect(search, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(login, &QPushButton::clicked, this, [this] { OnLogin(); });
    connect(m_tab, &TabControl::SelChanging, this, &CQuimbDlg::OnTabSelChanging);
    m_job = new BackgroundJob(this);
    // With the job's cancel flag, Cancel can interrupt a Baidu step that is still running in the
    // session.
    m_baidu.SetCancel(m_job->cancelFlag());
    m_baidu.SetSettings(m_http);
    // The list page shares the session and the job, so its exchanges and a login never run at
    // once.
    m_listPage->SetBaiduSession(&m_baidu, m_job);
}

void CQuimbDlg::OnInitDialog() {
    // Linux has no system menu to extend: the About item sits in the window's context menu and
    // on F1.
    m_aboutAction = new QAction(QStringLiteral("关于 Quimb(&A)..."), this);
    connect(m_aboutAction, &QAction::triggered, this, [this] { OnSysCommand(res::IDM_ABOUTBOX); });
    addAction(m_aboutAction);
    m_stopAction = new QAction(QStringLiteral("停止搜索"), this);
    m_stopAction->setVisible(false);
    connect(m_stopAction, &QAction::triggered, this, [this] { OnStopSearch(); });
    // insertAction puts stop before About; the settings entry below is inserted the same way.
    insertAction(m_aboutAction, m_stopAction);  // About stays the menu's last entry
    // With no settings object there is no settings entry, and RestoreState and SaveState do
    // nothing.
    if (m_settings != nullptr) {
        auto* settingsAction = new QAction(QStringLiteral("设置(&S)..."), this);
        connect(settingsAction, &QAction::triggered, this, &CQuimbDlg::OnSettings);
        insertAction(m_aboutAction, settingsAction);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, m_aboutAction, &QAction::trigger);
    setWindowIcon(m_hIcon);
    // The table stays empty until the startup run finishes, so an eD2k search before then has no
    // servers.
    m_serverTable = ServerTable{};

    m_tab->InsertItem(0, QStringLiteral("广告"));
    m_tab->InsertItem(1, QStringLiteral("搜索"));
    const int w = m_tab->width();
    const int h = m_tab->height();
    // The pages sit 4 pixels in from each side and 23 pixels below the tab's top, under its bar.
    m_adPage->setGeometry(4, 23, w - 8, h - 27);
    m_listPage->setGeometry(4, 23, w - 8, h - 27);
    m_adPage->m_browser->setGeometry(0, 0, m_adPage->width(), m_adPage->height());
    static_cast<QRadioButton*>(GetDlgItem(res::IDC_MAGNET_ENGINE))->setChecked(true);
    m_listPage->SetupList();
    m_listPage->LayOut();
    if (m_settings != nullptr) m_listPage->SetPlayerSettings(m_settings->player());
    m_listPage->OnInitDialog();
    // If the template was shrunk to fit, the window's own layout applies at once; otherwise the
    // template positions stand until the first resize.
    if (m_initialSize != m_templateSize) {
        // The template did not fit: the window's own layout from the start.
        m_sizedByUser = true;
        OnSize(width(), height());
    }
    // This runs after the magnet button is checked, so a stored engine other than eD2k keeps
    // magnet selected.
    RestoreState();
    m_adPage->show();
    m_tab->SetCurSel(0);

    // The start-up fetches run while the window is up; what they bring is applied as it comes.
    m_startup = std::make_unique<StartupRun>(m_hosts, m_http);
    connect(m_startup.get(), &StartupRun::adPageReady, this, &CQuimbDlg::NavigateAdPage);
    connect(m_startup.get(), &StartupRun::updateOffered, this, &CQuimbDlg::OfferUpdate);
    connect(m_startup.get(), &StartupRun::hostFailed, this, &CQuimbDlg::ReportFailure);
    connect(m_startup.get(), &StartupRun::serverMetProblem, this, [](const QString& problem) {
        std::fprintf(stderr, "quimb: %s\n", problem.toUtf8().constData());
    });
    connect(m_startup.get(), &StartupRun::finished, this, &CQuimbDlg::OnStartupFinished);
    m_startup->Start();
}

void CQuimbDlg::OnStartupFinished(const ServerTable& servers, bool stoppedEarly) {
    // The stored table is used by every later search; OnSearch passes it to the eD2k engine each
    // time.
    m_serverTable = servers;
    m_startupDone = true;
    // An update was accepted while the startup run was still going, so the window closes now that
    // it is done.
    if (m_endDialogOk) {
        done(QDialog::Accepted);
        return;
    }
    if (stoppedEarly) GetDlgItem(res::IDC_KEYWORD)->setFocus();
    if (!m_startKeyword.isEmpty()) {
        static_cast<QLineEdit*>(GetDlgItem(res::IDC_KEYWORD))->setText(m_startKeyword);
        // A start keyword is searched only after the server table has arrived.
        OnSearch();
    }
}

void CQuimbDlg::ReportFailure(const QString& host, const QString& reason) {
    // Without its service host an eD2k search has no servers: say why, where the count goes.
    if (host != m_hosts.service) return;
    // This is kept for UnreachableText, which names this host when an eD2k search finds no
    // servers.
    m_serviceFailure = host;
    if (auto* count = qobject_cast<QLabel*>(GetDlgItem(res::IDC_COUNT))) {
        // The label is narrow: the host and the reason go into its tooltip.
        count->setText(QStringLiteral("无法连接服务主机"));
        count->setToolTip(
            QStringLiteral("无法连接服务主机 %1：%2").arg(host, PrintableServerText(reason)));
    }
}

int CQuimbDlg::DoModal() {
    // OnInitDialog runs before exec, so the window is fully set up before it is shown.
    PrepareToRun();
    return exec();
}

bool CQuimbDlg::PrepareToRun() {
    OnInitDialog();
    return true;
}

bool CQuimbDlg::IsSearching() const {
    return m_searching;
}

void CQuimbDlg::OnStopSearch() {
    // This only requests the cancel; the Search's finished signal then resets the state through
    // OnSearchFinished.
    if (m_searching) m_search->cancel();
}

bool CQuimbDlg::event(QEvent* event) {
    // The window's menu offers the stop only while there is something to stop.
    if (event->type() == QEvent::ContextMenu && m_stopAction != nullptr)
        m_stopAction->setVisible(IsSearching());
    return QDialog::event(event);
}

void CQuimbDlg::OnSearch() {
    RunCommand(this, [this] {
        // One search at a time: the command is ignored while one runs.
        if (m_searching) return;
        const QString keyword = static_cast<QLineEdit*>(GetDlgItem(res::IDC_KEYWORD))->text();
        if (keyword.isEmpty()) return;
        ShowResultsTab();
        m_search.reset();  // it has ended: its finished signal has come
        m_listPage->model().DeleteAllItems();
        auto* searchButton = static_cast<QPushButton*>(GetDlgItem(res::IDC_SEARCH));
        auto* count = static_cast<QLabel*>(GetDlgItem(res::IDC_COUNT));
        searchButton->setEnabled(false);

        const QString engine =
            static_cast<QRadioButton*>(GetDlgItem(res::IDC_MAGNET_ENGINE))->isChecked()
                ? MagnetEngine::kId
                : Ed2kEngine::kId;
        EngineHost& engines = Engines();
        // The servers are passed on each search, so it uses the latest table the startup run
        // supplied.
        engines.find<Ed2kEngine>()->setServers(m_serverTable);
        m_search = std::make_unique<Search>(SearchQuery{keyword}, engines.engines({engine}),
                                            engines.network());
        // Example: search 3 runs and EndSearch raises the id to 4, so rows and outcomes still
        // coming from search 3 are ignored.
        const int id = ++m_searchId;
        Search* search = m_search.get();
        ResultListModel* model = &m_listPage->model();
        connect(search, &Search::rowsInserted, this,
                [this, id, model](int index, const QList<SearchResult>& rows) {
                    if (id == m_searchId) model->InsertRows(index, rows);
                });
        connect(search, &Search::progressChanged, this, [this, id](const SearchProgress& progress) {
            if (id == m_searchId) OnSearchProgress(progress);
        });
        connect(search, &Search::finished, this, [this, id](const SearchOutcome& outcome) {
            if (id == m_searchId) OnSearchFinished(outcome);
        });
        // These are set before start, so progress or finished signals sent from start find them
        // ready.
        m_searching = true;
        m_batches = 0;
        count->setText(search_texts::StartCountText(search->engineIds()));
        // The caption cycles only when the engine list calls for it; otherwise the button keeps
        // its text while disabled.
        if (search_texts::CyclesCaption(search->engineIds())) {
            m_captionStep = 0;
            searchButton->setText(search_texts::kCaptions[0]);
            m_captionTimer->start(search_texts::kCaptionStepMs);
        }
        m_search->start();
    });
}

EngineHost& CQuimbDlg::Engines() {
    // The engines are built once and kept until EndSearch resets them. The factories capture
    // copies of the hosts and limits taken at that time.
    if (m_engines) return *m_engines;
    // The engines as this window's settings make them.
    const QString magnetHost = m_hosts.magnet;
    const MagnetLimits magnetLimits = m_magnetLimits;
    const Ed2kLimits ed2kLimits = m_ed2kLimits;
    const QList<EngineRegistration> registrations = {
        {MagnetEngine::kId,
         {},
         {},
         [=](const EngineConfig& config) {
             return std::make_unique<MagnetEngine>(magnetHost, config.http, magnetLimits);
         }},
        {Ed2kEngine::kId,
         {},
         {},
         [=](const EngineConfig&) { return std::make_unique<Ed2kEngine>(ed2kLimits); }},
    };
    m_engines = std::make_unique<EngineHost>(registrations, m_http);
    return *m_engines;
}

void CQuimbDlg::OnSearchProgress(const SearchProgress& progress) {
    // The label changes only when the batch count moves. OnSearch sets m_batches to 0, so a first
    // report of 0 batches leaves the start text.
    if (progress.batches == m_batches) return;
    m_batches = progress.batches;
    static_cast<QLabel*>(GetDlgItem(res::IDC_COUNT))
        ->setText(search_texts::FoundText(progress.rows, progress.rowsCut));
}

void CQuimbDlg::OnSearchFinished(const SearchOutcome& outcome) {
    m_searching = false;
    if (m_captionTimer->isActive()) {
        m_captionTimer->stop();
        static_cast<QPushButton*>(GetDlgItem(res::IDC_SEARCH))->setText(search_texts::kIdleCaption);
    }
    // The button is disabled in OnSearch and enabled again here whether the search finished,
    // failed or was cancelled.
    GetDlgItem(res::IDC_SEARCH)->setEnabled(true);
    auto* count = static_cast<QLabel*>(GetDlgItem(res::IDC_COUNT));
    QString addition;
    if (outcome.status == SearchOutcome::Status::Cancelled)
        addition = QStringLiteral("（已停止）");
    else
        addition = UnreachableText(outcome);
    // A plain finish leaves the label and tooltip as the last progress update set them.
    if (addition.isEmpty()) return;
    count->setText(count->text() + addition);
    // The label is narrow: the whole text, and the reasons, in its tooltip.
    QString tip = count->text();
    for (const auto& [host, reason] : outcome.failures)
        tip += QStringLiteral("\n%1：%2").arg(host, PrintableServerText(reason));
    count->setToolTip(tip);
}

QString CQuimbDlg::UnreachableText(const SearchOutcome& outcome) const {
    // The eD2k wording applies only when eD2k is the sole engine of the search.
    const bool ed2k = m_search->engineIds() == QStringList{Ed2kEngine::kId};
    if (outcome.status == SearchOutcome::Status::Failed && !outcome.failures.isEmpty()) {
        // Example: an eD2k search with failures from two servers gets the "no eD2k server" text; a
        // single failure names its host.
        if (ed2k && outcome.failures.size() > 1)
            return QStringLiteral("（无法连接任何电驴服务器）");
        return QStringLiteral("（无法连接 %1）").arg(outcome.failures.first().first);
    }
    // No servers to ask, because the service host that lists them was not reached.
    if (outcome.status == SearchOutcome::Status::NoResults && ed2k &&
        m_serverTable.m_serverCount == 0 && !m_serviceFailure.isEmpty())
        return QStringLiteral("（无法连接 %1）").arg(m_serviceFailure);
    return {};
}

void CQuimbDlg::RestoreState() {
    if (m_settings == nullptr) return;
    QSettings& file = m_settings->file();
    const QByteArray geometry = file.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    const QStringList widths =
        file.value(QStringLiteral("window/columnWidths")).toString().split(u',');
    QHeaderView* header = m_listPage->m_list->horizontalHeader();
    // Widths are applied only when exactly four are stored, and each only if it is from 20 to
    // 4000. Example: "120,300,abc,90" resizes three columns, because "abc" reads as 0.
    if (widths.size() == 4) {
        for (int column = 0; column < 4; ++column) {
            const int width = widths[column].toInt();
            if (width >= 20 && width <= 4000) header->resizeSection(column, width);
        }
    }
    if (file.value(QStringLiteral("search/engine")).toString() == Ed2kEngine::kId)
        static_cast<QRadioButton*>(GetDlgItem(res::IDC_ED2K_ENGINE))->setChecked(true);
    const QString userName = file.value(QStringLiteral("baidu/userName")).toString();
    // An empty stored name leaves the box as it is.
    if (!userName.isEmpty())
        static_cast<QLineEdit*>(GetDlgItem(res::IDC_USERNAME))->setText(userName);
}

QString CQuimbDlg::SaveState() {
    // An empty return means nothing to report; done treats any other text as the reason the save
    // failed.
    if (m_settings == nullptr) return {};
    QSettings& file = m_settings->file();
    file.setValue(QStringLiteral("window/geometry"), saveGeometry());
    QStringList widths;
    QHeaderView* header = m_listPage->m_list->horizontalHeader();
    for (int column = 0; column < 4; ++column)
        widths << QString::number(header->sectionSize(column));
    file.setValue(QStringLiteral("window/columnWidths"), widths.join(u','));
    const bool ed2k = static_cast<QRadioButton*>(GetDlgItem(res::IDC_ED2K_ENGINE))->isChecked();
    file.setValue(QStringLiteral("search/engine"), ed2k ? Ed2kEngine::kId : MagnetEngine::kId);
    // The name a login was made with (after it the box shows the account's display name),
    // else the one typed; never the password.
    const QString userName = !m_loginName.isEmpty()
                                 ? m_loginName
                                 : static_cast<QLineEdit*>(GetDlgItem(res::IDC_USERNAME))->text();
    // An empty name does not overwrite a stored one.
    if (!userName.isEmpty()) file.setValue(QStringLiteral("baidu/userName"), userName);
    return m_settings->Save();
}

void CQuimbDlg::OnSettings() {
    if (m_settings == nullptr) return;
    CSettingsDlg dialog(*m_settings, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // On Accept the player settings are applied again and the list page is reinitialised to pick
    // them up.
    m_listPage->SetPlayerSettings(m_settings->player());
    m_listPage->OnInitDialog();
}

void CQuimbDlg::OnLogin() {
    // A login already running makes the command do nothing.
    if (m_job->IsRunning()) return;
    auto* userName = static_cast<QLineEdit*>(GetDlgItem(res::IDC_USERNAME));
    auto* password = static_cast<QLineEdit*>(GetDlgItem(res::IDC_PASSWORD));
    m_baidu.SetCredentials(userName->text(), password->text());
    m_loginName = userName->text();
    SetLoginControlsEnabled(false);
    struct Step {
        int result = -1;
        QString displayName;
    };
    auto step = std::make_shared<Step>();
    m_job->Run(
        [this, step] {
            // The step blocks inside the job and fetches the display name only after a result of
            // 0.
            step->result = m_baidu.Login();
            if (step->result == 0) step->displayName = m_baidu.FetchDisplayName();
        },
        [this, step, userName, password](const QString& error) {
            // Example: result 0 with an error clears the password, keeps the typed name, leaves
            // the boxes disabled and shows the error. Result 403 enables them again and keeps the
            // password for the rerun.
            if (step->result == 0) {
                // Logged in: the boxes stay disabled, the name shown is the account's.
                password->clear();
                if (error.isEmpty()) userName->setText(step->displayName);
            } else {
                SetLoginControlsEnabled(true);
            }
            if (!error.isEmpty()) {
                ShowCommandError(this, error);
                return;
            }
            if (step->result == 0) return;
            if (step->result != 403) {
                ShowMessage(this, QStringLiteral("登陆失败"), QStringLiteral("错误"),
                            QMessageBox::Critical);
                return;
            }
            // A verification answer reruns the command; the service decides how often.
            CVcode dialog(m_baidu, this);
            dialog.DoModal();
            // OnLogin reads the boxes again and resends the same credentials, whatever the dialog
            // returned.
            OnLogin();
        });
}

void CQuimbDlg::SetLoginControlsEnabled(bool enabled) {
    for (int id : {res::IDC_USERNAME, res::IDC_PASSWORD, res::IDC_LOGIN})
        GetDlgItem(id)->setEnabled(enabled);
}

void CQuimbDlg::OnSysCommand(int id) {
    // The low four bits are masked off before the id is compared with the About id.
    if ((id & 0xFFF0) == res::IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CQuimbDlg::OnTabSelChanging(int currentIndex) {
    // currentIndex is the tab being left: leaving tab 0 shows the list, and leaving tab 1 shows
    // the ad page.
    if (currentIndex == 0) {
        m_adPage->hide();
        m_listPage->show();
    } else if (currentIndex == 1) {
        m_adPage->show();
        m_listPage->hide();
    }
}

void CQuimbDlg::OnSize(int cx, int cy) {
    if (m_tab == nullptr) return;
    // Example: with a 1000×560 window the tab is 996×498 pixels, and each page is 992×473.
    m_tab->setGeometry(2, 60, cx - 4, cy - 62);
    const int w = m_tab->width();
    const int h = m_tab->height();
    m_adPage->setGeometry(2, 23, w - 4, h - 25);
    m_listPage->setGeometry(2, 23, w - 4, h - 25);
    m_adPage->m_browser->setGeometry(4, 1, w - 8, h - 21);
    m_listPage->LayOut();
    // Example: in a window 800 pixels wide, a text whose right edge is at pixel 820 is hidden, and
    // it shows again once the window is wider than that edge.
    for (int id : {kStaticContact, kStaticFeedback})
        GetDlgItem(id)->setVisible(GetDlgItem(id)->geometry().right() < cx);
}

bool CQuimbDlg::PreTranslateMessage(int focusId) {
    // true means the Enter was consumed here; false lets it go on to the dialog and its default
    // button.
    switch (focusId) {
        case res::IDC_KEYWORD:
            OnSearch();
            return true;
        case res::IDC_USERNAME:
            GetDlgItem(res::IDC_PASSWORD)->setFocus();
            return true;
        case res::IDC_PASSWORD:
            OnLogin();
            return true;
        default:
            return false;
    }
}

void CQuimbDlg::ShowResultsTab() {
    // The tab is selected and the pages are switched directly, because the page switching is wired
    // to SelChanging.
    m_tab->SetCurSel(1);
    m_adPage->hide();
    m_listPage->show();
}

void CQuimbDlg::EndSearch() {
    ++m_searchId;  // what the search still sends is not for this window any more
    m_search.reset();
    m_engines.reset();  // the network thread ends, its sockets closed
    m_searching = false;
    // The search button's text is not set back here, unlike in OnSearchFinished.
    m_captionTimer->stop();
}

void CQuimbDlg::done(int result) {
    // The settings are saved first, while the list header and the controls still hold their state.
    const QString why = SaveState();
    // Said before the window goes, and once: a second close has nothing new to say.
    if (!why.isEmpty() && !m_saveFailureSaid) {
        m_saveFailureSaid = true;
        ShowMessage(this,
                    QStringLiteral("窗口大小、列宽等设置无法保存到 %1（%2）。\n\n"
                                   "下次启动时不会保留。")
                        .arg(m_settings->path(), why),
                    QStringLiteral("设置"), QMessageBox::Warning);
    }
    m_job->Cancel();
    m_startup.reset();
    EndSearch();
    m_listPage->OnClose();
    QDialog::done(result);
}

bool CQuimbDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A focus widget that is not registered maps to 0, which PreTranslateMessage does not
            // handle, so the key goes on.
            const int focusId = m_controls.key(QApplication::focusWidget(), 0);
            if (PreTranslateMessage(focusId)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CQuimbDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The template's own layout stands until the window's size first changes.
    if (!m_sizedByUser && size() == m_initialSize) return;
    m_sizedByUser = true;
    OnSize(width(), height());
}

void CQuimbDlg::NavigateAdPage(const QString& address) {
    m_adPage->m_browser->Navigate(address);
}

// The first argument is ignored; only the archive address is opened.
void CQuimbDlg::OfferUpdate(const QString&, const QString& archiveUrl) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("有新版本，是否更新？"), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    if (box.exec() != QMessageBox::Yes) return;
    QDesktopServices::openUrl(QUrl(archiveUrl));
    // The sequence's last fetches are still made, as after No; then the window ends.
    m_endDialogOk = true;
    // If the startup run is still going, OnStartupFinished closes the window when it finishes.
    if (m_startupDone) done(QDialog::Accepted);
}
