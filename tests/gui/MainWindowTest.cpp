// The real main window on the offscreen platform, against the simulated network.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <QTabWidget>
#include <chrono>
#include <functional>
#include <utility>

#include "GuiFixture.h"
#include "GuiTestMain.h"
#include "KadNetwork.h"
#include "ModalWatcher.h"
#include "RawHttpServer.h"
#include "SilentHost.h"
#include "TableEngine.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/kad/KadEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"
#include "engine/torznab/TorznabEngine.h"
#include "gui/AdBrowser.h"
#include "gui/AdPage.h"
#include "gui/AdvancedSearchRow.h"
#include "gui/ResultListPage.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/engines/torznab/TorznabCategoryBox.h"

namespace {

// Records the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> m_opened;
public slots:
    void open(const QUrl& url) { m_opened.append(url); }
};

using Row = std::array<QString, 4>;

// Every row the engine finds for keyword on the same network, without a window.
// The rows an engine finds by itself; afterFirstRows, when given, runs once the first rows are in
// (to release a held server, so that the servers answer in a known order).
QList<Row> RowsFromEngine(devnet::DevNet& net, const QString& keyword, bool ed2k,
                          const std::function<void()>& afterFirstRows = {}) {
    ServerTable servers;
    if (ed2k) {
        for (const auto& server : net.m_ed2kServers)
            ParseServerList(QString::fromStdString(server->ListEntry()), servers);
    }
    const QString magnetHost = net.hosts().magnet;
    EngineHost engines({{MagnetEngine::kId,
                         {},
                         {},
                         [magnetHost](const EngineConfig& config) {
                             return std::make_unique<MagnetEngine>(magnetHost, config.http);
                         }},
                        Ed2kEngine::registration()},
                       HttpSettings{});
    static_cast<Ed2kEngine*>(engines.engine(Ed2kEngine::kId))->setServers(servers);
    QList<Row> rows;
    Search search({keyword}, engines.engines({ed2k ? Ed2kEngine::kId : MagnetEngine::kId}),
                  engines.network());
    QEventLoop loop;
    QObject::connect(&search, &Search::finished, &loop, &QEventLoop::quit);
    if (afterFirstRows)
        QObject::connect(&search, &Search::rowsAppended, &loop,
                         [&afterFirstRows, released = false]() mutable {
                             if (!std::exchange(released, true)) afterFirstRows();
                         });
    search.start();
    loop.exec();
    for (const SearchResult& r : search.results())
        rows.append({r.name, ResultSizeText(r), ResultSourcesText(r), r.link});
    return rows;
}

// While it lives, file permissions hold for this thread even when the tests run as root: root's
// power to write past them (CAP_DAC_OVERRIDE) is set aside, and given back at the end.
class PermissionsHold {
public:
    PermissionsHold() { m_holds = ::geteuid() != 0 || SetOverride(false); }
    ~PermissionsHold() {
        if (::geteuid() == 0) SetOverride(true);
    }
    bool holds() const { return m_holds; }

private:
    static bool SetOverride(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        const std::uint32_t bit = 1u << CAP_DAC_OVERRIDE;
        if (on)
            data[0].effective |= data[0].permitted & bit;
        else
            data[0].effective &= ~bit;
        return ::syscall(SYS_capset, &header, data) == 0;
    }
    bool m_holds = false;
};

// The permission bits of a file, as stat gives them.
unsigned ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QList<Row> RowsOf(ResultListPage& page) {
    QList<Row> rows;
    for (int r = 0; r < page.model().rowCount(); ++r)
        rows.append({page.itemText(r, ResultListModel::NameColumn),
                     page.itemText(r, ResultListModel::SizeColumn),
                     page.itemText(r, ResultListModel::SourcesColumn),
                     page.itemText(r, ResultListModel::LinkColumn)});
    return rows;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsShowTheirTexts();
    void enterInTheKeywordBoxSearchesOnlyWithAKeyword();
    void enterInTheUserNameBoxMovesToThePassword();
    void enterInThePasswordBoxOnlyLogsIn();
    void tabsSwitchPages();
    void magnetSearchFillsTheListAndReleasesTheButton();
    void ed2kSearchShowsProgressAndRowsOfEveryServer();
    void layoutFollowsTheWindowSize();
    void updateQuestionOnlyForADifferentVersion_data();
    void updateQuestionOnlyForADifferentVersion();
    void answeringYesOpensTheArchiveAndEndsTheWindow();
    void unreachableServiceHostStillOpensWithTheKeywordFocused();
    void aboutBoxFromF1AndTheContextMenu();
    void closingDuringAnEd2kSearchEndsItsThreads();
    void aRunningSearchCanBeStoppedAndKeepsItsRows();
    void aHangingServiceHostNeitherDelaysNorFreezesTheWindow();
    void aHangingNetdiskLeavesTheWindowLiveDuringALogin();
    void unreachableHostsAreSaidWhereTheCountGoes();
    void sortingWhileAnEd2kSearchInsertsLeavesTheEnginesOrder();
    void settingsLastBetweenRuns();
    void aSettingsFileThatCannotBeWrittenIsSaid_data();
    void aSettingsFileThatCannotBeWrittenIsSaid();
    void theFormerQuimbIniIsCarriedOverOnce();
    void theMagnetTimeLimitComesFromTheSettingsFile();
    void theCaptionCyclesUntilTheSearchEnds();
    void anEngineOfItsOwnRunsThroughTheWindow();
    void aKadSaveThatFailsIsSaidInTheCountTooltip();
    void anExpressionServersCannotReadIsRefusedBesideTheKeywordBox();
    void aNewUserIsToldWhatToSetUp();
    void settingsAndLimitsAreInSightAndTheEngineRowStays();
    void aServerListFetchedFromAnAddressFillsItsField();
};

void MainWindowTest::controlsShowTheirTexts() {
    GuiFixture gui;
    MainWindow& dialog = gui.Open();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quimb种子搜索器"));
    QCOMPARE(gui.m_dialog->searchButton()->text(), QStringLiteral("搜索"));
    QVERIFY(gui.m_dialog->searchButton()->isDefault());
    QCOMPARE(gui.m_dialog->loginButton()->text(), QStringLiteral("登陆"));
    QCOMPARE(gui.m_dialog->engineButton(MagnetEngine::kId)->text(),
             QStringLiteral("磁力引擎（XP下搜索汉字可能会失败)"));
    QCOMPARE(gui.m_dialog->engineButton(Ed2kEngine::kId)->text(),
             QStringLiteral("电驴引擎(资源更全面，但搜索速度较慢)"));
    QVERIFY(gui.m_dialog->engineButton(MagnetEngine::kId)->isChecked());
    QCOMPARE(gui.m_dialog->passwordEdit()->echoMode(), QLineEdit::Password);
    auto* count = dialog.countLabel();
    QCOMPARE(count->text(), QStringLiteral("共搜到：0"));
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(dialog.tabs()->tabBar()->count(), 2);
    QCOMPARE(dialog.tabs()->tabBar()->tabText(0), QStringLiteral("广告"));
    QCOMPARE(dialog.tabs()->tabBar()->tabText(1), QStringLiteral("搜索"));
    QCOMPARE(dialog.tabs()->currentIndex(), 0);
    QVERIFY(dialog.adPage()->isVisible());
    QVERIFY(!dialog.resultPage()->isVisible());
    // The ad page shows the published address.
    QVERIFY(dialog.adPage()->browser()->address().startsWith(QStringLiteral("http://")));
    auto* list = dialog.resultPage()->list();
    const QStringList headings = {QStringLiteral("文件名"), QStringLiteral("文件大小"),
                                  QStringLiteral("可用源数(仅针对电驴搜索结果)"),
                                  QStringLiteral("链接地址")};
    const int widths[] = {400, 100, 100, 400};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), headings[c]);
        QCOMPARE(list->columnWidth(c), widths[c]);
    }
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

