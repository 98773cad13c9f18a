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
#include "WindowParts.h"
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

using namespace window_parts;

namespace {

// Records the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

using Row = std::array<QString, 4>;

// Every row the engine finds for keyword on the same network, without a window.
// The rows an engine finds by itself; afterFirstRows, when given, runs once the first rows are in
// (to release a held server, so that the servers answer in a known order).
QList<Row> RowsFromEngine(devnet::DevNet& net, const QString& keyword, bool ed2k,
                          const std::function<void()>& afterFirstRows = {}) {
    ServerTable servers;
    if (ed2k) {
        for (const auto& server : net.ed2kServers)
            ParseServerList(QString::fromStdString(server->listEntry()), servers);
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
    PermissionsHold() { m_holds = ::geteuid() != 0 || setOverride(false); }
    ~PermissionsHold() {
        if (::geteuid() == 0) setOverride(true);
    }
    bool holds() const { return m_holds; }

private:
    static bool setOverride(bool on) {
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
    MainWindow& dialog = gui.open();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quimb种子搜索器"));
    QCOMPARE(searchButton(*gui.dialog)->text(), QStringLiteral("搜索"));
    QVERIFY(searchButton(*gui.dialog)->isDefault());
    QCOMPARE(loginButton(*gui.dialog)->text(), QStringLiteral("登陆"));
    QCOMPARE(engineButton(*gui.dialog, MagnetEngine::kId)->text(),
             QStringLiteral("磁力引擎（XP下搜索汉字可能会失败)"));
    QCOMPARE(engineButton(*gui.dialog, Ed2kEngine::kId)->text(),
             QStringLiteral("电驴引擎(资源更全面，但搜索速度较慢)"));
    QVERIFY(engineButton(*gui.dialog, MagnetEngine::kId)->isChecked());
    QCOMPARE(passwordEdit(*gui.dialog)->echoMode(), QLineEdit::Password);
    auto* count = countLabel(dialog);
    QCOMPARE(count->text(), QStringLiteral("共搜到：0"));
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(tabs(dialog)->tabBar()->count(), 2);
    QCOMPARE(tabs(dialog)->tabBar()->tabText(0), QStringLiteral("广告"));
    QCOMPARE(tabs(dialog)->tabBar()->tabText(1), QStringLiteral("搜索"));
    QCOMPARE(tabs(dialog)->currentIndex(), 0);
    QVERIFY(adPage(dialog)->isVisible());
    QVERIFY(!searchTabs(dialog).resultPage()->isVisible());
    // The ad page shows the published address.
    QVERIFY(adPage(dialog)->browser()->address().startsWith(QStringLiteral("http://")));
    auto* list = searchTabs(dialog).resultPage()->list();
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
    gui.net.magnet.setTotalHits(25);
    gui.net.magnet.setDelayMs(300);
    MainWindow& dialog = gui.open();
    QLineEdit* keyword = keywordEdit(*gui.dialog);
    keyword->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), keyword);

    QTest::keyClick(keyword, Qt::Key_Return);
    // A search starts, or not, within the command.
    QVERIFY(!isSearching(dialog));
    QCOMPARE(tabs(dialog)->currentIndex(), 0);
    QVERIFY(gui.net.magnet.requests().empty());

    keyword->setText(QStringLiteral("abc"));
    QTest::keyClick(keyword, Qt::Key_Return);
    // The result page is in front before the first page has arrived.
    QCOMPARE(tabs(dialog)->currentIndex(), 1);
    QVERIFY(searchTabs(dialog).resultPage()->isVisible());
    QVERIFY(!adPage(dialog)->isVisible());
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 0);
    QVERIFY(isSearching(dialog));
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 25);
}

void MainWindowTest::enterInTheUserNameBoxMovesToThePassword() {
    GuiFixture gui;
    gui.open();
    QLineEdit* userName = userNameEdit(*gui.dialog);
    userName->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), userName);
    QTest::keyClick(userName, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), passwordEdit(*gui.dialog));
}

