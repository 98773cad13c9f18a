// The result list page on the offscreen platform: colours, menu, copy, selection mark and
// cloud play through a stand-in player.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>

#include "GuiTestMain.h"
#include "ListRows.h"
#include "ModalWatcher.h"
#include "RawHttpServer.h"
#include "TorrentSwarm.h"
#include "engine/baidu/BaiduSession.h"
#include "engine/bittorrent/MetadataFetcher.h"
#include "engine/bittorrent/TorrentPlay.h"
#include "engine/net/NetworkThread.h"
#include "gui/BackgroundJob.h"
#include "gui/ResultListPage.h"
#include "gui/RowBatcher.h"
#include "gui/RowColour.h"
#include "gui/TorrentFilesDialog.h"
#include "gui/TorrentPlayDialog.h"

using enum ResultListModel::Column;

namespace {

// An eD2k row with that many sources, or a magnet row when sources is empty.
void AddRow(ResultListPage& page, const QString& name, const QString& sources,
            const QString& link) {
    SearchResult row;
    row.name = name;
    row.link = link;
    if (sources.isEmpty()) {
        row.siteSizeText = QStringLiteral("1.00 MB");
    } else {
        row.engine = QStringLiteral("ed2k");
        row.size = 1048576;
        row.sources = sources.toUInt();
    }
    AppendRows(page.model(), {row});
}

QColor ColourOf(ResultListPage& page, int row, ResultListModel::Column column) {
    return page.model().index(row, column).data(Qt::ForegroundRole).value<QColor>();
}

QPoint CentreOfRow(ResultListPage& page, int row) {
    return page.list()->visualRect(page.list()->model()->index(row, NameColumn)).center();
}

// A page shown at a useful size, its player looked for with QUIMB_PLAYER set to player.
struct PageFixture {
    explicit PageFixture(const QString& player) {
        qputenv("QUIMB_PLAYER", player.toLocal8Bit());
        m_page.resize(900, 400);
        m_page.findPlayer();
        m_page.show();
        // Active, as a window the user types into is: its keys go to their shortcuts.
        m_page.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_page)) qWarning("the page did not become active");
    }
    ResultListPage m_page;
};

}  // namespace

class ResultListTest : public QObject {
    Q_OBJECT
private slots:
    void coloursFollowSourcesAndTheNameAbove();
    void menuHoldsTheThreeCommandsInOrder();
    void copyLinkPutsTheWholeLinkOnTheClipboard();
    void commandsActOnTheSelectionMark();
    void cloudPlayHandsTheLinkToThePlayer_data();
    void cloudPlayHandsTheLinkToThePlayer();
    void sortsByEachColumnAndBack_data();
    void sortsByEachColumnAndBack();
    void filterBarNarrowsByWordsAndSize_data();
    void filterBarNarrowsByWordsAndSize();
    void cloudPlayWithoutAPlayerAsksForOne();
    void cloudPlayRefusesANameThatWouldBeAnOption_data();
    void cloudPlayRefusesANameThatWouldBeAnOption();
    void cloudPlayTakesOnlyDownloadLinks_data();
    void cloudPlayTakesOnlyDownloadLinks();
    void aMergedRowShowsAndCopiesEveryLink();
    void severalRowsAndTheKeyboard();
    void bidiControlsAreShownAsMarksOnly();
    void blocksArrivingWhileSortedGoToTheirPlaces_data();
    void blocksArrivingWhileSortedGoToTheirPlaces();
    void batchedDeliveriesKeepTheEnginesOrder();
    void aRowThatTakesInAnotherMovesToItsNewPlace();
    void aRowKeptForWhatItDoesNotTellSaysSo();
    void theRepeatedNameColourFollowsTheRowsAsShown();
    void anIndexersKeyIsMaskedOnScreenOnly_data();
    void anIndexersKeyIsMaskedOnScreenOnly();
    void torrentFilesListWhatATorrentHolds();
    void cloudPlayOfATorrentHandsThePlayerItsStream();
};

void ResultListTest::coloursFollowSourcesAndTheNameAbove() {
    const QColor black(0, 0, 0), skyBlue(0, 204, 255), redOrange(255, 51, 0);
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    AddRow(page, QStringLiteral("A"), {}, QStringLiteral("l1"));
    AddRow(page, QStringLiteral("A"), {}, QStringLiteral("l2"));
    AddRow(page, QStringLiteral("B"), QStringLiteral("7"), QStringLiteral("l3"));
    AddRow(page, QStringLiteral("B"), QStringLiteral("3"), QStringLiteral("l4"));
    const QColor expected[] = {black, skyBlue, redOrange, skyBlue};
    for (int row = 0; row < 4; ++row)
        for (const auto column : {ResultListModel::NameColumn, ResultListModel::SizeColumn,
                                  ResultListModel::SourcesColumn, ResultListModel::LinkColumn})
            QCOMPARE(ColourOf(page, row, column), expected[row]);

    // The boundary of "more than 4", and an empty first name equal to the empty name above.
    QCOMPARE(rowTextColour(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("5")),
             kManySourcesColour);
    QCOMPARE(rowTextColour(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("4")),
             kPlainRowColour);
    QCOMPARE(rowTextColour(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("abc")),
             kPlainRowColour);
    // A row that arrives under its like repeats its name.
    AddRow(page, QStringLiteral("B"), {}, QStringLiteral("l5"));
    QCOMPARE(ColourOf(page, 4, ResultListModel::NameColumn), skyBlue);
    QCOMPARE(ColourOf(page, 3, ResultListModel::NameColumn), skyBlue);
    page.model().clear();
    AppendRows(page.model(), {SearchResult{}});
    QCOMPARE(ColourOf(page, 0, ResultListModel::NameColumn), skyBlue);
}