void MainWindowTest::enterInTheKeywordBoxSearchesOnlyWithAKeyword() {
    GuiFixture gui;
    gui.m_net.m_magnet.SetTotalHits(25);
    gui.m_net.m_magnet.SetDelayMs(300);
    MainWindow& dialog = gui.Open();
    QLineEdit* keyword = gui.m_dialog->keywordEdit();
    keyword->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), keyword);

    QTest::keyClick(keyword, Qt::Key_Return);
    // A search starts, or not, within the command.
    QVERIFY(!dialog.isSearching());
    QCOMPARE(dialog.tabs()->currentIndex(), 0);
    QVERIFY(gui.m_net.m_magnet.requests().empty());

    keyword->setText(QStringLiteral("abc"));
    QTest::keyClick(keyword, Qt::Key_Return);
    // The result page is in front before the first page has arrived.
    QCOMPARE(dialog.tabs()->currentIndex(), 1);
    QVERIFY(dialog.resultPage()->isVisible());
    QVERIFY(!dialog.adPage()->isVisible());
    QCOMPARE(dialog.resultPage()->model().rowCount(), 0);
    QVERIFY(dialog.isSearching());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
    QCOMPARE(dialog.resultPage()->model().rowCount(), 25);
}

void MainWindowTest::enterInTheUserNameBoxMovesToThePassword() {
    GuiFixture gui;
    gui.Open();
    QLineEdit* userName = gui.m_dialog->userNameEdit();
    userName->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), userName);
    QTest::keyClick(userName, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), gui.m_dialog->passwordEdit());
}

// The login disables the password box, and the focus leaves it before the key reaches the
// window: the key still belongs to the login, not to the default button 搜索.
void MainWindowTest::enterInThePasswordBoxOnlyLogsIn() {
    GuiFixture gui;
    gui.m_net.m_magnet.SetTotalHits(33);
    MainWindow& dialog = gui.Open();
    dialog.keywordEdit()->setText(QStringLiteral("abc"));
    dialog.userNameEdit()->setText(QString::fromLatin1(devnet::PassportHost::kUserName));
    QLineEdit* password = dialog.passwordEdit();
    password->setText(QStringLiteral("wrong"));
    password->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), password);
    ModalWatcher watcher;
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(!dialog.loginButton()->isEnabled());  // the login runs
    QVERIFY(!dialog.isSearching());
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].text, QStringLiteral("登陆失败"));
    QVERIFY(password->isEnabled());
    QVERIFY(!dialog.isSearching());
    QCOMPARE(dialog.tabs()->currentIndex(), 0);
    QCOMPARE(dialog.resultPage()->model().rowCount(), 0);
    QVERIFY(gui.m_net.m_magnet.requests().empty());

    // Enter on an engine's button still presses 搜索: the login took only its own key.
    QRadioButton* engine = dialog.engineButton(MagnetEngine::kId);
    dialog.activateWindow();  // the failure box had it
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    engine->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), engine);
    QTest::keyClick(engine, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!gui.m_net.m_magnet.requests().empty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
    QCOMPARE(dialog.resultPage()->model().rowCount(), 33);
}

void MainWindowTest::tabsSwitchPages() {
    GuiFixture gui;
    MainWindow& dialog = gui.Open();
    QTabBar* bar = dialog.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(dialog.tabs()->currentIndex(), 1);
    QVERIFY(dialog.resultPage()->isVisible());
    QVERIFY(!dialog.adPage()->isVisible());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QVERIFY(dialog.adPage()->isVisible());
    QVERIFY(!dialog.resultPage()->isVisible());
    // A search selects the result tab by program; a click on "广告" still brings the ad back.
    dialog.showResultsTab();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QVERIFY(dialog.adPage()->isVisible());
    QVERIFY(!dialog.resultPage()->isVisible());
}

void MainWindowTest::magnetSearchFillsTheListAndReleasesTheButton() {
    GuiFixture gui;
    gui.m_net.m_magnet.SetTotalHits(45);
    gui.m_net.m_magnet.SetDelayMs(200);
    MainWindow& dialog = gui.Open();
    gui.m_dialog->keywordEdit()->setText(QStringLiteral("星际穿越"));
    QTest::mouseClick(gui.m_dialog->searchButton(), Qt::LeftButton);
    QTRY_VERIFY(!gui.m_dialog->searchButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(gui.m_dialog->searchButton()->isEnabled(), 20000);
    QVERIFY(!dialog.isSearching());

    const auto expected = RowsFromEngine(gui.m_net, QStringLiteral("星际穿越"), false);
    QCOMPARE(expected.size(), 45);
    QCOMPARE(RowsOf(*dialog.resultPage()), expected);
    auto* count = dialog.countLabel();
    QCOMPARE(count->text(), QStringLiteral("共搜到：45"));
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

void MainWindowTest::ed2kSearchShowsProgressAndRowsOfEveryServer() {
    GuiFixture gui;
    devnet::Ed2kServerConfig slow;
    slow.heldAnswer = true;  // until the caption has stepped
    slow.seed = 7;
    auto& slowServer = gui.m_net.AddEd2kServer(slow);
    devnet::Ed2kServerConfig packed;
    packed.packed = true;
    packed.segments = 3;
    packed.seed = 8;
    gui.m_net.AddEd2kServer(packed);
    devnet::Ed2kServerConfig refusing;
    refusing.mode = devnet::Ed2kMode::Refuse;
    gui.m_net.AddEd2kServer(refusing);
    MainWindow& dialog = gui.Open();
    QCOMPARE(dialog.serverCount(), 3);
    dialog.setCaptionStep(std::chrono::milliseconds(10));

    gui.m_dialog->engineButton(Ed2kEngine::kId)->setChecked(true);
    QVERIFY(!gui.m_dialog->engineButton(MagnetEngine::kId)->isChecked());
    gui.m_dialog->keywordEdit()->setText(QStringLiteral("movie"));
    dialog.startSearch();
    QPushButton* search = gui.m_dialog->searchButton();
    QTRY_COMPARE(search->text(), QStringLiteral("正在搜索.."));
    QVERIFY(!search->isEnabled());
    // The packed server's rows first, then the held one's: rows of the same file merge in the
    // order their servers answered.
    QTRY_VERIFY(dialog.resultPage()->model().rowCount() > 0);
    slowServer.ReleaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), 20000);
    QCOMPARE(search->text(), QStringLiteral("搜索"));

    slowServer.HoldAnswers();
    auto expected = RowsFromEngine(gui.m_net, QStringLiteral("movie"), true,
                                   [&slowServer] { slowServer.ReleaseAnswers(); });
    auto shown = RowsOf(*dialog.resultPage());
    QVERIFY(!shown.isEmpty());
    // Sessions finish in any order; the set of rows is what counts.
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, expected);
    auto* count = dialog.countLabel();
    QCOMPARE(count->text(), QStringLiteral("共搜到：%1").arg(shown.size()));
}