// The login disables the password box, and the focus leaves it before the key reaches the
// window: the key still belongs to the login, not to the default button 搜索.
void MainWindowTest::enterInThePasswordBoxOnlyLogsIn() {
    GuiFixture gui;
    gui.net.magnet.setTotalHits(33);
    MainWindow& dialog = gui.open();
    keywordEdit(dialog)->setText(QStringLiteral("abc"));
    userNameEdit(dialog)->setText(QString::fromLatin1(devnet::PassportHost::kUserName));
    QLineEdit* password = passwordEdit(dialog);
    password->setText(QStringLiteral("wrong"));
    password->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), password);
    ModalWatcher watcher;
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(!loginButton(dialog)->isEnabled());  // the login runs
    QVERIFY(!isSearching(dialog));
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].text, QStringLiteral("登陆失败"));
    QVERIFY(password->isEnabled());
    QVERIFY(!isSearching(dialog));
    QCOMPARE(tabs(dialog)->currentIndex(), 0);
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 0);
    QVERIFY(gui.net.magnet.requests().empty());

    // Enter on an engine's button still presses 搜索: the login took only its own key.
    QRadioButton* engine = engineButton(dialog, MagnetEngine::kId);
    dialog.activateWindow();  // the failure box had it
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    engine->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), engine);
    QTest::keyClick(engine, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!gui.net.magnet.requests().empty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 33);
}

void MainWindowTest::tabsSwitchPages() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    QTabBar* bar = tabs(dialog)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(tabs(dialog)->currentIndex(), 1);
    QVERIFY(searchTabs(dialog).resultPage()->isVisible());
    QVERIFY(!adPage(dialog)->isVisible());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QVERIFY(adPage(dialog)->isVisible());
    QVERIFY(!searchTabs(dialog).resultPage()->isVisible());
    // A search selects the result tab by program; a click on "广告" still brings the ad back.
    searchTabs(dialog).showResultsTab();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QVERIFY(adPage(dialog)->isVisible());
    QVERIFY(!searchTabs(dialog).resultPage()->isVisible());
}

void MainWindowTest::magnetSearchFillsTheListAndReleasesTheButton() {
    GuiFixture gui;
    gui.net.magnet.setTotalHits(45);
    gui.net.magnet.setDelayMs(200);
    MainWindow& dialog = gui.open();
    keywordEdit(*gui.dialog)->setText(QStringLiteral("星际穿越"));
    QTest::mouseClick(searchButton(*gui.dialog), Qt::LeftButton);
    QTRY_VERIFY(!searchButton(*gui.dialog)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(*gui.dialog)->isEnabled(), 20000);
    QVERIFY(!isSearching(dialog));

    const auto expected = RowsFromEngine(gui.net, QStringLiteral("星际穿越"), false);
    QCOMPARE(expected.size(), 45);
    QCOMPARE(RowsOf(*searchTabs(dialog).resultPage()), expected);
    auto* count = countLabel(dialog);
    QCOMPARE(count->text(), QStringLiteral("共搜到：45"));
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

void MainWindowTest::ed2kSearchShowsProgressAndRowsOfEveryServer() {
    GuiFixture gui;
    devnet::Ed2kServerConfig slow;
    slow.heldAnswer = true;  // until the caption has stepped
    slow.seed = 7;
    auto& slowServer = gui.net.addEd2kServer(slow);
    devnet::Ed2kServerConfig packed;
    packed.packed = true;
    packed.segments = 3;
    packed.seed = 8;
    gui.net.addEd2kServer(packed);
    devnet::Ed2kServerConfig refusing;
    refusing.mode = devnet::Ed2kMode::Refuse;
    gui.net.addEd2kServer(refusing);
    MainWindow& dialog = gui.open();
    QCOMPARE(windowEngines(dialog).serverCount(), 3);
    dialog.setCaptionStep(std::chrono::milliseconds(10));

    engineButton(*gui.dialog, Ed2kEngine::kId)->setChecked(true);
    QVERIFY(!engineButton(*gui.dialog, MagnetEngine::kId)->isChecked());
    keywordEdit(*gui.dialog)->setText(QStringLiteral("movie"));
    searchTabs(dialog).startSearch();
    QPushButton* search = searchButton(*gui.dialog);
    QTRY_COMPARE(search->text(), QStringLiteral("正在搜索.."));
    QVERIFY(!search->isEnabled());
    // The packed server's rows first, then the held one's: rows of the same file merge in the
    // order their servers answered.
    QTRY_VERIFY(searchTabs(dialog).resultPage()->model().rowCount() > 0);
    slowServer.releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), 20000);
    QCOMPARE(search->text(), QStringLiteral("搜索"));

    slowServer.holdAnswers();
    auto expected = RowsFromEngine(gui.net, QStringLiteral("movie"), true,
                                   [&slowServer] { slowServer.releaseAnswers(); });
    auto shown = RowsOf(*searchTabs(dialog).resultPage());
    QVERIFY(!shown.isEmpty());
    // Sessions finish in any order; the set of rows is what counts.
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, expected);
    auto* count = countLabel(dialog);
    QCOMPARE(count->text(), QStringLiteral("共搜到：%1").arg(shown.size()));
}