void ResultListTest::menuHoldsTheThreeCommandsInOrder() {
    ResultListPage page;
    const auto menu = page.createListMenu();
    QCOMPARE(menu->title(), QStringLiteral("列表菜单"));
    const auto actions = menu->actions();
    // The three commands, then apart from them the filter bar.
    QCOMPARE(actions.size(), 5);
    QVERIFY(actions[3]->isSeparator());
    QCOMPARE(actions[4]->text(), QStringLiteral("筛选..."));
    QCOMPARE(actions[4], page.filterAction());
    const QStringList texts = {QStringLiteral("云播放"), QStringLiteral("下载到百度网盘"),
                               QStringLiteral("复制下载地址")};
    const QAction* commands[] = {page.playAction(), page.downloadAction(), page.copyLinkAction()};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(actions[i]->text(), texts[i]);
        QCOMPARE(actions[i], commands[i]);
    }
    // The download item reaches the offline download: without credentials it asks for a login.
    BaiduSession session(ServiceHosts::defaults());
    BackgroundJob job(&page);
    page.setBaiduSession(&session, &job);
    ModalWatcher watcher;
    page.downloadAction()->trigger();
    QCOMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].text, QStringLiteral("请先登陆百度"));
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("错误"));
    QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Critical);
}

void ResultListTest::copyLinkPutsTheWholeLinkOnTheClipboard() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    const QString link = QStringLiteral(
        "ed2k://|file|%E6%98%9F%E9%99%85%E7%A9%BF%E8%B6%8A 星际穿越.mkv|734003200|"
        "0123456789ABCDEF0123456789ABCDEF|/");
    AddRow(page, QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("ed2k://|file|a|1|A|/"));
    AddRow(page, QStringLiteral("星际穿越.mkv"), QStringLiteral("9"), link);
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 1));
    QCOMPARE(page.selectionMark(), 1);
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
}

void ResultListTest::commandsActOnTheSelectionMark() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    for (int i = 0; i < 4; ++i)
        AddRow(page, QStringLiteral("n%1").arg(i), {}, QStringLiteral("link%1").arg(i));

    // No selection yet: the link reads as empty and the copy puts an empty text.
    QCOMPARE(page.selectionMark(), -1);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());

    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 2));
    QCOMPARE(page.selectionMark(), 2);
    // A click on empty space clears the selection; the mark stays on the last row selected.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(100, 380));
    QVERIFY(page.list()->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(page.selectionMark(), 2);
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("link2"));

    // With several rows selected the mark is where the last selection was made.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      CentreOfRow(page, 3));
    QCOMPARE(page.list()->selectionModel()->selectedRows().size(), 2);
    QCOMPARE(page.selectionMark(), 3);

    // A row that arrives leaves the mark on its row; emptying the list clears it.
    AppendRows(page.model(), {SearchResult{}});
    QCOMPARE(page.selectionMark(), 3);
    page.model().clear();
    QCOMPARE(page.selectionMark(), -1);
}

// The player gets the link as one argument, and a template's {name} and {link} stay whole
// arguments whatever spaces and quotes the name holds.
void ResultListTest::cloudPlayHandsTheLinkToThePlayer_data() {
    QTest::addColumn<QString>("magnetTemplate");
    QTest::addColumn<QString>("ed2kTemplate");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("arguments");
    const QString name = QStringLiteral("He said \"go\" it's 1.mkv");
    const QString ed2k = QStringLiteral("ed2k://|file|He said \"go\" it's 1.mkv|123|ABC|/");
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:00&dn=a b");
    QTest::newRow("ed2k, default") << QString() << QString() << 1 << QStringList{ed2k};
    QTest::newRow("magnet, default") << QString() << QString() << 0 << QStringList{magnet};
    QTest::newRow("ed2k, template")
        << QString() << QStringLiteral("PLAYER --title={name} {link} --fs") << 1
        << QStringList{QStringLiteral("--title=") + name, ed2k, QStringLiteral("--fs")};
    QTest::newRow("magnet, template")
        << QStringLiteral("PLAYER \"--x y\" {name} {link}") << QString() << 0
        << QStringList{QStringLiteral("--x y"), QStringLiteral("other {link}"), magnet};
}

void ResultListTest::cloudPlayHandsTheLinkToThePlayer() {
    QFETCH(QString, magnetTemplate);
    QFETCH(QString, ed2kTemplate);
    QFETCH(int, row);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString player = dir.filePath(QStringLiteral("player"));
    const QString argsFile = dir.filePath(QStringLiteral("args"));
    QFile script(player);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > %1.tmp\n"
                       "mv %1.tmp %1\n")
            .arg(argsFile)
            .toLocal8Bit());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    PlayerSettings settings;
    settings.program = player;
    settings.magnetTemplate = magnetTemplate.replace(QStringLiteral("PLAYER"), player);
    settings.ed2kTemplate = ed2kTemplate.replace(QStringLiteral("PLAYER"), player);
    page.findPlayer(settings);
    QVERIFY(page.hasPlayer());
    AddRow(page, QStringLiteral("other {link}"), {},
           QStringLiteral("magnet:?xt=urn:btih:00&dn=a b"));
    AddRow(page, QStringLiteral("He said \"go\" it's 1.mkv"), QStringLiteral("3"),
           QStringLiteral("ed2k://|file|He said \"go\" it's 1.mkv|123|ABC|/"));

    ModalWatcher watcher;
    // The double-click's first click makes the row the selection mark.
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, row));
    QTRY_VERIFY(QFile::exists(argsFile));
    QFile args(argsFile);
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(args.readAll()), arguments.join(u'\n') + u'\n');
    QVERIFY(watcher.m_seen.isEmpty());
}

void ResultListTest::cloudPlayWithoutAPlayerAsksForOne() {
    PageFixture fixture(QStringLiteral("/nonexistent/player"));
    ResultListPage& page = fixture.m_page;
    QVERIFY(!page.hasPlayer());
    AddRow(page, QStringLiteral("a"), {}, QStringLiteral("magnet:?xt=urn:btih:00"));
    ModalWatcher watcher;
    page.playAction()->trigger();
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    for (const auto& seen : watcher.m_seen) {
        // The words users know, then what to do on Linux.
        QCOMPARE(seen.title, QStringLiteral("请先安装迅雷影音"));
        QVERIFY(seen.text.startsWith(QStringLiteral("请先安装迅雷影音\n")));
        QVERIFY(seen.text.contains(QStringLiteral("mpv")));
        QVERIFY(seen.text.contains(QStringLiteral("QUIMB_PLAYER")));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }
}

// A player stand-in that records each start's arguments, one per line, in a file of its own
// that appears whole ("call.PID" in dir).
QString RecordingPlayer(const QTemporaryDir& dir) {
    const QString player = dir.filePath(QStringLiteral("player"));
    QFile script(player);
    if (!script.open(QIODevice::WriteOnly)) return {};
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                "%1/tmp.$$\nmv %1/tmp.$$ %1/call.$$\n")
                     .arg(dir.path())
                     .toLocal8Bit());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return player;
}