void MainWindowTest::layoutFollowsTheWindowSize() {
    GuiFixture gui;
    MainWindow& dialog = gui.Open();
    // The opening size fits a 1024x600 screen with the frame, wider only for the engines' row
    // where the screen has room. The tabs take the width but 2 pixels each side and the height
    // under the controls but 2 pixels at the bottom; each page is filled by its browser or its
    // list.
    const int oneRow =
        std::min(dialog.sizeHint().width(), dialog.screen()->availableGeometry().width());
    QCOMPARE(dialog.size(), QSize(std::max(1000, oneRow), 560).expandedTo(dialog.minimumSize()));
    const auto tabsFill = [&dialog] {
        const QRect tabs = dialog.tabs()->geometry();
        QCOMPARE(tabs.left(), 2);
        QCOMPARE(tabs.width(), dialog.width() - 4);
        QCOMPARE(tabs.bottom(), dialog.height() - 3);
        for (const QWidget* control : {static_cast<QWidget*>(dialog.keywordEdit()),
                                       static_cast<QWidget*>(dialog.countLabel()),
                                       static_cast<QWidget*>(dialog.engineButton(Ed2kEngine::kId)),
                                       static_cast<QWidget*>(dialog.passwordEdit())})
            QVERIFY(control->geometry().bottom() < tabs.top());
        // The page in front is filled by its browser or its list.
        const QWidget* page = dialog.tabs()->currentWidget();
        const QWidget* content = page == dialog.adPage()
                                     ? static_cast<const QWidget*>(dialog.adPage()->browser())
                                     : dialog.resultPage()->list();
        QTRY_COMPARE(content->geometry(), page->rect());
    };
    tabsFill();
    const QRect keyword = dialog.keywordEdit()->geometry();

    // Larger: the tabs follow the window, the controls stay where they are, the list's last
    // column takes the spare width, and the texts at the right are whole.
    dialog.resize(1280, 900);
    QTRY_COMPARE(dialog.size(), QSize(1280, 900));
    tabsFill();
    // It widens only where the opening width had the engines wrap (a small screen).
    QCOMPARE(dialog.keywordEdit()->geometry().topLeft(), keyword.topLeft());
    QVERIFY(dialog.keywordEdit()->width() >= keyword.width());
    if (dialog.width() >= dialog.sizeHint().width() &&
        keyword.width() < dialog.keywordEdit()->width())
        QVERIFY(oneRow < dialog.sizeHint().width());
    dialog.showResultsTab();
    tabsFill();
    QCOMPARE(dialog.resultPage()->size(), dialog.adPage()->size());
    const QHeaderView* header = dialog.resultPage()->list()->horizontalHeader();
    QTRY_COMPARE(header->length(), dialog.resultPage()->list()->viewport()->width());
    for (QWidget* control :
         {static_cast<QWidget*>(dialog.searchButton()), static_cast<QWidget*>(dialog.loginButton()),
          static_cast<QWidget*>(dialog.passwordEdit())})
        QVERIFY(control->geometry().right() < dialog.width());
    for (const QLabel* note : dialog.findChildren<QLabel*>()) {
        if (!note->text().startsWith(QStringLiteral("联系作者：")) &&
            note->text() != QStringLiteral("若有意见或建议，请联系我"))
            continue;
        QVERIFY2(note->width() >= note->sizeHint().width(), qPrintable(note->text()));
    }

    // At the smallest size every control shown is whole.
    dialog.resize(dialog.minimumSize());
    QTRY_COMPARE(dialog.size(), dialog.minimumSize());
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        if (control->parentWidget() != &dialog || control->isHidden()) continue;
        QVERIFY2(QRect(QPoint(0, 0), dialog.size()).contains(control->geometry()),
                 qPrintable(control->objectName() + control->metaObject()->className()));
    }
}

void MainWindowTest::updateQuestionOnlyForADifferentVersion_data() {
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("asked");
    QTest::newRow("same") << "2.0.0.5" << false;
    QTest::newRow("higher") << "2.0.0.6" << true;
    QTest::newRow("lower") << "1.9.9.9" << true;
    QTest::newRow("line break after") << "2.0.0.5\n" << true;
}

void MainWindowTest::updateQuestionOnlyForADifferentVersion() {
    QFETCH(QString, published);
    QFETCH(bool, asked);
    GuiFixture gui;
    gui.m_net.m_service.SetVersion(published.toStdString());
    devnet::Ed2kServerConfig config;
    gui.m_net.AddEd2kServer(config);
    MainWindow& dialog = gui.Create();
    ModalWatcher watcher(QMessageBox::No);
    dialog.start();
    QTRY_VERIFY(dialog.startupDone());
    QCOMPARE(watcher.m_seen.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(watcher.m_seen[0].title, QStringLiteral("提示"));
        QCOMPARE(watcher.m_seen[0].text, QStringLiteral("有新版本，是否更新？"));
        QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Information);
        QCOMPARE(watcher.m_seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    }
    // No keeps the window, with the statistics hit made and the server table filled.
    QVERIFY(!dialog.endedDuringStartup());
    QCOMPARE(gui.m_net.m_stats.requests().size(), std::size_t{1});
    QCOMPARE(dialog.serverCount(), 1);
}

void MainWindowTest::answeringYesOpensTheArchiveAndEndsTheWindow() {
    GuiFixture gui;
    gui.m_net.m_service.SetVersion("3.0.0.0");
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    MainWindow& dialog = gui.Create();
    ModalWatcher watcher(QMessageBox::Yes);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));  // the window ends itself
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(watcher.m_seen.size(), 1);
    QVERIFY(dialog.endedDuringStartup());
    QCOMPARE(recorder.m_opened,
             QList<QUrl>{QUrl(QStringLiteral("http://%1/Quimb.7z")
                                  .arg(QString::fromStdString(gui.m_net.m_service.hostPort())))});
    QCOMPARE(gui.m_net.m_stats.requests().size(), std::size_t{1});
    const auto service = gui.m_net.m_service.requests();
    QVERIFY(std::find(service.begin(), service.end(), "/emulesvr.txt") != service.end());
}