void MainWindowTest::layoutFollowsTheWindowSize() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    // The opening size fits a 1024x600 screen with the frame, wider only for the engines' row
    // where the screen has room. The tabs take the width but 2 pixels each side and the height
    // under the controls but 2 pixels at the bottom; each page is filled by its browser or its
    // list.
    const int oneRow =
        std::min(dialog.sizeHint().width(), dialog.screen()->availableGeometry().width());
    QCOMPARE(dialog.size(), QSize(std::max(1000, oneRow), 560).expandedTo(dialog.minimumSize()));
    const auto tabsFill = [&dialog] {
        const QRect tabsArea = window_parts::tabs(dialog)->geometry();
        QCOMPARE(tabsArea.left(), 2);
        QCOMPARE(tabsArea.width(), dialog.width() - 4);
        QCOMPARE(tabsArea.bottom(), dialog.height() - 3);
        for (const QWidget* control :
             {static_cast<QWidget*>(keywordEdit(dialog)), static_cast<QWidget*>(countLabel(dialog)),
              static_cast<QWidget*>(engineButton(dialog, Ed2kEngine::kId)),
              static_cast<QWidget*>(passwordEdit(dialog))})
            QVERIFY(control->geometry().bottom() < tabsArea.top());
        // The page in front is filled by its browser or its list.
        const QWidget* page = window_parts::tabs(dialog)->currentWidget();
        const QWidget* content = page == adPage(dialog)
                                     ? static_cast<const QWidget*>(adPage(dialog)->browser())
                                     : searchTabs(dialog).resultPage()->list();
        QTRY_COMPARE(content->geometry(), page->rect());
    };
    tabsFill();
    const QRect keyword = keywordEdit(dialog)->geometry();

    // Larger: the tabs follow the window, the controls stay where they are, the list's last
    // column takes the spare width, and the texts at the right are whole.
    dialog.resize(1280, 900);
    QTRY_COMPARE(dialog.size(), QSize(1280, 900));
    tabsFill();
    // It widens only where the opening width had the engines wrap (a small screen).
    QCOMPARE(keywordEdit(dialog)->geometry().topLeft(), keyword.topLeft());
    QVERIFY(keywordEdit(dialog)->width() >= keyword.width());
    if (dialog.width() >= dialog.sizeHint().width() &&
        keyword.width() < keywordEdit(dialog)->width())
        QVERIFY(oneRow < dialog.sizeHint().width());
    searchTabs(dialog).showResultsTab();
    tabsFill();
    QCOMPARE(searchTabs(dialog).resultPage()->size(), adPage(dialog)->size());
    const QHeaderView* header = searchTabs(dialog).resultPage()->list()->horizontalHeader();
    QTRY_COMPARE(header->length(), searchTabs(dialog).resultPage()->list()->viewport()->width());
    for (QWidget* control :
         {static_cast<QWidget*>(searchButton(dialog)), static_cast<QWidget*>(loginButton(dialog)),
          static_cast<QWidget*>(passwordEdit(dialog))})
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
    gui.net.service.setVersion(published.toStdString());
    devnet::Ed2kServerConfig config;
    gui.net.addEd2kServer(config);
    MainWindow& dialog = gui.create();
    ModalWatcher watcher(QMessageBox::No);
    dialog.start();
    QTRY_VERIFY(windowStartup(dialog).isDone());
    QCOMPARE(watcher.m_seen.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(watcher.m_seen[0].title, QStringLiteral("提示"));
        QCOMPARE(watcher.m_seen[0].text, QStringLiteral("有新版本，是否更新？"));
        QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Information);
        QCOMPARE(watcher.m_seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    }
    // No keeps the window, with the statistics hit made and the server table filled.
    QVERIFY(!windowStartup(dialog).endsWindow());
    QCOMPARE(gui.net.stats.requests().size(), std::size_t{1});
    QCOMPARE(windowEngines(dialog).serverCount(), 1);
}