QStringList Calls(const QTemporaryDir& dir) {
    QStringList calls;
    for (const QString& file : QDir(dir.path()).entryList({QStringLiteral("call.*")})) {
        QFile call(dir.filePath(file));
        if (call.open(QIODevice::ReadOnly)) calls << QString::fromLocal8Bit(call.readAll());
    }
    return calls;
}

// A name or link that begins with "-" never begins an argument of the player's: it would be an
// option. The player is not started and a box says why; inside an option it is a value.
void ResultListTest::cloudPlayRefusesANameThatWouldBeAnOption_data() {
    QTest::addColumn<QString>("ed2kTemplate");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("refusal");        // a part of the box's text; empty: it plays
    QTest::addColumn<QStringList>("arguments");  // when it plays
    const QString link = QStringLiteral("ed2k://|file|x|1|AB|/");
    const QString script = QStringLiteral("--script=x.lua");
    QTest::newRow("{name} alone") << "PLAYER {name} {link}" << script << link
                                  << "--meta-title={name}" << QStringList{};
    QTest::newRow("{name} begins an argument") << "PLAYER {name}.mkv {link}" << QStringLiteral("-x")
                                               << link << "--meta-title={name}" << QStringList{};
    QTest::newRow("{link} alone") << "PLAYER {link}" << QStringLiteral("n")
                                  << QStringLiteral("--playlist=/tmp/x") << "链接以“-”开头"
                                  << QStringList{};
    QTest::newRow("the built-in command's link")
        << QString() << QStringLiteral("n") << QStringLiteral("-v") << "链接以“-”开头"
        << QStringList{};
    QTest::newRow("{name} inside an option")
        << "PLAYER --meta-title={name} {link}" << script << link << QString()
        << QStringList{QStringLiteral("--meta-title=--script=x.lua"), link};
    QTest::newRow("{name} alone, a plain name")
        << "PLAYER {name} {link}" << QStringLiteral("Movie 1.mkv") << link << QString()
        << QStringList{QStringLiteral("Movie 1.mkv"), link};
}

void ResultListTest::cloudPlayRefusesANameThatWouldBeAnOption() {
    QFETCH(QString, ed2kTemplate);
    QFETCH(QString, name);
    QFETCH(QString, link);
    QFETCH(QString, refusal);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString player = RecordingPlayer(dir);
    QVERIFY(!player.isEmpty());
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    PlayerSettings settings;
    settings.program = player;
    settings.ed2kTemplate = ed2kTemplate.replace(QStringLiteral("PLAYER"), player);
    page.findPlayer(settings);
    QVERIFY(page.hasPlayer());
    AddRow(page, name, QStringLiteral("3"), link);
    const QString plainLink = QStringLiteral("ed2k://|file|ok.mkv|1|CD|/");
    AddRow(page, QStringLiteral("ok.mkv"), QStringLiteral("3"), plainLink);

    ModalWatcher watcher;
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    if (refusal.isEmpty()) {
        QTRY_COMPARE(Calls(dir).size(), 1);
        QCOMPARE(Calls(dir)[0], arguments.join(u'\n') + u'\n');
        QVERIFY(watcher.m_seen.isEmpty());
        return;
    }
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("云播放"));
    QVERIFY2(watcher.m_seen[0].text.contains(refusal), qPrintable(watcher.m_seen[0].text));
    QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Warning);
    // The next row plays; the one refused has started nothing before it.
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 1));
    QTRY_COMPARE(Calls(dir).size(), 1);
    QVERIFY2(Calls(dir)[0].contains(plainLink), qPrintable(Calls(dir)[0]));
    QCOMPARE(watcher.m_seen.size(), 1);
}

// Only a download link goes to the player: a magnet link or a .torrent file's address (or an
// indexer's download) to the torrent command, an eD2k link to the eD2k command. Any other link
// would be opened by whatever program its scheme names: a box titled 云播放 says it is not
// played.
void ResultListTest::cloudPlayTakesOnlyDownloadLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("route");  // the command's first word; empty: refused
    const QString torznab = QStringLiteral("torznab");
    const QString magnet = QStringLiteral("magnet");
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:00&dn=a" << magnet << "torrent";
    QTest::newRow("ed2k") << "ed2k://|file|x.avi|1|AB|/" << QStringLiteral("ed2k") << "ed2k";
    QTest::newRow("http .torrent") << "http://127.0.0.1/files/A.TORRENT?x=1" << magnet << "torrent";
    QTest::newRow("an indexer's download")
        << "https://127.0.0.1/dl/5?file=x" << torznab << "torrent";
    QTest::newRow("javascript:") << "javascript:alert(1)" << torznab << QString();
    QTest::newRow("file:") << "file:///etc/passwd" << torznab << QString();
    QTest::newRow("unknown scheme") << "quimb-test-scheme:run" << torznab << QString();
    QTest::newRow("a web page, not from an indexer")
        << "http://127.0.0.1/page.html" << magnet << QString();
    QTest::newRow("http without a host") << "http:///x.torrent" << magnet << QString();
}

void ResultListTest::cloudPlayTakesOnlyDownloadLinks() {
    QFETCH(QString, link);
    QFETCH(QString, engine);
    QFETCH(QString, route);
    QTemporaryDir dir;
    const QString player = RecordingPlayer(dir);
    QVERIFY(!player.isEmpty());
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    PlayerSettings settings;
    settings.program = player;
    settings.magnetTemplate = player + QStringLiteral(" torrent {link}");
    settings.ed2kTemplate = player + QStringLiteral(" ed2k {link}");
    page.findPlayer(settings);
    QVERIFY(page.hasPlayer());
    SearchResult row;
    row.name = QStringLiteral("a.mkv");
    row.link = link;
    row.engine = engine;
    // As an indexer's reader marks its items' links.
    row.linkIsDownload = engine == QLatin1String("torznab");
    AppendRows(page.model(), {row});

    ModalWatcher watcher;
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    if (!route.isEmpty()) {
        QTRY_COMPARE(Calls(dir).size(), 1);
        QCOMPARE(Calls(dir)[0], route + u'\n' + link + u'\n');
        QVERIFY(watcher.m_seen.isEmpty());
        return;
    }
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("云播放"));
    QVERIFY2(watcher.m_seen[0].text.contains(QStringLiteral("不是下载链接")),
             qPrintable(watcher.m_seen[0].text));
    QVERIFY2(watcher.m_seen[0].text.contains(link), qPrintable(watcher.m_seen[0].text));
    QVERIFY(Calls(dir).isEmpty());
}