void MainWindowTest::unreachableServiceHostStillOpensWithTheKeywordFocused() {
    ServiceHosts hosts = ServiceHosts::defaults();
    hosts.service = QStringLiteral("127.0.0.1:1");
    hosts.stats = QStringLiteral("127.0.0.1:1");
    MainWindow dialog(hosts);
    ModalWatcher watcher;
    dialog.start();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(dialog.startupDone());
    QCOMPARE(QApplication::focusWidget(), dialog.keywordEdit());
    QCOMPARE(dialog.serverCount(), 0);
    QCOMPARE(dialog.adPage()->browser()->address(), QString());
    QVERIFY(watcher.m_seen.isEmpty());
    // Why an eD2k search will find no servers, where the count goes; the details on hover.
    const auto* count = dialog.countLabel();
    QCOMPARE(count->text(), QStringLiteral("无法连接服务主机"));
    QVERIFY(count->toolTip().startsWith(QStringLiteral("无法连接服务主机 127.0.0.1:1：")));
}

void MainWindowTest::aboutBoxFromF1AndTheContextMenu() {
    GuiFixture gui;
    MainWindow& dialog = gui.Open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const auto actions = dialog.actions();
    QVERIFY(!actions.isEmpty());
    QCOMPARE(actions.last()->text(), QStringLiteral("关于 Quimb(&A)..."));
    QCOMPARE(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
    ModalWatcher watcher;
    QTest::keyClick(&dialog, Qt::Key_F1);
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("关于 Quimb"));
    actions.last()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 2);
}

void MainWindowTest::closingDuringAnEd2kSearchEndsItsThreads() {
    GuiFixture gui;
    gui.AddSilentEd2kServers(4);
    devnet::Ed2kServerConfig late, floodLogin, floodAnswer;
    late.answerDelayMs = 30000;
    gui.m_net.AddEd2kServer(late);
    // Servers that keep the connection busy with a flood of small messages hold nothing up.
    floodLogin.mode = devnet::Ed2kMode::FloodAfterLogin;
    floodAnswer.mode = devnet::Ed2kMode::FloodInsteadOfAnswer;
    gui.m_net.AddEd2kServer(floodLogin);
    gui.m_net.AddEd2kServer(floodAnswer);
    MainWindow& dialog = gui.Open({5000, 60000, 60000});
    gui.m_dialog->engineButton(Ed2kEngine::kId)->setChecked(true);
    gui.m_dialog->keywordEdit()->setText(QStringLiteral("movie"));
    dialog.startSearch();
    QTRY_COMPARE(gui.m_dialog->searchButton()->text(), QStringLiteral("正在搜索.."));
    QVERIFY(dialog.isSearching());
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isSearching());
    gui.m_dialog.reset();
}

// The list's menu offers 停止搜索 only while a search runs; stopping ends the search at once,
// keeps the rows shown and says so; Escape in the list does the same.
void MainWindowTest::aRunningSearchCanBeStoppedAndKeepsItsRows() {
    GuiFixture gui;
    gui.AddSilentEd2kServers(3);
    devnet::Ed2kServerConfig answering, floodLogin, floodAnswer;
    answering.hits = 4;
    devnet::Ed2kServer& server = gui.m_net.AddEd2kServer(answering);
    floodLogin.mode = devnet::Ed2kMode::FloodAfterLogin;
    floodAnswer.mode = devnet::Ed2kMode::FloodInsteadOfAnswer;
    gui.m_net.AddEd2kServer(floodLogin);
    gui.m_net.AddEd2kServer(floodAnswer);
    MainWindow& dialog = gui.Open({5000, 60000, 60000});
    ResultListPage& page = *dialog.resultPage();
    auto stopEntry = [&page, &dialog] {
        const auto menu = page.createListMenu();
        for (QAction* action : menu->actions())
            if (action == dialog.stopAction()) return action->text();
        return QString();
    };
    QCOMPARE(stopEntry(), QString());  // nothing runs: the menu is as always

    gui.m_dialog->engineButton(Ed2kEngine::kId)->setChecked(true);
    gui.m_dialog->keywordEdit()->setText(QStringLiteral("movie"));
    for (const bool byEscape : {false, true}) {
        const std::size_t searches = server.keywords().size();
        dialog.startSearch();
        // The list is emptied before the servers are asked: once this one is, its rows count.
        QTRY_COMPARE(server.keywords().size(), searches + 1);
        QTRY_COMPARE(page.model().rowCount(), 4);
        QVERIFY(dialog.isSearching());
        QCOMPARE(stopEntry(), QStringLiteral("停止搜索"));
        QElapsedTimer stopping;
        stopping.start();
        if (byEscape) {
            // Escape in the list: the list has the keyboard.
            page.list()->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), page.list());
            QTest::keyClick(page.list(), Qt::Key_Escape);
        } else
            dialog.stopAction()->trigger();
        // Polled finely (QTRY's 50 ms steps would blur the time logged).
        QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.isSearching(); }, 5000));
        qInfo("search stopped %s after %lld ms", byEscape ? "by Escape" : "from the menu",
              static_cast<long long>(stopping.elapsed()));
        QCOMPARE(page.model().rowCount(), 4);
        QCOMPARE(gui.m_dialog->searchButton()->text(), QStringLiteral("搜索"));
        QVERIFY(gui.m_dialog->searchButton()->isEnabled());
        const auto* count = dialog.countLabel();
        QTRY_COMPARE(count->text(), QStringLiteral("共搜到：4（已停止）"));
    }
}

// A search that could ask no one says so after its count; one with hits says nothing new.
void MainWindowTest::unreachableHostsAreSaidWhereTheCountGoes() {
    const auto countOf = [](MainWindow& dialog) { return dialog.countLabel(); };
    {
        // The magnet site down.
        GuiFixture gui;
        MainWindow& dialog = gui.OpenWithHosts(
            [](ServiceHosts& hosts) { hosts.magnet = QStringLiteral("127.0.0.1:1"); });
        dialog.keywordEdit()->setText(QStringLiteral("a"));
        dialog.startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
        QCOMPARE(countOf(dialog)->text(), QStringLiteral("共搜到条目：0（无法连接 127.0.0.1:1）"));
        QVERIFY(countOf(dialog)->toolTip().contains(QStringLiteral("127.0.0.1:1：")));
    }
    {
        // Every eD2k server refusing.
        GuiFixture gui;
        for (int i = 0; i < 2; ++i) {
            devnet::Ed2kServerConfig refusing;
            refusing.mode = devnet::Ed2kMode::Refuse;
            gui.m_net.AddEd2kServer(refusing);
        }
        MainWindow& dialog = gui.Open();
        gui.m_dialog->engineButton(Ed2kEngine::kId)->setChecked(true);
        gui.m_dialog->keywordEdit()->setText(QStringLiteral("movie"));
        dialog.startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
        QCOMPARE(countOf(dialog)->text(), QStringLiteral("共收到：0（无法连接任何电驴服务器）"));
    }
    {
        // No server list, as the service host was down: the eD2k search says which host.
        GuiFixture gui;
        MainWindow& dialog = gui.OpenWithHosts([](ServiceHosts& hosts) {
            hosts.service = QStringLiteral("127.0.0.1:1");
            hosts.stats = QStringLiteral("127.0.0.1:1");
        });
        dialog.engineButton(Ed2kEngine::kId)->setChecked(true);
        dialog.keywordEdit()->setText(QStringLiteral("a"));
        dialog.startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
        QVERIFY2(countOf(dialog)->text().endsWith(QStringLiteral("（无法连接 127.0.0.1:1）")),
                 qPrintable(countOf(dialog)->text()));
    }
}