void MainWindowTest::answeringYesOpensTheArchiveAndEndsTheWindow() {
    GuiFixture gui;
    gui.net.service.setVersion("3.0.0.0");
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    MainWindow& dialog = gui.create();
    ModalWatcher watcher(QMessageBox::Yes);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));  // the window ends itself
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(watcher.m_seen.size(), 1);
    QVERIFY(windowStartup(dialog).endsWindow());
    QCOMPARE(recorder.opened,
             QList<QUrl>{QUrl(QStringLiteral("http://%1/Quimb.7z")
                                  .arg(QString::fromStdString(gui.net.service.hostPort())))});
    QCOMPARE(gui.net.stats.requests().size(), std::size_t{1});
    const auto service = gui.net.service.requests();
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
    QTRY_VERIFY(windowStartup(dialog).isDone());
    QCOMPARE(QApplication::focusWidget(), keywordEdit(dialog));
    QCOMPARE(windowEngines(dialog).serverCount(), 0);
    QCOMPARE(adPage(dialog)->browser()->address(), QString());
    QVERIFY(watcher.m_seen.isEmpty());
    // Why an eD2k search will find no servers, where the count goes; the details on hover.
    const auto* count = countLabel(dialog);
    QCOMPARE(count->text(), QStringLiteral("无法连接服务主机"));
    QVERIFY(count->toolTip().startsWith(QStringLiteral("无法连接服务主机 127.0.0.1:1：")));
}

void MainWindowTest::aboutBoxFromF1AndTheContextMenu() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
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
    gui.addSilentEd2kServers(4);
    devnet::Ed2kServerConfig late, floodLogin, floodAnswer;
    late.answerDelayMs = 30000;
    gui.net.addEd2kServer(late);
    // Servers that keep the connection busy with a flood of small messages hold nothing up.
    floodLogin.mode = devnet::Ed2kMode::FloodAfterLogin;
    floodAnswer.mode = devnet::Ed2kMode::FloodInsteadOfAnswer;
    gui.net.addEd2kServer(floodLogin);
    gui.net.addEd2kServer(floodAnswer);
    MainWindow& dialog = gui.open({5000, 60000, 60000});
    engineButton(*gui.dialog, Ed2kEngine::kId)->setChecked(true);
    keywordEdit(*gui.dialog)->setText(QStringLiteral("movie"));
    searchTabs(dialog).startSearch();
    QTRY_COMPARE(searchButton(*gui.dialog)->text(), QStringLiteral("正在搜索.."));
    QVERIFY(isSearching(dialog));
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!isSearching(dialog));
    gui.dialog.reset();
}

// The list's menu offers 停止搜索 only while a search runs; stopping ends the search at once,
// keeps the rows shown and says so; Escape in the list does the same.
void MainWindowTest::aRunningSearchCanBeStoppedAndKeepsItsRows() {
    GuiFixture gui;
    gui.addSilentEd2kServers(3);
    devnet::Ed2kServerConfig answering, floodLogin, floodAnswer;
    answering.hits = 4;
    devnet::Ed2kServer& server = gui.net.addEd2kServer(answering);
    floodLogin.mode = devnet::Ed2kMode::FloodAfterLogin;
    floodAnswer.mode = devnet::Ed2kMode::FloodInsteadOfAnswer;
    gui.net.addEd2kServer(floodLogin);
    gui.net.addEd2kServer(floodAnswer);
    MainWindow& dialog = gui.open({5000, 60000, 60000});
    ResultListPage& page = *searchTabs(dialog).resultPage();
    auto stopEntry = [&page, &dialog] {
        const auto menu = page.createListMenu();
        for (QAction* action : menu->actions())
            if (action == stopAction(dialog)) return action->text();
        return QString();
    };
    QCOMPARE(stopEntry(), QString());  // nothing runs: the menu is as always

    engineButton(*gui.dialog, Ed2kEngine::kId)->setChecked(true);
    keywordEdit(*gui.dialog)->setText(QStringLiteral("movie"));
    for (const bool byEscape : {false, true}) {
        const std::size_t searches = server.keywords().size();
        searchTabs(dialog).startSearch();
        // The list is emptied before the servers are asked: once this one is, its rows count.
        QTRY_COMPARE(server.keywords().size(), searches + 1);
        QTRY_COMPARE(page.model().rowCount(), 4);
        QVERIFY(isSearching(dialog));
        QCOMPARE(stopEntry(), QStringLiteral("停止搜索"));
        QElapsedTimer stopping;
        stopping.start();
        if (byEscape) {
            // Escape in the list: the list has the keyboard.
            page.list()->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), page.list());
            QTest::keyClick(page.list(), Qt::Key_Escape);
        } else
            stopAction(dialog)->trigger();
        // Polled finely (QTRY's 50 ms steps would blur the time logged).
        QVERIFY(QTest::qWaitFor([&dialog] { return !isSearching(dialog); }, 5000));
        qInfo("search stopped %s after %lld ms", byEscape ? "by Escape" : "from the menu",
              static_cast<long long>(stopping.elapsed()));
        QCOMPARE(page.model().rowCount(), 4);
        QCOMPARE(searchButton(*gui.dialog)->text(), QStringLiteral("搜索"));
        QVERIFY(searchButton(*gui.dialog)->isEnabled());
        const auto* count = countLabel(dialog);
        QTRY_COMPARE(count->text(), QStringLiteral("共搜到：4（已停止）"));
    }
}