// A row that took in rows of the same file shows their links in the link's tooltip, and the
// copy gives each of them, its own first.
void ResultListTest::aMergedRowShowsAndCopiesEveryLink() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    const QString hash = QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a");
    SearchResult merged;
    merged.name = QStringLiteral("a.iso");
    merged.siteSizeText = QStringLiteral("1.00 MB");
    merged.link = QStringLiteral("magnet:?xt=urn:btih:") + hash + QStringLiteral("&dn=a");
    merged.otherLinks = {QStringLiteral("magnet:?xt=urn:btih:") + hash + QStringLiteral("&tr=x"),
                         QStringLiteral("magnet:?xt=urn:btih:") + hash.toUpper()};
    AppendRows(page.model(), {merged});
    AddRow(page, QStringLiteral("b"), {}, QStringLiteral("magnet:?xt=urn:btih:11"));

    const QModelIndex linkCell = page.shown().index(0, LinkColumn);
    QCOMPARE(linkCell.data(Qt::DisplayRole).toString(), merged.link);
    const QString tip = linkCell.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(merged.link), qPrintable(tip));
    for (const QString& other : merged.otherLinks) QVERIFY2(tip.contains(other), qPrintable(tip));
    QCOMPARE(page.shown().index(0, NameColumn).data(Qt::ToolTipRole).toString(), merged.name);
    QCOMPARE(page.shown().index(1, LinkColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("magnet:?xt=urn:btih:11"));

    const QString all =
        QStringList{merged.link, merged.otherLinks[0], merged.otherLinks[1]}.join(u'\n');
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), all);
    page.list()->selectAll();
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             all + QStringLiteral("\nmagnet:?xt=urn:btih:11"));
}

// Several selected rows copy all their links; Ctrl+C copies as the menu does; Enter plays the
// current row; a double-click on no row does nothing.
void ResultListTest::severalRowsAndTheKeyboard() {
    PageFixture fixture(QStringLiteral("/nonexistent/player"));
    ResultListPage& page = fixture.m_page;
    for (int i = 0; i < 4; ++i)
        AddRow(page, QStringLiteral("n%1").arg(i), {}, QStringLiteral("link%1").arg(i));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 3));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      CentreOfRow(page, 1));
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("link1\nlink3"));
    QGuiApplication::clipboard()->clear();
    page.list()->setFocus();
    QTest::keyClick(page.list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("link1\nlink3"));
    // One row selected: its link alone, as always.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 2));
    QTest::keyClick(page.list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("link2"));

    ModalWatcher watcher;  // no player: playing says so
    // A box would be up and answered before the click returns.
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(100, 380));
    QCOMPARE(watcher.m_seen.size(), 0);
    QTest::keyClick(page.list(), Qt::Key_Return);
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("请先安装迅雷影音"));
}

namespace {

// Magnet rows with the site's size texts and eD2k rows with exact sizes, in the engines' order.
void AddMixedRows(ResultListPage& page) {
    const auto magnet = [&page](const char16_t* name, const char16_t* size) {
        SearchResult row;
        row.name = QString::fromUtf16(name);
        row.siteSizeText = QString::fromUtf16(size);
        row.link = QStringLiteral("magnet:?xt=urn:btih:") + row.name;
        AppendRows(page.model(), {row});
    };
    const auto ed2k = [&page](const char16_t* name, std::uint64_t size, std::uint32_t sources) {
        SearchResult row;
        row.engine = QStringLiteral("ed2k");
        row.name = QString::fromUtf16(name);
        row.size = size;
        row.sources = sources;
        row.link = QStringLiteral("ed2k://|file|%1|%2|00|/").arg(row.name).arg(size);
        AppendRows(page.model(), {row});
    };
    magnet(u"Beta ep 10", u"1.2 GB");
    ed2k(u"alpha", 3468186091u, 12);  // "3.23G"
    magnet(u"Gamma", u"864.50 MB");
    ed2k(u"delta", 734003200u, 3);  // "700.00M"
    magnet(u"Beta ep 2", u"700 KB");
}

QStringList ShownNames(ResultListPage& page) {
    QStringList names;
    const QAbstractItemModel* shown = page.list()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        names << shown->index(row, NameColumn).data().toString();
    return names;
}

void ClickHeader(ResultListPage& page, int column) {
    QHeaderView* header = page.list()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

}  // namespace

// A header click sorts ascending, the next descending, the third gives back the engines'
// order; sizes sort by bytes whatever their form, sources as numbers, rows without a value
// first.
void ResultListTest::sortsByEachColumnAndBack_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");
    QTest::newRow("name") << int{NameColumn}
                          << QStringList{"alpha", "Beta ep 2", "Beta ep 10", "delta", "Gamma"}
                          << QStringList{"Gamma", "delta", "Beta ep 10", "Beta ep 2", "alpha"};
    QTest::newRow("size") << int{SizeColumn}
                          << QStringList{"Beta ep 2", "delta", "Gamma", "Beta ep 10", "alpha"}
                          << QStringList{"alpha", "Beta ep 10", "Gamma", "delta", "Beta ep 2"};
    QTest::newRow("sources") << 2
                             << QStringList{"Beta ep 10", "Gamma", "Beta ep 2", "delta", "alpha"}
                             << QStringList{"alpha", "delta", "Beta ep 10", "Gamma", "Beta ep 2"};
    QTest::newRow("link") << int{LinkColumn}
                          << QStringList{"alpha", "delta", "Beta ep 10", "Beta ep 2", "Gamma"}
                          << QStringList{"Gamma", "Beta ep 2", "Beta ep 10", "delta", "alpha"};
}