// Sorted while the servers' answers keep coming, the rows go to their sorted place; the third
// click shows the engines' own order, which sorting never changed.
void MainWindowTest::sortingWhileAnEd2kSearchInsertsLeavesTheEnginesOrder() {
    GuiFixture gui;
    // The first server answers at once; each other one when the test lets it.
    std::vector<devnet::Ed2kServer*> held;
    for (int i = 0; i < 4; ++i) {
        devnet::Ed2kServerConfig server;
        server.hits = 8;
        server.seed = 20 + i;
        server.heldAnswer = i > 0;
        devnet::Ed2kServer& added = gui.m_net.AddEd2kServer(server);
        if (i > 0) held.push_back(&added);
    }
    MainWindow& dialog = gui.Open();
    ResultListPage& page = *dialog.resultPage();
    QHeaderView* header = page.list()->horizontalHeader();
    const auto click = [header](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const auto shownSources = [&page] {
        QList<int> sources;
        const QAbstractItemModel* shown = page.list()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            sources << shown->index(row, ResultListModel::SourcesColumn).data().toInt();
        return sources;
    };
    gui.m_dialog->engineButton(Ed2kEngine::kId)->setChecked(true);
    gui.m_dialog->keywordEdit()->setText(QStringLiteral("movie"));
    dialog.startSearch();
    QTRY_VERIFY(page.model().rowCount() > 0);
    click(2);
    const int sortedAt = page.model().rowCount();
    held[0]->ReleaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(page.model().rowCount() > sortedAt, 10000);
    QVERIFY(dialog.isSearching());
    QList<int> sources = shownSources();
    QVERIFY(std::is_sorted(sources.begin(), sources.end()));
    click(2);
    const int reversedAt = page.model().rowCount();
    held[1]->ReleaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(page.model().rowCount() > reversedAt, 10000);
    sources = shownSources();
    QVERIFY(std::is_sorted(sources.rbegin(), sources.rend()));
    click(2);
    QVERIFY(dialog.isSearching());
    held[2]->ReleaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);

    QList<Row> shown;
    const QAbstractItemModel* view = page.list()->model();
    for (int row = 0; row < view->rowCount(); ++row)
        shown.append({view->index(row, ResultListModel::NameColumn).data().toString(),
                      view->index(row, ResultListModel::SizeColumn).data().toString(),
                      view->index(row, ResultListModel::SourcesColumn).data().toString(),
                      view->index(row, ResultListModel::LinkColumn).data().toString()});
    QCOMPARE(shown, RowsOf(page));
    QVERIFY(shown.size() > 16);  // the servers share some files
}

// The window's size, column widths, engine and user name come back in the next run, never the
// password; hosts and player are the file's unless the environment says otherwise.
void MainWindowTest::settingsLastBetweenRuns() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    const auto open = [](GuiFixture& gui, StoredSettings& settings) -> MainWindow& {
        gui.Create().useSettings(&settings);
        return gui.Run();
    };
    {
        StoredSettings settings(path);
        GuiFixture gui;
        MainWindow& dialog = open(gui, settings);
        gui.m_dialog->engineButton(Ed2kEngine::kId)->setChecked(true);
        gui.m_dialog->userNameEdit()->setText(QStringLiteral("alice"));
        gui.m_dialog->passwordEdit()->setText(QStringLiteral("s3cret"));
        dialog.resize(1200, 560);
        QTRY_COMPARE(dialog.size(), QSize(1200, 560));
        dialog.resultPage()->list()->horizontalHeader()->resizeSection(0, 333);
        dialog.done(QDialog::Rejected);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("alice"));
    QVERIFY(!written.contains("s3cret"));
    {
        StoredSettings settings(path);
        GuiFixture gui;
        MainWindow& dialog = open(gui, settings);
        QTRY_COMPARE(dialog.size(), QSize(1200, 560));
        QVERIFY(gui.m_dialog->engineButton(Ed2kEngine::kId)->isChecked());
        QCOMPARE(gui.m_dialog->userNameEdit()->text(), QStringLiteral("alice"));
        QCOMPARE(gui.m_dialog->passwordEdit()->text(), QString());
        QCOMPARE(dialog.resultPage()->list()->horizontalHeader()->sectionSize(0), 333);
    }

    StoredSettings settings(path);
    {
        SettingsDialog edit(settings);
        edit.field(QStringLiteral("hosts/magnet"))->setText(QStringLiteral("magnet.example:8080"));
        edit.field(QStringLiteral("player/ed2kCommand"))->setText(QStringLiteral("vlc {link}"));
        edit.accept();
    }
    StoredSettings reread(path);
    QCOMPARE(reread.hosts().magnet, QStringLiteral("magnet.example:8080"));
    QCOMPARE(reread.hosts().netdisk, ServiceHosts::defaults().netdisk);
    QCOMPARE(reread.player().ed2kTemplate, QStringLiteral("vlc {link}"));
    qputenv("QUIMB_MAGNET_HOST", "127.0.0.9:9");
    QCOMPARE(reread.hosts().magnet, QStringLiteral("127.0.0.9:9"));
    {
        SettingsDialog edit(reread);
        QVERIFY(!edit.field(QStringLiteral("hosts/magnet"))->isEnabled());
        edit.accept();  // the environment's value is not written to the file
    }
    qunsetenv("QUIMB_MAGNET_HOST");
    QCOMPARE(StoredSettings(path).hosts().magnet, QStringLiteral("magnet.example:8080"));
}

// A settings file that cannot be written (read-only, in a read-only folder, a folder in its
// place): the settings dialog and the window's close each say so, naming the file, once; the
// values still hold for the run, and once the file can be written again it is.
void MainWindowTest::aSettingsFileThatCannotBeWrittenIsSaid_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << "file" << QStringLiteral("文件是只读的");
    QTest::newRow("read-only folder") << "folder" << QStringLiteral("所在的文件夹是只读的");
    QTest::newRow("a folder in its place") << "directory" << QStringLiteral("这个位置是一个文件夹");
}