// A search that could ask no one says so after its count; one with hits says nothing new.
void MainWindowTest::unreachableHostsAreSaidWhereTheCountGoes() {
    const auto countOf = [](MainWindow& dialog) { return countLabel(dialog); };
    {
        // The magnet site down.
        GuiFixture gui;
        MainWindow& dialog = gui.openWithHosts(
            [](ServiceHosts& hosts) { hosts.magnet = QStringLiteral("127.0.0.1:1"); });
        keywordEdit(dialog)->setText(QStringLiteral("a"));
        searchTabs(dialog).startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
        QCOMPARE(countOf(dialog)->text(), QStringLiteral("共搜到条目：0（无法连接 127.0.0.1:1）"));
        QVERIFY(countOf(dialog)->toolTip().contains(QStringLiteral("127.0.0.1:1：")));
    }
    {
        // Every eD2k server refusing.
        GuiFixture gui;
        for (int i = 0; i < 2; ++i) {
            devnet::Ed2kServerConfig refusing;
            refusing.mode = devnet::Ed2kMode::Refuse;
            gui.net.addEd2kServer(refusing);
        }
        MainWindow& dialog = gui.open();
        engineButton(*gui.dialog, Ed2kEngine::kId)->setChecked(true);
        keywordEdit(*gui.dialog)->setText(QStringLiteral("movie"));
        searchTabs(dialog).startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
        QCOMPARE(countOf(dialog)->text(), QStringLiteral("共收到：0（无法连接任何电驴服务器）"));
    }
    {
        // No server list, as the service host was down: the eD2k search says which host.
        GuiFixture gui;
        MainWindow& dialog = gui.openWithHosts([](ServiceHosts& hosts) {
            hosts.service = QStringLiteral("127.0.0.1:1");
            hosts.stats = QStringLiteral("127.0.0.1:1");
        });
        engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
        keywordEdit(dialog)->setText(QStringLiteral("a"));
        searchTabs(dialog).startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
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
        devnet::Ed2kServer& added = gui.net.addEd2kServer(server);
        if (i > 0) held.push_back(&added);
    }
    MainWindow& dialog = gui.open();
    ResultListPage& page = *searchTabs(dialog).resultPage();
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
    engineButton(*gui.dialog, Ed2kEngine::kId)->setChecked(true);
    keywordEdit(*gui.dialog)->setText(QStringLiteral("movie"));
    searchTabs(dialog).startSearch();
    QTRY_VERIFY(page.model().rowCount() > 0);
    click(2);
    const int sortedAt = page.model().rowCount();
    held[0]->releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(page.model().rowCount() > sortedAt, 10000);
    QVERIFY(isSearching(dialog));
    QList<int> sources = shownSources();
    QVERIFY(std::is_sorted(sources.begin(), sources.end()));
    click(2);
    const int reversedAt = page.model().rowCount();
    held[1]->releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(page.model().rowCount() > reversedAt, 10000);
    sources = shownSources();
    QVERIFY(std::is_sorted(sources.rbegin(), sources.rend()));
    click(2);
    QVERIFY(isSearching(dialog));
    held[2]->releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);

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
        gui.create().useSettings(&settings);
        return gui.run();
    };
    {
        StoredSettings settings(path);
        GuiFixture gui;
        MainWindow& dialog = open(gui, settings);
        engineButton(*gui.dialog, Ed2kEngine::kId)->setChecked(true);
        userNameEdit(*gui.dialog)->setText(QStringLiteral("alice"));
        passwordEdit(*gui.dialog)->setText(QStringLiteral("s3cret"));
        dialog.resize(1200, 560);
        QTRY_COMPARE(dialog.size(), QSize(1200, 560));
        searchTabs(dialog).resultPage()->list()->horizontalHeader()->resizeSection(0, 333);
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
        QVERIFY(engineButton(*gui.dialog, Ed2kEngine::kId)->isChecked());
        QCOMPARE(userNameEdit(*gui.dialog)->text(), QStringLiteral("alice"));
        QCOMPARE(passwordEdit(*gui.dialog)->text(), QString());
        QCOMPARE(searchTabs(dialog).resultPage()->list()->horizontalHeader()->sectionSize(0), 333);
    }

    StoredSettings settings(path);
    {
        SettingsDialog edit(settings);
        child<QLineEdit>(edit, QStringLiteral("field-hosts/magnet"))
            ->setText(QStringLiteral("magnet.example:8080"));
        child<QLineEdit>(edit, QStringLiteral("field-player/ed2kCommand"))
            ->setText(QStringLiteral("vlc {link}"));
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
        QVERIFY(!child<QLineEdit>(edit, QStringLiteral("field-hosts/magnet"))->isEnabled());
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
            child<QLineEdit>(edit, QStringLiteral("field-player/ed2kCommand"))->setText(command);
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
            gui.create().useSettings(&settings);
            MainWindow& dialog = gui.run();
            QCOMPARE(searchTabs(dialog).resultPage()->shown().rowCount(),
                     0);  // the window works on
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
    devnet::Ed2kServer& server = gui.net.addEd2kServer(slow);
    MainWindow& dialog = gui.open();
    dialog.setCaptionStep(std::chrono::milliseconds(5));
    QPushButton* search = searchButton(dialog);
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
    engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
    keywordEdit(dialog)->setText(QStringLiteral("movie"));
    searchTabs(dialog).startSearch();
    QVERIFY(recordUntil([&] { return captions.size() >= 4; }));
    server.releaseAnswers();
    QVERIFY(recordUntil([&] { return !isSearching(dialog); }));
    QCOMPARE(captions.first(4),
             QStringList({QStringLiteral("正在搜索."), QStringLiteral("正在搜索.."),
                          QStringLiteral("正在搜索..."), QStringLiteral("正在搜索.")}));
    QCOMPARE(captions.back(), QStringLiteral("搜索"));
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 2);

    captions.clear();
    engineButton(dialog, MagnetEngine::kId)->setChecked(true);
    searchTabs(dialog).startSearch();
    QVERIFY(recordUntil([&] { return !isSearching(dialog); }));
    QCOMPARE(captions, QStringList{QStringLiteral("搜索")});
}