void ResultListTest::sortsByEachColumnAndBack() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    AddMixedRows(page);
    const QStringList engines = ShownNames(page);
    ClickHeader(page, column);
    QCOMPARE(ShownNames(page), ascending);
    QVERIFY(page.list()->horizontalHeader()->isSortIndicatorShown());
    ClickHeader(page, column);
    QCOMPARE(ShownNames(page), descending);
    ClickHeader(page, column);
    QCOMPARE(ShownNames(page), engines);
    QVERIFY(!page.list()->horizontalHeader()->isSortIndicatorShown());

    // Sorted, a row that arrives goes to its place; the engines' rows keep their order and the
    // commands act on the row clicked.
    ClickHeader(page, column);
    SearchResult late;
    late.engine = QStringLiteral("ed2k");
    late.name = QStringLiteral("aardvark");
    late.size = 1;
    late.sources = 0;
    late.link = QStringLiteral("ed2k://|file|aardvark|1|00|/");
    AppendRows(page.model(), {late});
    QCOMPARE(page.itemText(5, NameColumn), QStringLiteral("aardvark"));
    // Smallest of each column but sources, where the three magnet rows have none.
    QCOMPARE(ShownNames(page).indexOf(QStringLiteral("aardvark")), column == SourcesColumn ? 3 : 0);
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {},
                      CentreOfRow(page, ShownNames(page).indexOf(QStringLiteral("aardvark"))));
    QCOMPARE(page.selectionMark(), 5);
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), late.link);
}

// A right-to-left override in a name would draw "gpj.exe" as "exe.jpg": the list shows the
// control as a mark, while the link copied, the filter and the sort use the text as it came.
void ResultListTest::bidiControlsAreShownAsMarksOnly() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    const QString name = QStringLiteral("holiday \u202Egpj.exe");
    const QString link = QStringLiteral("magnet:?xt=urn:btih:01&dn=holiday \u202Egpj.exe");
    AddRow(page, QStringLiteral("holiday ~"), {}, QStringLiteral("magnet:?xt=urn:btih:02"));
    AddRow(page, name, {}, link);
    AddRow(page, QStringLiteral("\u2067a\u2069 \u200Eb\u200F \u061C"), {},
           QStringLiteral("magnet:?xt=urn:btih:03"));
    const QAbstractItemModel* shown = page.list()->model();
    QCOMPARE(shown->index(1, NameColumn).data().toString(),
             QStringLiteral("holiday <U+202E>gpj.exe"));
    QCOMPARE(shown->index(1, NameColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("holiday <U+202E>gpj.exe"));
    QCOMPARE(shown->index(1, LinkColumn).data().toString(),
             QStringLiteral("magnet:?xt=urn:btih:01&dn=holiday <U+202E>gpj.exe"));
    QCOMPARE(shown->index(2, NameColumn).data().toString(),
             QStringLiteral("<U+2067>a<U+2069> <U+200E>b<U+200F> <U+061C>"));

    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 1));
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
    QCOMPARE(page.itemText(page.selectionMark(), NameColumn), name);

    // By the name itself "~" (U+007E) comes before U+202E; the mark's "<" would come first.
    ClickHeader(page, NameColumn);
    QCOMPARE(shown->index(0, NameColumn).data().toString(), QStringLiteral("holiday ~"));
    page.filterAction()->trigger();
    page.filterBar()->setText(QStringLiteral("\u202Egpj"));
    QCOMPARE(ShownNames(page), QStringList{QStringLiteral("holiday <U+202E>gpj.exe")});
    page.filterBar()->setText(QStringLiteral("U+202E"));
    QCOMPARE(ShownNames(page), QStringList{});
}

namespace {

// Rows of every kind with values that repeat (ties keep the engines' order) and some without
// one: magnet rows with odd size texts, eD2k rows with exact sizes and sources.
QList<SearchResult> MixedBlock(int block, int count) {
    QList<SearchResult> rows;
    for (int i = 0; i < count; ++i) {
        const int n = (block * 37 + i * 11) % 23;
        SearchResult row;
        row.name = QStringLiteral("%1 ep %2")
                       .arg(n % 2 ? QStringLiteral("Alpha") : QStringLiteral("beta"))
                       .arg(n % 12);
        if (n % 3 == 0) {
            row.siteSizeText =
                n % 2 ? QStringLiteral("%1 MB").arg(n % 5 * 100) : QStringLiteral("?");
        } else {
            row.engine = QStringLiteral("ed2k");
            row.size = 1048576u * static_cast<unsigned>(n % 7);
            row.sources = static_cast<std::uint32_t>(n % 4);
        }
        row.link = QStringLiteral("ed2k://|file|%1|%2|/").arg(block).arg(i);
        rows << row;
    }
    return rows;
}

QStringList ShownLinks(ResultListPage& page) {
    QStringList links;
    const QAbstractItemModel* shown = page.list()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        links << shown->index(row, LinkColumn).data().toString();
    return links;
}

}  // namespace

// Blocks of rows arriving while the list is sorted (and filtered) go to their places as a sort
// of the whole list would put them; the selected row stays selected, and the third click gives
// back the engines' order.
void ResultListTest::blocksArrivingWhileSortedGoToTheirPlaces_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("filter");
    for (const int column : {NameColumn, SizeColumn, SourcesColumn, LinkColumn}) {
        QTest::addRow("column %d", column) << column << false << QString();
        QTest::addRow("column %d, descending", column) << column << true << QString();
    }
    QTest::newRow("size, filtered") << int{SizeColumn} << false << QStringLiteral("alpha");
    QTest::newRow("name, descending, filtered")
        << int{NameColumn} << true << QStringLiteral("ep 1");
}

void ResultListTest::blocksArrivingWhileSortedGoToTheirPlaces() {
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, filter);
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    AppendRows(page.model(), MixedBlock(0, 40));
    ClickHeader(page, column);
    if (descending) ClickHeader(page, column);
    if (!filter.isEmpty()) {
        page.filterAction()->trigger();
        QTest::keyClicks(page.filterBar(), filter);
    }
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 2));
    const QString selected = ShownLinks(page)[2];

    for (int block = 1; block <= 5; ++block) {
        AppendRows(page.model(), MixedBlock(block, 30));
        const QStringList links = ShownLinks(page);
        // A whole sort of the same rows: the engines' order, then sorted afresh.
        ShownResultModel& shown = page.shown();
        shown.sort(-1);
        shown.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(links, ShownLinks(page));
        QVERIFY(links.size() < page.model().rowCount() || filter.isEmpty());
        QCOMPARE(page.model().rowCount(), 40 + 30 * block);
        const QModelIndexList selection = page.list()->selectionModel()->selectedRows(LinkColumn);
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection[0].data().toString(), selected);
        QCOMPARE(page.itemText(page.selectionMark(), LinkColumn), selected);
    }
    ClickHeader(page, column);
    if (!descending) ClickHeader(page, column);
    QVERIFY(!page.list()->horizontalHeader()->isSortIndicatorShown());
    QStringList engines;
    for (int row = 0; row < page.model().rowCount(); ++row)
        if (filter.isEmpty() || ResultFilter::parse(filter).matches(*page.model().at(row)))
            engines << page.itemText(row, LinkColumn);
    QCOMPARE(ShownLinks(page), engines);
}