void MainWindowTest::aSettingsFileThatCannotBeWrittenIsSaid() {
    QFETCH(QString, place);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Quimb"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Quimb.conf");
    if (place == u"directory") {
        QVERIFY(QDir().mkpath(path));
    } else {
        StoredSettings before(path);
        before.file().setValue(QStringLiteral("baidu/userName"), QStringLiteral("alice"));
        QCOMPARE(before.save(), QString());
    }
    const QString locked = place == u"folder" ? folder : path;
    if (place != u"directory")
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    {
        PermissionsHold hold;
        if (!hold.holds()) QSKIP("running as root without the power to set CAP_DAC_OVERRIDE aside");
        StoredSettings settings(path);
        ModalWatcher watcher;
        const QString command = QStringLiteral("vlc --meta-title={name} {link}");
        {
            SettingsDialog edit(settings);
            edit.field(QStringLiteral("player/ed2kCommand"))->setText(command);
            edit.accept();
            QCOMPARE(edit.result(), int(QDialog::Accepted));
        }
        QCOMPARE(watcher.m_seen.size(), 1);
        QCOMPARE(watcher.m_seen[0].title, QStringLiteral("设置"));
        QVERIFY2(watcher.m_seen[0].text.contains(path + QStringLiteral("（") + reason + u'）'),
                 qPrintable(watcher.m_seen[0].text));
        QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Warning);
        QCOMPARE(settings.player().ed2kTemplate, command);

        {
            GuiFixture gui;
            gui.Create().useSettings(&settings);
            MainWindow& dialog = gui.Run();
            QCOMPARE(dialog.resultPage()->shown().rowCount(), 0);  // the window works on
            dialog.done(QDialog::Rejected);
            QCOMPARE(watcher.m_seen.size(), 2);
            QVERIFY2(watcher.m_seen[1].text.contains(path), qPrintable(watcher.m_seen[1].text));
            QVERIFY(watcher.m_seen[1].text.contains(reason));
            dialog.done(QDialog::Rejected);
            QCOMPARE(watcher.m_seen.size(), 2);
        }

        // Writable again: the next save writes, and nothing of the run was lost.
        if (place == u"directory")
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::setPermissions(locked,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(settings.save(), QString());
        QCOMPARE(watcher.m_seen.size(), 2);
    }
    const StoredSettings reread(path);
    QCOMPARE(reread.player().ed2kTemplate, QStringLiteral("vlc --meta-title={name} {link}"));
    QCOMPARE(ModeOf(path), 0600u);
}

// The file is Quimb.conf in $XDG_CONFIG_HOME/Quimb; a Quimb.ini there from before is read into
// it once, and left as it is. Every write leaves the file readable by its owner only.
void MainWindowTest::theFormerQuimbIniIsCarriedOverOnce() {
    QTemporaryDir dir;
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const QString path = StoredSettings::defaultPath();
    if (xdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", xdg);
    QCOMPARE(path, dir.path() + QStringLiteral("/Quimb/Quimb.conf"));

    const QString ini = dir.filePath(QStringLiteral("Quimb/Quimb.ini"));
    const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03", 6);
    {
        QSettings old(ini, QSettings::IniFormat);
        old.setValue(QStringLiteral("hosts/magnet"), QStringLiteral("magnet.example:8080"));
        old.setValue(QStringLiteral("window/geometry"), geometry);
        old.setValue(QStringLiteral("baidu/userName"), QStringLiteral("alice"));
    }
    const QByteArray iniBytes = [&ini] {
        QFile file(ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!iniBytes.isEmpty());
    {
        StoredSettings settings(path);
        QCOMPARE(settings.hosts().magnet, QStringLiteral("magnet.example:8080"));
        QCOMPARE(settings.file().value(QStringLiteral("window/geometry")).toByteArray(), geometry);
    }
    QCOMPARE(ModeOf(path), 0600u);
    const QSettings conf(path, QSettings::NativeFormat);
    QCOMPARE(conf.value(QStringLiteral("baidu/userName")).toString(), QStringLiteral("alice"));
    QFile left(ini);
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), iniBytes);

    // Read once: what Quimb.ini says later is not taken.
    {
        QSettings old(ini, QSettings::IniFormat);
        old.setValue(QStringLiteral("hosts/magnet"), QStringLiteral("other.example"));
    }
    QCOMPARE(StoredSettings(path).hosts().magnet, QStringLiteral("magnet.example:8080"));

    // Made readable by others in between: the next write takes that back.
    QVERIFY(QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    StoredSettings settings(path);
    settings.file().setValue(QStringLiteral("search/engine"), QStringLiteral("ed2k"));
    QCOMPARE(settings.save(), QString());
    QCOMPARE(ModeOf(path), 0600u);
}

// While an eD2k search runs, the Search button's caption steps through 正在搜索./../... (every
// half second unless the window is told otherwise), and comes back as 搜索 when the last session
// ends; a magnet search leaves it.
void MainWindowTest::theCaptionCyclesUntilTheSearchEnds() {
    GuiFixture gui;
    devnet::Ed2kServerConfig slow;
    slow.heldAnswer = true;  // until the caption has gone round
    slow.hits = 2;
    devnet::Ed2kServer& server = gui.m_net.AddEd2kServer(slow);
    MainWindow& dialog = gui.Open();
    dialog.setCaptionStep(std::chrono::milliseconds(5));
    QPushButton* search = dialog.searchButton();
    // Each caption shown, in order: a pass of the event loop steps the caption at most once.
    QStringList captions;
    const auto recordUntil = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                if (captions.isEmpty() || captions.back() != search->text())
                    captions << search->text();
                return done();
            },
            20000);
    };
    dialog.engineButton(Ed2kEngine::kId)->setChecked(true);
    dialog.keywordEdit()->setText(QStringLiteral("movie"));
    dialog.startSearch();
    QVERIFY(recordUntil([&] { return captions.size() >= 4; }));
    server.ReleaseAnswers();
    QVERIFY(recordUntil([&] { return !dialog.isSearching(); }));
    QCOMPARE(captions.first(4),
             QStringList({QStringLiteral("正在搜索."), QStringLiteral("正在搜索.."),
                          QStringLiteral("正在搜索..."), QStringLiteral("正在搜索.")}));
    QCOMPARE(captions.back(), QStringLiteral("搜索"));
    QCOMPARE(dialog.resultPage()->model().rowCount(), 2);

    captions.clear();
    dialog.engineButton(MagnetEngine::kId)->setChecked(true);
    dialog.startSearch();
    QVERIFY(recordUntil([&] { return !dialog.isSearching(); }));
    QCOMPARE(captions, QStringList{QStringLiteral("搜索")});
}

// An engine registered beside the real ones (the tests' table) runs through the window with no
// other change: its button joins the engine choice, its rows fill the list, the count follows.
void MainWindowTest::anEngineOfItsOwnRunsThroughTheWindow() {
    GuiFixture gui;
    MainWindow& dialog = gui.Create();
    dialog.addEngine(TableEngine::registration());
    gui.Run();
    QRadioButton* table = dialog.engineButton(TableEngine::kId);
    QVERIFY(table != nullptr);
    QCOMPARE(table->text(), QStringLiteral("表格引擎"));
    QVERIFY(table->isVisible());
    table->setChecked(true);
    dialog.keywordEdit()->setText(QStringLiteral("alpha"));
    QTest::keyClick(dialog.keywordEdit(), Qt::Key_Return);
    QTRY_VERIFY(!dialog.isSearching());
    const QList<Row> shown = RowsOf(*dialog.resultPage());
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0][0], QStringLiteral("alpha one.mkv"));
    QCOMPARE(shown[0][1], QStringLiteral("0.98K"));
    QCOMPARE(shown[1][3], QStringLiteral("table://2"));
    QCOMPARE(dialog.countLabel()->text(), QStringLiteral("共搜到：2"));
}