// An engine registered beside the real ones (the tests' table) runs through the window with no
// other change: its button joins the engine choice, its rows fill the list, the count follows.
void MainWindowTest::anEngineOfItsOwnRunsThroughTheWindow() {
    GuiFixture gui;
    MainWindow& dialog = gui.create({}, {TableEngine::registration()});
    gui.run();
    QRadioButton* table = engineButton(dialog, TableEngine::kId);
    QVERIFY(table != nullptr);
    QCOMPARE(table->text(), QStringLiteral("表格引擎"));
    QVERIFY(table->isVisible());
    table->setChecked(true);
    keywordEdit(dialog)->setText(QStringLiteral("alpha"));
    QTest::keyClick(keywordEdit(dialog), Qt::Key_Return);
    QTRY_VERIFY(!isSearching(dialog));
    const QList<Row> shown = RowsOf(*searchTabs(dialog).resultPage());
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0][0], QStringLiteral("alpha one.mkv"));
    QCOMPARE(shown[0][1], QStringLiteral("0.98K"));
    QCOMPARE(shown[1][3], QStringLiteral("table://2"));
    QCOMPARE(countLabel(dialog)->text(), QStringLiteral("共搜到：2"));
}

// The Kad contacts cannot be saved (the data folder is a file): the count's tooltip says so.
void MainWindowTest::aKadSaveThatFailsIsSaidInTheCountTooltip() {
    QTemporaryDir dir;
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    devnet::KadNetwork kad(config);
    QVERIFY(kad.start());
    const QString nodes = dir.filePath(QStringLiteral("nodes.dat"));
    QVERIFY(kad.writeNodesDat(nodes.toStdString(), 20));
    QFile blocker(dir.filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const KadEngineConfig kadConfig{nodes, blocker.fileName() + QStringLiteral("/nodes.dat")};
    GuiFixture gui;
    MainWindow& dialog = gui.create(
        {},
        {{QStringLiteral("kad-test"),
          QStringLiteral("Kad 测试"),
          {},
          [kadConfig](const EngineConfig&) { return std::make_unique<KadEngine>(kadConfig); }}});
    gui.run();
    engineButton(dialog, QStringLiteral("kad-test"))->setChecked(true);
    keywordEdit(dialog)->setText(QStringLiteral("ubuntu"));
    searchTabs(dialog).startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 30000);
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(),
             static_cast<int>(kad.pool("ubuntu").size()));
    const QString tip = countLabel(dialog)->toolTip();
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
    gui.create().useSettings(&settings);
    MainWindow& dialog = gui.run();
    qunsetenv(TorznabEngine::kEndpointsVariable);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QPushButton* inSight = settingsButton(dialog);
    QVERIFY(inSight->isVisible());
    QCOMPARE(inSight->text(), QStringLiteral("设置"));
    QVERIFY(dialog.rect().contains(QRect(inSight->mapTo(&dialog, QPoint(0, 0)), inSight->size())));
    ModalWatcher watcher;
    bool opened = false;
    watcher.m_onDialog = [&opened](QDialog* shown) {
        opened = opened || qobject_cast<SettingsDialog*>(shown) != nullptr;
        shown->reject();
    };
    QTest::mouseClick(inSight, Qt::LeftButton);
    QVERIFY(opened);

    QPushButton* advanced = advancedButton(dialog);
    QVERIFY(advanced->isCheckable() && !advanced->isFlat());
    for (const bool shown : {true, false}) {
        QTest::mouseClick(advanced, Qt::LeftButton);
        QCOMPARE(advanced->isChecked(), shown);
        QTRY_COMPARE(advancedRow(dialog)->isVisible(), shown);
    }
    QTest::mouseClick(advanced, Qt::LeftButton);  // shown while the engines are measured

    // At 1000 px the engines wrap rather than being cut or widening the window.
    const int narrowest = 1000;
    dialog.resize(1000, dialog.height());
    QTRY_COMPARE(dialog.width(), narrowest);
    QList<QRadioButton*> engines;
    for (QRadioButton* each : dialog.findChildren<QRadioButton*>())
        if (each->isVisible()) engines << each;
    QVERIFY(engines.contains(engineButton(dialog, TorznabEngine::kId)));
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
    engineButton(dialog, TorznabEngine::kId)->click();
    QVERIFY(categoryChoice(dialog, TorznabEngine::kId)->isVisible());
    QCoreApplication::sendPostedEvents();
    dialog.layout()->activate();
    QCOMPARE(dialog.width(), narrowest);
    QCOMPARE(dialog.minimumSizeHint().width(), minimum);
    QCOMPARE(places(), before);
    QVERIFY(categoryChoice(dialog, TorznabEngine::kId)->width() >=
            categoryChoice(dialog, TorznabEngine::kId)->minimumSizeHint().width());
    engineButton(dialog, MagnetEngine::kId)->click();
    QVERIFY(categoryChoice(dialog, TorznabEngine::kId)->isHidden());
    dialog.layout()->activate();
    QCOMPARE(places(), before);
}