// Ctrl+F opens the bar; every word must be in the name, bounds apply to the bytes; Escape or
// emptying the bar closes it and every row is back.
void ResultListTest::filterBarNarrowsByWordsAndSize_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a word, any case") << "BETA" << QStringList{"Beta ep 10", "Beta ep 2"};
    QTest::newRow("every word") << "e l" << QStringList{"delta"};
    QTest::newRow("above") << "size>700M" << QStringList{"Beta ep 10", "alpha", "Gamma"};
    QTest::newRow("at least") << "size>=700M"
                              << QStringList{"Beta ep 10", "alpha", "Gamma", "delta"};
    QTest::newRow("below") << "size<1G" << QStringList{"Gamma", "delta", "Beta ep 2"};
    QTest::newRow("both, spaced") << "size > 700 MB size<2G" << QStringList{"Beta ep 10", "Gamma"};
    QTest::newRow("word and bound") << "ep size<1g" << QStringList{"Beta ep 2"};
    QTest::newRow("no bound is a word") << "size>lots" << QStringList{};
}

void ResultListTest::filterBarNarrowsByWordsAndSize() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    AddMixedRows(page);
    const QStringList all = ShownNames(page);
    QVERIFY(page.filterBar()->isHidden());
    const int fullHeight = page.list()->height();

    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.list()->setFocus();
    QTest::keyClick(page.list(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(page.isFilterOpen());
    QCOMPARE(QApplication::focusWidget(), page.filterBar());
    QVERIFY(page.list()->height() < fullHeight);  // the bar takes a line under the list
    QCOMPARE(page.filterCount()->text(), QStringLiteral("显示 5 / 共 5"));
    QTest::keyClicks(page.filterBar(), text);
    QCOMPARE(ShownNames(page), shown);
    QCOMPARE(page.model().rowCount(), 5);  // the engines' rows are all still there
    QVERIFY(page.filterCount()->isVisible());
    QCOMPARE(page.filterCount()->text(), QStringLiteral("显示 %1 / 共 5").arg(shown.size()));
    // A row that arrives counts in the whole, and in the shown rows only if it passes.
    SearchResult late;
    late.name = QStringLiteral("zzz-late");
    late.siteSizeText = QStringLiteral("9 TB");
    late.link = QStringLiteral("magnet:?xt=urn:btih:late");
    AppendRows(page.model(), {late});
    QCOMPARE(page.filterCount()->text(),
             QStringLiteral("显示 %1 / 共 6").arg(ShownNames(page).size()));

    QTest::keyClick(page.filterBar(), Qt::Key_Escape);
    QVERIFY(!page.isFilterOpen());
    QVERIFY(page.filterCount()->isHidden());
    QCOMPARE(ShownNames(page), all + QStringList{QStringLiteral("zzz-late")});
    QCOMPARE(page.list()->height(), fullHeight);

    // From the menu; emptied by the user, the bar closes too.
    page.filterAction()->trigger();
    QVERIFY(page.isFilterOpen());
    QTest::keyClicks(page.filterBar(), QStringLiteral("xy"));
    QCOMPARE(ShownNames(page), QStringList{});
    QTest::keyClick(page.filterBar(), Qt::Key_Backspace);
    QVERIFY(page.isFilterOpen());
    QTest::keyClick(page.filterBar(), Qt::Key_Backspace);
    QVERIFY(!page.isFilterOpen());
    QCOMPARE(ShownNames(page), all + QStringList{QStringLiteral("zzz-late")});
}

// Rows a search appends reach the list together on a later turn of the event loop, in the
// store's order, also a block larger than one turn takes, while the list is sorted and a row is
// selected.
void ResultListTest::batchedDeliveriesKeepTheEnginesOrder() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    ResultStore& store = *page.model().store();
    RowBatcher batcher(page.model());
    QSignalSpy drained(&batcher, &RowBatcher::drained);
    // As a search delivers them: into its store, then a word to the list.
    const auto deliver = [&](const QList<SearchResult>& rows) {
        for (const SearchResult& row : rows) store.append(row);
        batcher.rowsAppended();
    };
    deliver(MixedBlock(0, 40));
    QCOMPARE(page.model().rowCount(), 0);  // not yet: on the next frame
    QVERIFY(drained.wait());
    ClickHeader(page, SizeColumn);
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 3));
    const QString selected = ShownLinks(page)[3];

    int block = 1;
    for (const int rows : {30, 25, 10, 20000, 7, 1}) deliver(MixedBlock(block++, rows));
    QVERIFY(!batcher.isEmpty());
    QVERIFY(drained.wait());
    QVERIFY(batcher.isEmpty());
    QCOMPARE(page.model().rowCount(), store.size());
    QCOMPARE(page.list()->model()->rowCount(), store.size());
    const QStringList links = ShownLinks(page);
    page.shown().sort(-1);
    const QStringList inStoreOrder = ShownLinks(page);
    for (int row = 0; row < store.size(); ++row) QCOMPARE(inStoreOrder[row], store.at(row)->link);
    page.shown().sort(SizeColumn);
    QCOMPARE(ShownLinks(page), links);
    const QModelIndexList selection = page.list()->selectionModel()->selectedRows(LinkColumn);
    QCOMPARE(selection.size(), 1);
    QCOMPARE(selection[0].data().toString(), selected);
}