// The Kad contacts cannot be saved (the data folder is a file): the count's tooltip says so.
void MainWindowTest::aKadSaveThatFailsIsSaidInTheCountTooltip() {
    QTemporaryDir dir;
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    devnet::KadNetwork kad(config);
    QVERIFY(kad.Start());
    const QString nodes = dir.filePath(QStringLiteral("nodes.dat"));
    QVERIFY(kad.WriteNodesDat(nodes.toStdString(), 20));
    QFile blocker(dir.filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const KadEngineConfig kadConfig{nodes, blocker.fileName() + QStringLiteral("/nodes.dat")};
    GuiFixture gui;
    MainWindow& dialog = gui.Create();
    dialog.addEngine(
        {QStringLiteral("kad-test"),
         QStringLiteral("Kad 测试"),
         {},
         [kadConfig](const EngineConfig&) { return std::make_unique<KadEngine>(kadConfig); }});
    gui.Run();
    dialog.engineButton(QStringLiteral("kad-test"))->setChecked(true);
    dialog.keywordEdit()->setText(QStringLiteral("ubuntu"));
    dialog.startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 30000);
    QCOMPARE(dialog.resultPage()->model().rowCount(), static_cast<int>(kad.Pool("ubuntu").size()));
    const QString tip = dialog.countLabel()->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("Kad: the contacts that answered were not saved: cannot "
                                         "write %1/nodes.dat")
                              .arg(blocker.fileName())),
             qPrintable(tip));
}

// 设置 is a button in the window; 高级 stays pressed while its row shows; choosing the indexers
// shows their category box in a place kept for it, so no engine moves and the window keeps its
// width; at its narrowest every engine's label is whole.
void MainWindowTest::settingsAndLimitsAreInSightAndTheEngineRowStays() {
    qputenv(TorznabEngine::kEndpointsVariable, "http://127.0.0.1:9/api|k");
    QTemporaryDir dir;
    StoredSettings settings(dir.filePath(QStringLiteral("Quimb.conf")));
    GuiFixture gui;
    gui.Create().useSettings(&settings);
    MainWindow& dialog = gui.Run();
    qunsetenv(TorznabEngine::kEndpointsVariable);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QPushButton* settingsButton = dialog.settingsButton();
    QVERIFY(settingsButton->isVisible());
    QCOMPARE(settingsButton->text(), QStringLiteral("设置"));
    QVERIFY(dialog.rect().contains(
        QRect(settingsButton->mapTo(&dialog, QPoint(0, 0)), settingsButton->size())));
    ModalWatcher watcher;
    bool opened = false;
    watcher.m_onDialog = [&opened](QDialog* shown) {
        opened = opened || qobject_cast<SettingsDialog*>(shown) != nullptr;
        shown->reject();
    };
    QTest::mouseClick(settingsButton, Qt::LeftButton);
    QVERIFY(opened);

    QPushButton* advanced = dialog.advancedButton();
    QVERIFY(advanced->isCheckable() && !advanced->isFlat());
    for (const bool shown : {true, false}) {
        QTest::mouseClick(advanced, Qt::LeftButton);
        QCOMPARE(advanced->isChecked(), shown);
        QTRY_COMPARE(dialog.advancedRow()->isVisible(), shown);
    }
    QTest::mouseClick(advanced, Qt::LeftButton);  // shown while the engines are measured

    // At 1000 px the engines wrap rather than being cut or widening the window.
    const int narrowest = 1000;
    dialog.resize(1000, dialog.height());
    QTRY_COMPARE(dialog.width(), narrowest);
    QList<QRadioButton*> engines;
    for (QRadioButton* each : dialog.findChildren<QRadioButton*>())
        if (each->isVisible()) engines << each;
    QVERIFY(engines.contains(dialog.engineButton(TorznabEngine::kId)));
    const auto places = [&engines] {
        QList<QRect> each;
        for (QRadioButton* engine : engines) each << engine->geometry();
        return each;
    };
    const QList<QRect> before = places();
    const int minimum = dialog.minimumSizeHint().width();
    for (QRadioButton* engine : engines) {
        QVERIFY2(engine->width() >= engine->sizeHint().width(), qPrintable(engine->text()));
        QVERIFY2(
            dialog.rect().contains(QRect(engine->mapTo(&dialog, QPoint(0, 0)), engine->size())),
            qPrintable(engine->text()));
    }
    dialog.engineButton(TorznabEngine::kId)->click();
    QVERIFY(dialog.categoryChoice(TorznabEngine::kId)->isVisible());
    QCoreApplication::sendPostedEvents();
    dialog.layout()->activate();
    QCOMPARE(dialog.width(), narrowest);
    QCOMPARE(dialog.minimumSizeHint().width(), minimum);
    QCOMPARE(places(), before);
    QVERIFY(dialog.categoryChoice(TorznabEngine::kId)->width() >=
            dialog.categoryChoice(TorznabEngine::kId)->minimumSizeHint().width());
    dialog.engineButton(MagnetEngine::kId)->click();
    QVERIFY(dialog.categoryChoice(TorznabEngine::kId)->isHidden());
    dialog.layout()->activate();
    QCOMPARE(places(), before);
}

QUIMB_GUI_TEST_MAIN(MainWindowTest)
// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int m_paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints;
        return false;
    }
};

// A keyword eD2k servers could not read is refused beside the keyword box: no search starts,
// no tab is added, the tab keeps its rows and nothing reaches a server. The magnet site takes
// the same text as typed, and editing the keyword takes the message away.
void MainWindowTest::anExpressionServersCannotReadIsRefusedBesideTheKeywordBox() {
    GuiFixture gui;
    gui.m_net.m_magnet.SetTotalHits(5);
    devnet::Ed2kServerConfig config;
    config.hits = 3;
    devnet::Ed2kServer& server = gui.m_net.AddEd2kServer(config);
    MainWindow& dialog = gui.Open();
    QLabel* fault = dialog.keywordFaultLabel();
    dialog.keywordEdit()->setText(QStringLiteral("ubuntu NOT"));
    dialog.startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
    QVERIFY(fault->isHidden());
    QCOMPARE(dialog.resultPage()->model().rowCount(), 5);

    dialog.engineButton(Ed2kEngine::kId)->setChecked(true);
    for (const bool newTab : {false, true}) {
        if (newTab)
            dialog.startSearchInNewTab();
        else
            dialog.startSearch();
        QVERIFY(!dialog.isSearching());
        QVERIFY(fault->isVisible());
        QCOMPARE(fault->text(), QStringLiteral("NOT without a term after it"));
        QCOMPARE(dialog.resultTabCount(), 1);
        QCOMPARE(dialog.resultPage()->model().rowCount(), 5);
    }
    // Beside the keyword box, before 高级.
    QTRY_VERIFY(fault->width() > 1 &&
                fault->geometry().left() > dialog.keywordEdit()->geometry().right() &&
                fault->geometry().right() < dialog.advancedButton()->geometry().left());
    QVERIFY(server.requests().empty());

    dialog.keywordEdit()->setText(QStringLiteral("ubuntu NOT beta"));
    QVERIFY(fault->isHidden());
    dialog.startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 20000);
    QVERIFY(fault->isHidden());
    QCOMPARE(server.requests().size(), 1u);
}