QUIMB_GUI_TEST_MAIN(MainWindowTest)
// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A keyword eD2k servers could not read is refused beside the keyword box: no search starts,
// no tab is added, the tab keeps its rows and nothing reaches a server. The magnet site takes
// the same text as typed, and editing the keyword takes the message away.
void MainWindowTest::anExpressionServersCannotReadIsRefusedBesideTheKeywordBox() {
    GuiFixture gui;
    gui.net.magnet.setTotalHits(5);
    devnet::Ed2kServerConfig config;
    config.hits = 3;
    devnet::Ed2kServer& server = gui.net.addEd2kServer(config);
    MainWindow& dialog = gui.open();
    QLabel* fault = keywordFaultLabel(dialog);
    keywordEdit(dialog)->setText(QStringLiteral("ubuntu NOT"));
    searchTabs(dialog).startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
    QVERIFY(fault->isHidden());
    QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 5);

    engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
    for (const bool newTab : {false, true}) {
        if (newTab)
            searchTabs(dialog).startSearchInNewTab();
        else
            searchTabs(dialog).startSearch();
        QVERIFY(!isSearching(dialog));
        QVERIFY(fault->isVisible());
        QCOMPARE(fault->text(), QStringLiteral("NOT without a term after it"));
        QCOMPARE(searchTabs(dialog).resultTabCount(), 1);
        QCOMPARE(searchTabs(dialog).resultPage()->model().rowCount(), 5);
    }
    // Beside the keyword box, before 高级.
    QTRY_VERIFY(fault->width() > 1 &&
                fault->geometry().left() > keywordEdit(dialog)->geometry().right() &&
                fault->geometry().right() < advancedButton(dialog)->geometry().left());
    QVERIFY(server.requests().empty());

    keywordEdit(dialog)->setText(QStringLiteral("ubuntu NOT beta"));
    QVERIFY(fault->isHidden());
    searchTabs(dialog).startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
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
    auto* keyword = keywordEdit(*dialog);
    QTest::keyClicks(keyword, QStringLiteral("abc"));
    QCOMPARE(keyword->text(), QStringLiteral("abc"));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!windowStartup(*dialog).isDone());  // the first fetch still waits for its answer
    // Closing cancels the fetch under way.
    clock.restart();
    dialog->close();
    dialog.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void MainWindowTest::aHangingNetdiskLeavesTheWindowLiveDuringALogin() {
    SilentHost silent;
    GuiFixture gui;
    gui.net.start();
    ServiceHosts hosts = gui.net.hosts();
    hosts.netdisk = silent.url();
    gui.dialog = std::make_unique<MainWindow>(hosts);
    MainWindow& dialog = *gui.dialog;
    dialog.start();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(windowStartup(dialog).isDone());
    userNameEdit(*gui.dialog)->setText(QStringLiteral("quimb"));
    passwordEdit(*gui.dialog)->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(loginButton(*gui.dialog), Qt::LeftButton);
    // The login waits on the Netdisk; its controls wait with it, the rest of the window lives.
    QVERIFY(!loginButton(*gui.dialog)->isEnabled());
    QVERIFY(!passwordEdit(*gui.dialog)->isEnabled());
    QCOMPARE(dialog.cursor().shape(), Qt::BusyCursor);
    PaintCounter paints;
    dialog.installEventFilter(&paints);
    dialog.update();
    QTRY_VERIFY(paints.paints > 0);
    QTest::keyClicks(keywordEdit(*gui.dialog), QStringLiteral("xyz"));
    QCOMPARE(keywordEdit(*gui.dialog)->text(), QStringLiteral("xyz"));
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
        QCOMPARE(MagnetEngine::limitsFrom(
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
    QLineEdit* field = child<QLineEdit>(dialog, QStringLiteral("field-ed2k/serverMet"));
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
    QTRY_VERIFY(windowStartup(dialog).isDone());
    QVERIFY(watcher.m_seen.isEmpty());
    for (const QString& engine : {MagnetEngine::kId, Ed2kEngine::kId}) {
        engineButton(dialog, engine)->setChecked(true);
        keywordEdit(dialog)->setText(QStringLiteral("ubuntu"));
        searchButton(dialog)->click();
        ResultListPage* page = searchTabs(dialog).resultPage();
        QTRY_VERIFY(page->isEmptyHintShown());
        QVERIFY(page->emptyHint().contains(QStringLiteral("还没有可搜索的来源")));
        QTRY_VERIFY(countLabel(dialog)->text().endsWith(QStringLiteral("（未设置可搜索的来源）")));
        QVERIFY(!countLabel(dialog)->toolTip().contains(QStringLiteral("resolve"),
                                                        Qt::CaseInsensitive));
    }
}