// A row of a search on every engine takes in another of the same content: its new sources
// show at once, also while rows after it wait for their turn, and sorted by them it moves to
// its new place.
void ResultListTest::aRowThatTakesInAnotherMovesToItsNewPlace() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    const auto row = [](const QString& link, std::uint32_t sources) {
        SearchResult result;
        result.name = link;
        result.size = 1048576;
        result.sources = sources;
        result.link = link;
        result.engine = QStringLiteral("ed2k");
        return result;
    };
    ResultStore& store = *page.model().store();
    RowBatcher batcher(page.model());
    QSignalSpy drained(&batcher, &RowBatcher::drained);
    store.append(row(QStringLiteral("a"), 5));
    store.append(row(QStringLiteral("b"), 10));
    batcher.rowsAppended();
    QVERIFY(drained.wait());
    ClickHeader(page, SourcesColumn);  // fewest first
    QCOMPARE(ShownLinks(page), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // "c" waits for the next frame when "a" takes in 20 sources.
    store.append(row(QStringLiteral("c"), 1));
    batcher.rowsAppended();
    store.replace(0, row(QStringLiteral("a"), 25));
    page.model().showChangedRow(0);
    QVERIFY(!batcher.isEmpty());
    QCOMPARE(page.itemText(0, SourcesColumn), QStringLiteral("25"));
    QCOMPARE(ShownLinks(page), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QVERIFY(drained.wait());
    QCOMPARE(ShownLinks(page),
             (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    // What the page learns of a row goes into the store too.
    page.model().replaceRow(2, row(QStringLiteral("c"), 30));
    QCOMPARE(store.at(2)->sources, 30u);
    QCOMPARE(ShownLinks(page),
             (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

// A row that passed the limits only because it does not tell its size, sources or type says so
// in its tooltip; one that tells them shows its text alone.
void ResultListTest::aRowKeptForWhatItDoesNotTellSaysSo() {
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    SearchConstraints limits;
    limits.fileType = FileType::Video;
    limits.minSize = 1;
    limits.minSources = 2;
    page.model().setConstraints(limits);
    SearchResult told;
    told.name = QStringLiteral("film.mkv");
    told.size = 5;
    told.sources = 3;
    told.link = QStringLiteral("ed2k://|file|film.mkv|5|00|/");
    SearchResult untold;
    untold.name = QStringLiteral("Film.2026.1080p.x264-GRP");
    untold.siteSizeText = QStringLiteral("未知");
    untold.link = QStringLiteral("magnet:?xt=urn:btih:01");
    AppendRows(page.model(), {told, untold});
    const QAbstractItemModel* shown = page.list()->model();
    QCOMPARE(shown->index(0, NameColumn).data(Qt::ToolTipRole).toString(), told.name);
    const QString tip = shown->index(1, SizeColumn).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(QStringLiteral("未知\n")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("大小未知")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("来源数未知")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("扩展名不明")), qPrintable(tip));
}

// Sorted or filtered, a row is sky blue when the row above it on screen has its name, never
// because of the row above it in the engines' order.
void ResultListTest::theRepeatedNameColourFollowsTheRowsAsShown() {
    const QColor black(0, 0, 0), skyBlue(0, 204, 255);
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    AddRow(page, QStringLiteral("B"), {}, QStringLiteral("l1"));
    AddRow(page, QStringLiteral("A"), {}, QStringLiteral("l2"));
    AddRow(page, QStringLiteral("C"), {}, QStringLiteral("l3"));
    AddRow(page, QStringLiteral("A"), {}, QStringLiteral("l4"));
    AddRow(page, QStringLiteral("A"), {}, QStringLiteral("l5"));
    const QAbstractItemModel* shown = page.list()->model();
    const auto colours = [shown] {
        QList<QColor> each;
        for (int row = 0; row < shown->rowCount(); ++row)
            each << shown->index(row, SizeColumn).data(Qt::ForegroundRole).value<QColor>();
        return each;
    };
    QCOMPARE(colours(), (QList<QColor>{black, black, black, black, skyBlue}));

    ClickHeader(page, NameColumn);  // A A A B C
    QCOMPARE(ShownNames(page), (QStringList{"A", "A", "A", "B", "C"}));
    QCOMPARE(colours(), (QList<QColor>{black, skyBlue, skyBlue, black, black}));
    // A row that arrives in the sorted list takes its colour from its place on screen.
    AddRow(page, QStringLiteral("B"), {}, QStringLiteral("l6"));
    QCOMPARE(ShownNames(page), (QStringList{"A", "A", "A", "B", "B", "C"}));
    QCOMPARE(colours(), (QList<QColor>{black, skyBlue, skyBlue, black, skyBlue, black}));

    ClickHeader(page, NameColumn);  // descending
    ClickHeader(page, NameColumn);  // the engines' order: B A C A A B
    page.openFilter();
    QTest::keyClicks(page.filterBar(), QStringLiteral("b"));
    QCOMPARE(ShownNames(page), (QStringList{"B", "B"}));
    QCOMPARE(colours(), (QList<QColor>{black, skyBlue}));
    page.closeFilter();
    QCOMPARE(colours(), (QList<QColor>{black, black, black, black, skyBlue, black}));
}

// A download link's apikey= (any case, also jackett_apikey=) shows as "…" in the link column
// and its tooltip, the other links of the row too; copying takes the whole links.
void ResultListTest::anIndexersKeyIsMaskedOnScreenOnly_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("shown");
    QTest::newRow("jackett") << "http://127.0.0.1:9117/dl/x/?jackett_apikey=s3cr3t&path=Q1&file=a"
                             << "http://127.0.0.1:9117/dl/x/?jackett_apikey=…&path=Q1&file=a";
    QTest::newRow("prowlarr, last") << "http://127.0.0.1:9696/1/download?link=Q2&APIKEY=s3cr3t"
                                    << "http://127.0.0.1:9696/1/download?link=Q2&APIKEY=…";
    QTest::newRow("first, with a fragment") << "http://h/api?apikey=s3cr3t#x"
                                            << "http://h/api?apikey=…#x";
    QTest::newRow("another parameter") << "http://h/get?myapikey=a&key=b"
                                       << "http://h/get?myapikey=a&key=b";
}

void ResultListTest::anIndexersKeyIsMaskedOnScreenOnly() {
    QFETCH(QString, link);
    QFETCH(QString, shown);
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    SearchResult row;
    row.name = QStringLiteral("a.iso");
    row.siteSizeText = QStringLiteral("1.00 MB");
    row.link = link;
    row.otherLinks = {QStringLiteral("http://h/dl?apikey=0th3r&id=2")};
    AppendRows(page.model(), {row});
    const QModelIndex cell = page.shown().index(0, LinkColumn);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(shown) && tip.contains(QStringLiteral("http://h/dl?apikey=…&id=2")),
             qPrintable(tip));
    QVERIFY2(!tip.contains(QStringLiteral("s3cr3t")) && !tip.contains(QStringLiteral("0th3r")),
             qPrintable(tip));

    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    page.copyLinkAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), link + u'\n' + row.otherLinks[0]);
}

QUIMB_GUI_TEST_MAIN(ResultListTest)
// 文件列表 on a .torrent link: the files with their sizes, sortable by size, and the row's size
// from the torrent once known; the window closes at any time.
void ResultListTest::torrentFilesListWhatATorrentHolds() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("影片")));
    const struct {
        const char* path;
        int size;
    } files[] = {{"影片/第一集.mp4", 300000}, {"影片/说明.txt", 1000}, {"影片/第二集.mp4", 200000}};
    for (const auto& file : files) {
        QFile out(dir.filePath(QString::fromUtf8(file.path)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(file.size, 'q'));
    }
    lt::file_storage storage;
    lt::add_files(storage, dir.filePath(QStringLiteral("影片")).toStdString());
    lt::create_torrent torrent(storage, 16384);
    lt::set_piece_hashes(torrent, dir.path().toStdString());
    std::string body;
    lt::bencode(std::back_inserter(body), torrent.generate());
    RawHttpServer server;
    server.SetResponse(
        "HTTP/1.1 200 OK\r\nContent-Type: application/x-bittorrent\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);

    NetworkThread network;
    PageFixture fixture(QStringLiteral("/nonexistent"));
    ResultListPage& page = fixture.m_page;
    TorrentSessionSettings settings;  // no DHT, nothing to dial
    page.setMetadataFetchers([&network, &settings](QObject* parent) {
        return new MetadataFetcher(network, settings, parent);
    });
    SearchResult row;
    row.name = QStringLiteral("影片");
    row.link =
        QStringLiteral("http://%1/download?id=7").arg(QString::fromStdString(server.hostPort()));
    row.linkIsDownload = true;
    row.engine = QStringLiteral("torznab");
    AppendRows(page.model(), {row});
    AddRow(page, QStringLiteral("ed2k"), QStringLiteral("3"),
           QStringLiteral("ed2k://|file|a|1|00|/"));
    // Only a torrent's row offers it.
    for (const int at : {1, 0}) {
        QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, at));
        const auto menu = page.createListMenu();
        QCOMPARE(menu->actions().contains(page.torrentFilesAction()), at == 0);
    }
    QCOMPARE(page.model().itemText(0, SizeColumn), QString());

    QTest::keyClick(page.list(), Qt::Key_I, Qt::ControlModifier);
    QPointer<TorrentFilesDialog> dialog = page.window()->findChild<TorrentFilesDialog*>();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY2(dialog->fileTable()->isVisible(), qPrintable(dialog->statusLabel()->text()));
    QTableWidget* table = dialog->fileTable();
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(dialog->statusLabel()->text().startsWith(QStringLiteral("3 个文件，共 ")));
    table->sortByColumn(1, Qt::DescendingOrder);
    QStringList paths;
    for (int i = 0; i < 3; ++i) paths << table->item(i, 0)->text();
    QCOMPARE(paths,
             (QStringList{QStringLiteral("影片/第一集.mp4"), QStringLiteral("影片/第二集.mp4"),
                          QStringLiteral("影片/说明.txt")}));
    SearchResult sized;
    sized.size = 501000;
    QCOMPARE(page.model().itemText(0, SizeColumn), ResultSizeText(sized));
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
}