void MainWindowTest::aHangingServiceHostNeitherDelaysNorFreezesTheWindow() {
    SilentHost silent;
    ServiceHosts hosts = ServiceHosts::defaults();
    hosts.service = silent.hostPort();
    hosts.stats = silent.hostPort();
    QElapsedTimer clock;
    clock.start();
    auto dialog = std::make_unique<MainWindow>(hosts);
    dialog->start();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* keyword = dialog->keywordEdit();
    QTest::keyClicks(keyword, QStringLiteral("abc"));
    QCOMPARE(keyword->text(), QStringLiteral("abc"));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!dialog->startupDone());  // the first fetch still waits for its answer
    // Closing cancels the fetch under way.
    clock.restart();
    dialog->close();
    dialog.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void MainWindowTest::aHangingNetdiskLeavesTheWindowLiveDuringALogin() {
    SilentHost silent;
    GuiFixture gui;
    gui.m_net.Start();
    ServiceHosts hosts = gui.m_net.hosts();
    hosts.netdisk = silent.url();
    gui.m_dialog = std::make_unique<MainWindow>(hosts);
    MainWindow& dialog = *gui.m_dialog;
    dialog.start();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(dialog.startupDone());
    gui.m_dialog->userNameEdit()->setText(QStringLiteral("quimb"));
    gui.m_dialog->passwordEdit()->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(gui.m_dialog->loginButton(), Qt::LeftButton);
    // The login waits on the Netdisk; its controls wait with it, the rest of the window lives.
    QVERIFY(!gui.m_dialog->loginButton()->isEnabled());
    QVERIFY(!gui.m_dialog->passwordEdit()->isEnabled());
    QCOMPARE(dialog.cursor().shape(), Qt::BusyCursor);
    PaintCounter paints;
    dialog.installEventFilter(&paints);
    dialog.update();
    QTRY_VERIFY(paints.m_paints > 0);
    QTest::keyClicks(gui.m_dialog->keywordEdit(), QStringLiteral("xyz"));
    QCOMPARE(gui.m_dialog->keywordEdit()->text(), QStringLiteral("xyz"));
    QElapsedTimer clock;
    clock.start();
    dialog.close();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!dialog.isVisible());
}

// The magnet search's time limit is a setting in seconds; anything unusable keeps the 60 s.
void MainWindowTest::theMagnetTimeLimitComesFromTheSettingsFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    const struct {
        QVariant value;
        long expectedMs;
    } cases[] = {{QVariant(), 60000},
                 {QStringLiteral("1.5"), 1500},
                 {QStringLiteral("0"), 60000},
                 {QStringLiteral("-3"), 60000},
                 {QStringLiteral("soon"), 60000}};
    for (const auto& c : cases) {
        {
            QSettings file(path, QSettings::NativeFormat);
            if (c.value.isValid())
                file.setValue(QLatin1String(MagnetEngine::kTimeLimitKey), c.value);
            else
                file.remove(QLatin1String(MagnetEngine::kTimeLimitKey));
        }
        StoredSettings settings(path);
        QCOMPARE(MagnetEngine::LimitsFrom(
                     settings.file().value(QLatin1String(MagnetEngine::kTimeLimitKey)).toString())
                     .timeLimitMs,
                 c.expectedMs);
    }
}

// 从网址获取 keeps a checked copy in Quimb's data folder and names it in the field; an answer
// that is no server list is said and changes nothing.
void MainWindowTest::aServerListFetchedFromAnAddressFillsItsField() {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QTemporaryDir dir;
    StoredSettings settings(dir.filePath(QStringLiteral("quimb.conf")));
    SettingsDialog dialog(settings);
    QLineEdit* field = dialog.field(QStringLiteral("ed2k/serverMet"));
    QVERIFY(field != nullptr);
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("fetch-ed2k/serverMet")) != nullptr);
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("fetch-kad/nodes")) != nullptr);
    RawHttpServer server;
    const QString url =
        QStringLiteral("http://%1/server.met").arg(QString::fromStdString(server.hostPort()));
    QSignalSpy fetched(&dialog, &SettingsDialog::settingFileFetched);

    server.SetResponse("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n<html>no</html>");
    dialog.fetchSettingFile(QStringLiteral("ed2k/serverMet"), url);
    QVERIFY(fetched.wait(10000));
    QCOMPARE(fetched.takeFirst().at(1).toBool(), false);
    QVERIFY(dialog.settingFileStatus()->text().startsWith(QStringLiteral("无法获取 server.met：")));
    QVERIFY(field->text().isEmpty());

    const QByteArray met = QByteArray::fromHex("E001000000C0A80114500000000000");
    server.SetResponse("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n" + met.toStdString());
    dialog.fetchSettingFile(QStringLiteral("ed2k/serverMet"), url);
    QVERIFY(fetched.wait(10000));
    QCOMPARE(fetched.takeFirst().at(1).toBool(), true);
    const QString kept = data.path() + QStringLiteral("/Quimb/fetched/server.met");
    QCOMPARE(field->text(), kept);
    QVERIFY(dialog.settingFileStatus()->text().contains(QStringLiteral("（1 项）")));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), met);
    dialog.accept();
    QCOMPARE(settings.fileHosts().serverMet, kept);
    qunsetenv("XDG_DATA_HOME");
}

#include "MainWindowTest.moc"

// Nothing set up (the built-in placeholder hosts, no server.met, no indexer): a search looks up
// no host and the empty list says what can be set up.
void MainWindowTest::aNewUserIsToldWhatToSetUp() {
    MainWindow dialog(ServiceHosts::defaults());
    ModalWatcher watcher;
    dialog.start();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(dialog.startupDone());
    QVERIFY(watcher.m_seen.isEmpty());
    for (const QString& engine : {MagnetEngine::kId, Ed2kEngine::kId}) {
        dialog.engineButton(engine)->setChecked(true);
        dialog.keywordEdit()->setText(QStringLiteral("ubuntu"));
        dialog.searchButton()->click();
        ResultListPage* page = dialog.resultPage();
        QTRY_VERIFY(page->isEmptyHintShown());
        QVERIFY(page->emptyHint().contains(QStringLiteral("还没有可搜索的来源")));
        QTRY_VERIFY(dialog.countLabel()->text().endsWith(QStringLiteral("（未设置可搜索的来源）")));
        QVERIFY(!dialog.countLabel()->toolTip().contains(QStringLiteral("resolve"),
                                                         Qt::CaseInsensitive));
    }
}