// 云播放 of a magnet with no magnet command set: the torrent streams from the swarm and the
// player gets one argument, the local address, whose bytes are the video's; the player's end
// ends the play.
void ResultListTest::cloudPlayOfATorrentHandsThePlayerItsStream() {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer ends a child forked from threads (the player), and libtorrent's own
    // threads are not instrumented: the play is left to the other builds.
    QSKIP("the player's fork and libtorrent are outside the thread sanitizer's reach");
#endif
    devnet::TorrentSwarm swarm;
    std::string error;
    QVERIFY2(swarm.start(&error), error.c_str());
    QTemporaryDir dir;
    const QString player = dir.filePath(QStringLiteral("player"));
    QFile script(player);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
        "exec curl -s -r 0-99 -o \"$0.out\" \"$1\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    NetworkThread network;
    PageFixture fixture(player);
    ResultListPage& page = fixture.m_page;
    // The play takes its session and cache from the environment, as the window's do.
    qputenv("QUIMB_DHT_BOOTSTRAP", QByteArray::fromStdString(swarm.bootstrap()));
    qputenv("QUIMB_BT_LISTEN", "127.0.0.1:0");
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    page.setTorrentPlays([&network](QObject* parent) { return new TorrentPlay(network, parent); },
                         [](const QString& link) {
                             TorrentPlayRequest request;
                             request.link = link;
                             return request;
                         });
    AddRow(page, QStringLiteral("quimb-sample"), {}, QString::fromStdString(swarm.magnet(0)));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, CentreOfRow(page, 0));
    page.playAction()->trigger();
    QPointer<TorrentPlayDialog> dialog = page.window()->findChild<TorrentPlayDialog*>();
    QVERIFY(dialog != nullptr);
    QSignalSpy started(dialog.data(), &TorrentPlayDialog::playerStarted);
    QVERIFY(started.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 30000);

    QFile args(player + QStringLiteral(".args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = args.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("http://127.0.0.1:"), lines[0].constData());
    QFile out(player + QStringLiteral(".out"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    QCOMPARE(bytes.size(), 100);
    for (int i = 0; i < bytes.size(); ++i)
        QCOMPARE(static_cast<std::uint8_t>(bytes[i]), devnet::TorrentSwarm::videoByte(i));
    for (const char* name : {"QUIMB_DHT_BOOTSTRAP", "QUIMB_BT_LISTEN", "XDG_CACHE_HOME"})
        qunsetenv(name);
}

#include "ResultListTest.moc"
