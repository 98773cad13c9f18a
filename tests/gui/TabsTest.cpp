// The window's result tabs, the search on every engine, the keyword history and the hand-off of
// links to the desktop's download program: the real window on the simulated network.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "GuiFixture.h"
#include "GuiTestMain.h"
#include "ListRows.h"
#include "ModalWatcher.h"
#include "WindowParts.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "gui/AdvancedSearchRow.h"
#include "gui/LinkHandoff.h"
#include "gui/ResultListPage.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/WindowSearch.h"

using namespace window_parts;

namespace {

// Every name in the tab's list.
QStringList NamesOf(ResultListPage& page) {
    QStringList names;
    for (int row = 0; row < page.model().rowCount(); ++row)
        names << page.itemText(row, ResultListModel::NameColumn);
    return names;
}

// Types keyword into the keyword box and presses Enter, or Ctrl+Enter for a new tab.
void TypeAndSearch(MainWindow& dialog, const QString& keyword, bool newTab) {
    keywordEdit(dialog)->setFocus();
    keywordEdit(dialog)->setText(keyword);
    QTest::keyClick(keywordEdit(dialog), Qt::Key_Return,
                    newTab ? Qt::ControlModifier : Qt::NoModifier);
}

// A desktop of the test's own for the hand-off: a recorder program, a desktop entry for it and a
// mimeapps.list that makes it the program for the types given; nothing of the user's.
struct RecordingDesktop {
    QTemporaryDir home;
    QString data = home.filePath(QStringLiteral("data"));
    QString config = home.filePath(QStringLiteral("config"));
    QString record = home.filePath(QStringLiteral("calls"));
    QString script = home.filePath(QStringLiteral("record.sh"));

    RecordingDesktop() {
        QDir().mkpath(data + QStringLiteral("/applications"));
        QDir().mkpath(config);
        QDir().mkpath(home.filePath(QStringLiteral("empty")));
        // Each call: its arguments, one per line, then a line "--end--".
        write(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
                                     "'%1'; done\nprintf -- '--end--\\n' >> '%1'\n")
                          .arg(record));
        QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray empty = home.filePath(QStringLiteral("empty")).toUtf8();
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_DIRS", empty);
        qputenv("XDG_CONFIG_DIRS", empty);
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
    }
    static void write(const QString& path, const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
    }
    // The recorder is the desktop's program for each of types (mime types, or
    // x-scheme-handler/SCHEME); none with no types.
    void handle(const QStringList& types) {
        const QString entry = data + QStringLiteral("/applications/test-recorder.desktop");
        const QString list = config + QStringLiteral("/mimeapps.list");
        if (types.isEmpty()) {
            QFile::remove(entry);
            QFile::remove(list);
            return;
        }
        write(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\n"
                                    "Exec=\"%1\" %u\nMimeType=%2;\n")
                         .arg(script, types.join(u';')));
        QString defaults = QStringLiteral("[Default Applications]\n");
        for (const QString& type : types)
            defaults += type + QStringLiteral("=test-recorder.desktop\n");
        write(list, defaults);
    }
    // The arguments of each call so far.
    QStringList calls() const {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList found;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& call : text.split(QStringLiteral("--end--\n"), Qt::SkipEmptyParts))
            found << call.chopped(1);  // the argument's own line end
        return found;
    }
};

}  // namespace

class TabsTest : public QObject {
    Q_OBJECT
private slots:
    void twoTabsSearchAtOnceAndStopApart();
    void closingARunningTabEndsItsSearch();
    void tabsAndHistoryComeBackAfterARestart();
    void historyCanBeTurnedOffAndCleared();
    void everyEngineAtOnceShowsTheEngineColumn();
    void linksGoWholeToTheDesktopsDownloadProgram();
    void onlyDownloadLinksAreHandedOver();
    void aSettingsFileWithManyTabsRestoresAtMostFifty();
    void theDesktopEntrysExecLineGivesTheCommand_data();
    void theDesktopEntrysExecLineGivesTheCommand();
    void theAdvancedRowNarrowsTheServersSearch();
    void keywordsAreTrimmedAndSpacesAreNoKeyword();
};

// An eD2k search held open by a silent server in one tab, a magnet search in another: both run
// at once, each list gets its own keyword's rows, and stopping one leaves the other running.
void TabsTest::twoTabsSearchAtOnceAndStopApart() {
    GuiFixture gui;
    gui.addSilentEd2kServers(1);
    devnet::Ed2kServerConfig answering;
    answering.hits = 3;
    devnet::Ed2kServer& server = gui.net.addEd2kServer(answering);
    gui.net.magnet.setTotalHits(25);
    gui.net.magnet.setDelayMs(400);
    MainWindow& dialog = gui.open({5000, 60000, 60000});
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTabWidget* tabs = resultTabs(dialog);
    QCOMPARE(tabs->count(), 1);
    // In the window's menu too.
    QVERIFY(dialog.actions().contains(newTabSearchAction(dialog)));
    QCOMPARE(newTabSearchAction(dialog)->text(), QStringLiteral("在新标签页中搜索"));
    QVERIFY(!tabs->tabBar()->isVisible());  // one tab: no tab bar, the list page alone

    engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
    TypeAndSearch(dialog, QStringLiteral("alpha"), false);
    QCOMPARE(tabs->count(), 1);
    QTRY_COMPARE(searchTabs(dialog).resultPageAt(0)->model().rowCount(), 3);
    QVERIFY(isSearching(dialog, 0));
    QCOMPARE(tabs->tabText(0), QStringLiteral("alpha (3) …"));

    engineButton(dialog, MagnetEngine::kId)->setChecked(true);
    TypeAndSearch(dialog, QStringLiteral("beta"), true);
    QCOMPARE(tabs->count(), 2);
    QVERIFY(tabs->tabBar()->isVisible());
    QCOMPARE(searchTabs(dialog).currentResultTab(), 1);
    QVERIFY(isSearching(dialog, 0));
    QVERIFY(isSearching(dialog, 1));
    QVERIFY(!searchButton(dialog)->isEnabled());

    // Stopped while both run: the other goes on.
    stopAction(dialog)->trigger();
    QTRY_VERIFY(!isSearching(dialog, 1));
    QVERIFY(isSearching(dialog, 0));
    QTRY_VERIFY(countLabel(dialog)->text().endsWith(QStringLiteral("（已停止）")));
    QCOMPARE(
        tabs->tabText(1),
        QStringLiteral("beta (%1)").arg(searchTabs(dialog).resultPageAt(1)->model().rowCount()));
    QVERIFY(searchButton(dialog)->isEnabled());

    // Searched again in its own tab: it ends with its own rows, the eD2k tab still runs.
    searchAgainAction(dialog)->trigger();
    QVERIFY(isSearching(dialog, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 1), 20000);
    QCOMPARE(searchTabs(dialog).resultPageAt(1)->model().rowCount(), 25);
    QCOMPARE(tabs->tabText(1), QStringLiteral("beta (25)"));
    QCOMPARE(countLabel(dialog)->text(), QStringLiteral("共搜到：25"));
    QVERIFY(isSearching(dialog, 0));
    for (const QString& name : NamesOf(*searchTabs(dialog).resultPageAt(1)))
        QVERIFY2(name.contains(QStringLiteral("beta"), Qt::CaseInsensitive), qPrintable(name));
    for (const QString& name : NamesOf(*searchTabs(dialog).resultPageAt(0)))
        QVERIFY2(name.contains(QStringLiteral("alpha"), Qt::CaseInsensitive), qPrintable(name));
    QCOMPARE(server.keywords(), std::vector<std::string>{"alpha"});

    // Back on the eD2k tab: its keyword, its count, its running search.
    tabs->setCurrentIndex(0);
    QCOMPARE(keywordEdit(dialog)->text(), QStringLiteral("alpha"));
    QVERIFY(!searchButton(dialog)->isEnabled());
    QVERIFY(stopAction(dialog)->isEnabled());
    stopAction(dialog)->trigger();
    QTRY_VERIFY(!isSearching(dialog, 0));
    QCOMPARE(countLabel(dialog)->text(), QStringLiteral("共搜到：3（已停止）"));
    QCOMPARE(searchTabs(dialog).resultPageAt(0)->model().rowCount(), 3);
}

// Ctrl+W, or the tab's close button, ends the tab's search with it; the last tab stays.
void TabsTest::closingARunningTabEndsItsSearch() {
    GuiFixture gui;
    gui.addSilentEd2kServers(1);
    MainWindow& dialog = gui.open({5000, 60000, 60000});
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
    TypeAndSearch(dialog, QStringLiteral("first"), false);
    TypeAndSearch(dialog, QStringLiteral("second"), true);
    TypeAndSearch(dialog, QStringLiteral("third"), true);
    QCOMPARE(resultTabs(dialog)->count(), 3);
    for (int tab = 0; tab < 3; ++tab) QVERIFY(isSearching(dialog, tab));

    QPointer<ResultListPage> closed = searchTabs(dialog).resultPageAt(1);
    resultTabs(dialog)->setCurrentIndex(1);
    QTest::keyClick(keywordEdit(dialog), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(closed.isNull());
    QCOMPARE(resultTabs(dialog)->count(), 2);
    QCOMPARE(searchTabs(dialog).tabKeyword(0), QStringLiteral("first"));
    QCOMPARE(searchTabs(dialog).tabKeyword(1), QStringLiteral("third"));
    QVERIFY(isSearching(dialog, 0));
    QVERIFY(isSearching(dialog, 1));

    closed = searchTabs(dialog).resultPageAt(0);
    emit resultTabs(dialog)->tabCloseRequested(0);
    QVERIFY(closed.isNull());
    QCOMPARE(resultTabs(dialog)->count(), 1);
    QVERIFY(!resultTabs(dialog)->tabBar()->isVisible());
    // The last tab is not closed; stopped, the window is as after any stopped search.
    QTest::keyClick(keywordEdit(dialog), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(resultTabs(dialog)->count(), 1);
    stopAction(dialog)->trigger();
    QTRY_VERIFY(!isSearching(dialog));
    QVERIFY(searchButton(dialog)->isEnabled());
    QVERIFY(!stopAction(dialog)->isVisible());
}

// At closing the tabs' keywords and engines go to the settings file; at the next start they
// are back without a search, which F5 then runs.
void TabsTest::tabsAndHistoryComeBackAfterARestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    {
        GuiFixture gui;
        gui.net.magnet.setTotalHits(5);
        StoredSettings settings(path);
        gui.create().useSettings(&settings);
        MainWindow& dialog = gui.run();
        TypeAndSearch(dialog, QStringLiteral("alpha"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 0), 20000);
        engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
        TypeAndSearch(dialog, QStringLiteral("beta"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 1), 20000);
        TypeAndSearch(dialog, QStringLiteral("alpha"),
                      false);  // searched again: once in the history
        engineButton(dialog, MagnetEngine::kId)->setChecked(true);
        TypeAndSearch(dialog, QStringLiteral("gamma"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 2), 20000);
        QCOMPARE(searchTabs(dialog).searchHistory(),
                 (QStringList{QStringLiteral("gamma"), QStringLiteral("alpha"),
                              QStringLiteral("beta")}));
        resultTabs(dialog)->setCurrentIndex(1);
        dialog.done(QDialog::Accepted);
    }
    GuiFixture gui;
    gui.net.magnet.setTotalHits(5);
    StoredSettings settings(path);
    gui.create().useSettings(&settings);
    MainWindow& dialog = gui.run();
    QCOMPARE(resultTabs(dialog)->count(), 3);
    const QStringList keywords = {QStringLiteral("alpha"), QStringLiteral("alpha"),
                                  QStringLiteral("gamma")};
    const QString engines[] = {MagnetEngine::kId, Ed2kEngine::kId, MagnetEngine::kId};
    for (int tab = 0; tab < 3; ++tab) {
        QCOMPARE(searchTabs(dialog).tabKeyword(tab), keywords[tab]);
        QCOMPARE(searchTabs(dialog).tabEngine(tab), engines[tab]);
        QCOMPARE(resultTabs(dialog)->tabText(tab), keywords[tab]);
        QCOMPARE(searchTabs(dialog).resultPageAt(tab)->model().rowCount(), 0);
        QVERIFY(!isSearching(dialog, tab));
        // The empty list says how to fill it.
        QCOMPARE(searchTabs(dialog).resultPageAt(tab)->emptyHint(),
                 QStringLiteral("按 F5 重新搜索"));
    }
    QVERIFY(searchTabs(dialog).resultPageAt(1)->isEmptyHintShown());
    QCOMPARE(searchTabs(dialog).currentResultTab(), 1);
    QCOMPARE(keywordEdit(dialog)->text(), QStringLiteral("alpha"));
    QVERIFY(gui.net.magnet.requests().empty());  // nothing searched at start
    QCOMPARE(
        searchTabs(dialog).searchHistory(),
        (QStringList{QStringLiteral("gamma"), QStringLiteral("alpha"), QStringLiteral("beta")}));
    // The keyword box offers them as one types.
    QCompleter* completer = keywordEdit(dialog)->completer();
    QVERIFY(completer != nullptr);
    completer->setCompletionPrefix(QStringLiteral("a"));
    QCOMPARE(completer->currentCompletion(), QStringLiteral("gamma"));

    resultTabs(dialog)->setCurrentIndex(2);
    QVERIFY(searchTabs(dialog).resultPageAt(2)->isEmptyHintShown());
    QTest::keyClick(&dialog, Qt::Key_F5);
    QVERIFY(isSearching(dialog, 2));
    QVERIFY(!searchTabs(dialog).resultPageAt(2)->isEmptyHintShown());
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 2), 20000);
    QCOMPARE(searchTabs(dialog).resultPageAt(2)->model().rowCount(), 5);
    QCOMPARE(resultTabs(dialog)->tabText(2), QStringLiteral("gamma (5)"));
    QVERIFY(searchTabs(dialog).resultPageAt(0)->isEmptyHintShown());
    QVERIFY(!gui.net.magnet.requests().empty());
    QCOMPARE(searchTabs(dialog).resultPageAt(0)->model().rowCount(), 0);
}

// Turned off in the settings, no keyword is kept nor any tab; 清除搜索历史 forgets them.
void TabsTest::historyCanBeTurnedOffAndCleared() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    {
        GuiFixture gui;
        StoredSettings settings(path);
        gui.create().useSettings(&settings);
        MainWindow& dialog = gui.run();
        QVERIFY(dialog.actions().contains(clearHistoryAction(dialog)));
        QCOMPARE(clearHistoryAction(dialog)->text(), QStringLiteral("清除搜索历史"));
        TypeAndSearch(dialog, QStringLiteral("alpha"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
        QCOMPARE(searchTabs(dialog).searchHistory(), QStringList{QStringLiteral("alpha")});
        clearHistoryAction(dialog)->trigger();
        QVERIFY(searchTabs(dialog).searchHistory().isEmpty());
        QVERIFY(
            !QSettings(path, QSettings::NativeFormat).contains(QStringLiteral("search/history")));
        // Turned off in the settings dialog.
        SettingsDialog settingsDialog(settings, &dialog);
        QVERIFY(child<QCheckBox>(settingsDialog, QStringLiteral("historyBox"))->isChecked());
        child<QCheckBox>(settingsDialog, QStringLiteral("historyBox"))->setChecked(false);
        settingsDialog.accept();
        QVERIFY(!settings.keepsSearchHistory());
        TypeAndSearch(dialog, QStringLiteral("beta"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
        QVERIFY(searchTabs(dialog).searchHistory().isEmpty());
        dialog.done(QDialog::Accepted);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(!written.contains("alpha") && !written.contains("beta"), written.constData());
}

// 全部引擎, after the engines: one search on all of them, one list, each row's engine in a
// fifth column that a single engine's search hides again.
void TabsTest::everyEngineAtOnceShowsTheEngineColumn() {
    GuiFixture gui;
    devnet::Ed2kServerConfig answering;
    answering.hits = 4;
    gui.net.addEd2kServer(answering);
    gui.net.magnet.setTotalHits(6);
    MainWindow& dialog = gui.open();
    QRadioButton* all = engineButton(dialog, QString::fromLatin1(WindowSearch::kAllEngines));
    QVERIFY(all != nullptr);
    QCOMPARE(all->text(), QStringLiteral("全部引擎"));
    QVERIFY(all->isVisible());
    // After the engines: beside them, or on the next row of a narrow window.
    const QRadioButton* ed2k = engineButton(dialog, Ed2kEngine::kId);
    QVERIFY(all->y() > ed2k->y() || (all->y() == ed2k->y() && all->x() > ed2k->x()));
    QTableView* list = searchTabs(dialog).resultPage()->list();
    QVERIFY(list->isColumnHidden(ResultListModel::EngineColumn));

    all->setChecked(true);
    TypeAndSearch(dialog, QStringLiteral("movie"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
    QVERIFY(!list->isColumnHidden(ResultListModel::EngineColumn));
    QCOMPARE(list->model()->headerData(ResultListModel::EngineColumn, Qt::Horizontal).toString(),
             QStringLiteral("引擎"));
    ResultListPage& page = *searchTabs(dialog).resultPage();
    QCOMPARE(page.model().rowCount(), 10);
    QMap<QString, int> perEngine;
    for (int row = 0; row < page.model().rowCount(); ++row) {
        const QString link = page.itemText(row, ResultListModel::LinkColumn);
        const QString engine = page.itemText(row, ResultListModel::EngineColumn);
        perEngine[engine] += 1;
        QCOMPARE(engine, link.startsWith(QLatin1String("ed2k:")) ? QStringLiteral("电驴引擎")
                                                                 : QStringLiteral("磁力引擎"));
    }
    QCOMPARE(perEngine.size(), 2);

    engineButton(dialog, MagnetEngine::kId)->setChecked(true);
    TypeAndSearch(dialog, QStringLiteral("movie"), false);
    QVERIFY(list->isColumnHidden(ResultListModel::EngineColumn));
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
    QCOMPARE(page.model().rowCount(), 6);
}

// 用下载工具打开: the desktop's program for each link's scheme (a .desktop entry of the test's
// own, chosen in its own mimeapps.list) gets each link whole, one start per link; without a
// program for a scheme, a box says what to install and nothing starts.
void TabsTest::linksGoWholeToTheDesktopsDownloadProgram() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
             "xdg-mime (package xdg-utils) is needed");
    RecordingDesktop desktop;
    desktop.handle(
        {QStringLiteral("x-scheme-handler/magnet"), QStringLiteral("x-scheme-handler/ed2k")});

    const QStringList links = {
        QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"
                       "&dn=a b 中文 \"q\" $(x) `y`;&tr=udp://127.0.0.1:1/announce"),
        QStringLiteral("ed2k://|file|电影 [1080p] 'x' $HOME.mkv|1234|"
                       "0123456789ABCDEF0123456789ABCDEF|h=ABC|/"),
    };
    ResultListPage page;
    QList<SearchResult> rows;
    for (const QString& link : links) {
        SearchResult row;
        row.name = link.left(10);
        row.link = link;
        rows << row;
    }
    AppendRows(page.model(), rows);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.list()->selectAll();
    page.list()->setCurrentIndex(page.shown().index(0, ResultListModel::NameColumn));
    page.list()->selectAll();
    const auto menu = page.createListMenu();
    QVERIFY(menu->actions().contains(page.openInDownloaderAction()));
    QCOMPARE(page.openInDownloaderAction()->text(), QStringLiteral("用下载工具打开"));

    const auto calls = [&desktop] { return desktop.calls(); };
    page.list()->setFocus();
    QTest::keyClick(page.list(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(calls().size(), 2);
    QStringList got = calls();
    got.sort();
    QStringList want = links;
    want.sort();
    QCOMPARE(got, want);

    // No program for ed2k links: said, and no link is handed over, not even the magnet one.
    desktop.handle({QStringLiteral("x-scheme-handler/magnet")});
    ModalWatcher watcher;
    page.openInDownloaderAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QVERIFY2(watcher.m_seen[0].text.contains(QStringLiteral("电驴下载工具")),
             qPrintable(watcher.m_seen[0].text));
    // Only the magnet link selected: it goes.
    page.list()->clearSelection();
    page.list()->setCurrentIndex(page.shown().index(0, ResultListModel::NameColumn));
    page.openInDownloaderAction()->trigger();
    QTRY_COMPARE(calls().size(), 3);
    QCOMPARE(calls().last(), links[0]);
    QCOMPARE(watcher.m_seen.size(), 1);

    // No program at all for magnet links: the box names a torrent client.
    desktop.handle({});
    page.openInDownloaderAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    QVERIFY2(watcher.m_seen[1].text.contains(QStringLiteral("BT 下载工具")),
             qPrintable(watcher.m_seen[1].text));
    QCOMPARE(calls().size(), 3);
}

// 用下载工具打开 hands over download links only: magnet and eD2k links, an http(s) link to a
// .torrent file and an indexer's download link (to the program for torrent files). Every other
// link (javascript:, file:, an unknown scheme, a web page) would be opened by whatever its
// scheme names: it is not handed over, and a box names it.
void TabsTest::onlyDownloadLinksAreHandedOver() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
             "xdg-mime (package xdg-utils) is needed");
    RecordingDesktop desktop;
    desktop.handle(
        {QStringLiteral("x-scheme-handler/magnet"), QStringLiteral("x-scheme-handler/ed2k"),
         QStringLiteral("application/x-bittorrent"), QStringLiteral("x-scheme-handler/javascript"),
         QStringLiteral("x-scheme-handler/file"),
         QStringLiteral("x-scheme-handler/quimb-test-scheme"),
         QStringLiteral("x-scheme-handler/http")});
    const struct {
        QString link;
        QString engine;
        bool handed;
    } cases[] = {
        {QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"),
         QStringLiteral("torznab"), true},
        {QStringLiteral("ed2k://|file|a.mkv|1234|0123456789ABCDEF0123456789ABCDEF|/"),
         QStringLiteral("ed2k"), true},
        {QStringLiteral("http://127.0.0.1/t/a.torrent"), QStringLiteral("magnet"), true},
        {QStringLiteral("https://127.0.0.1/api/dl/7?file=a"), QStringLiteral("torznab"), true},
        {QStringLiteral("javascript:alert(document.cookie)"), QStringLiteral("torznab"), false},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("torznab"), false},
        {QStringLiteral("quimb-test-scheme:run"), QStringLiteral("torznab"), false},
        {QStringLiteral("http://127.0.0.1/evil.exe"), QStringLiteral("magnet"), false},
    };
    ResultListPage page;
    QList<SearchResult> rows;
    QStringList handed;
    QStringList refused;
    for (const auto& c : cases) {
        SearchResult row;
        row.name = QStringLiteral("name");
        row.link = c.link;
        row.engine = c.engine;
        // As an indexer's reader marks its items' links.
        row.linkIsDownload = c.engine == QLatin1String("torznab");
        rows << row;
        (c.handed ? handed : refused) << c.link;
    }
    AppendRows(page.model(), rows);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.list()->setCurrentIndex(page.shown().index(0, ResultListModel::NameColumn));
    page.list()->selectAll();

    ModalWatcher watcher;
    page.openInDownloaderAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("用下载工具打开"));
    for (const QString& link : std::as_const(refused))
        QVERIFY2(watcher.m_seen[0].text.contains(link), qPrintable(watcher.m_seen[0].text));
    QTRY_COMPARE(desktop.calls().size(), handed.size());
    QStringList got = desktop.calls();
    got.sort();
    handed.sort();
    QCOMPARE(got, handed);

    // A refused link alone: the box, and nothing started.
    page.list()->clearSelection();
    page.list()->setCurrentIndex(page.shown().index(5, ResultListModel::NameColumn));
    page.openInDownloaderAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    QVERIFY2(watcher.m_seen[1].text.contains(QStringLiteral("file:///etc/passwd")),
             qPrintable(watcher.m_seen[1].text));
    QCOMPARE(desktop.calls().size(), handed.size());
}

// A settings file with 100,000 tabs and keywords (a damaged or hostile one) brings back at most
// 50 tabs and 50 keywords of at most 1,000 characters; the rest is dropped and said once, in a
// box that does not hold the window.
void TabsTest::aSettingsFileWithManyTabsRestoresAtMostFifty() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    {
        QSettings file(path, QSettings::NativeFormat);
        QStringList keywords;
        QStringList engines;
        keywords << QString(1001, u'x');  // too long: dropped
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Instrumented Qt settings parsing takes minutes for 100,000 entries; the bound is
        // the same for a few thousand.
        constexpr int kEntries = 3000;
#else
        constexpr int kEntries = 100000;
#endif
        for (int i = 0; i < kEntries; ++i) {
            keywords << QStringLiteral("k%1").arg(i);
            engines << MagnetEngine::kId;
        }
        file.setValue(QStringLiteral("tabs/keywords"), keywords);
        file.setValue(QStringLiteral("tabs/engines"), engines);
        file.setValue(QStringLiteral("tabs/current"), 70);
        file.setValue(QStringLiteral("search/history"), keywords);
    }
    GuiFixture gui;
    StoredSettings settings(path);
    gui.create().useSettings(&settings);
    MainWindow& dialog = gui.run();
    QCOMPARE(resultTabs(dialog)->count(), 50);
    QCOMPARE(searchTabs(dialog).tabKeyword(0), QStringLiteral("k0"));
    QCOMPARE(searchTabs(dialog).tabKeyword(49), QStringLiteral("k49"));
    QCOMPARE(searchTabs(dialog).currentResultTab(), 0);
    const QStringList history = searchTabs(dialog).searchHistory();
    QCOMPARE(history.size(), 50);
    QCOMPARE(history.constFirst(), QStringLiteral("k0"));
    const auto notices = [&dialog] {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : dialog.findChildren<QMessageBox*>())
            if (box->isVisible()) shown << box;
        return shown;
    };
    QTRY_COMPARE(notices().size(), 1);
    QMessageBox* notice = notices().constFirst();
    QVERIFY(!notice->isModal());
    QVERIFY2(notice->text().contains(QStringLiteral("多出的部分没有恢复")),
             qPrintable(notice->text()));
    // The window goes on meanwhile: a search runs with the notice up.
    TypeAndSearch(dialog, QStringLiteral("alpha"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog), 20000);
    QCOMPARE(notices().size(), 1);
    notice->close();
}

// The Exec line of a desktop entry as desktops read it: string escapes, then quoting, then the
// field codes; the link is one argument wherever it goes.
void TabsTest::theDesktopEntrysExecLineGivesTheCommand_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("command");
    const QString link =
        QStringLiteral("ed2k://|file|a b.avi|1|0123456789ABCDEF0123456789ABCDEF|/");
    QTest::newRow("%u") << QStringLiteral("qbittorrent %u") << QStringList{"qbittorrent", link};
    QTest::newRow("%U and others dropped")
        << QStringLiteral("amule %i %c %k --add %U") << QStringList{"amule", "--add", link};
    QTest::newRow("no field code: the link last")
        << QStringLiteral("transmission-gtk") << QStringList{"transmission-gtk", link};
    // In the file a quote inside quotes is \\" (string escape, then quoting rule).
    QTest::newRow("quoted, escapes")
        << QStringLiteral(R"("/opt/my app/run" "say \\"hi\\" \\$x" --x=%u 100%%)")
        << QStringList{"/opt/my app/run", "say \"hi\" $x", "--x=" + link, "100%"};
    QTest::newRow("string escape \\s")
        << QStringLiteral(R"("prog\sname"\s%f)") << QStringList{"prog name", link};
}

void TabsTest::theDesktopEntrysExecLineGivesTheCommand() {
    QFETCH(QString, exec);
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.desktop"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Desktop Entry]\nName=X\nExec=%1\n[Desktop Action other]\n"
                              "Exec=other\n")
                   .arg(exec)
                   .toUtf8());
    file.close();
    QCOMPARE(link_handoff::CommandFor(
                 path, QStringLiteral("ed2k://|file|a b.avi|1|0123456789ABCDEF0123456789ABCDEF|/")),
             command);
}

// The "高级" row, shown by Ctrl+Shift+F and filled in, sends its limits with the keyword's
// expression to the server; hidden again, a plain keyword goes as ever.
void TabsTest::theAdvancedRowNarrowsTheServersSearch() {
    GuiFixture gui;
    devnet::Ed2kServerConfig answering;
    answering.hits = 60;
    devnet::Ed2kServer& server = gui.net.addEd2kServer(answering);
    MainWindow& dialog = gui.open({5000, 60000, 60000});
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    AdvancedSearchRow* row = advancedRow(dialog);
    QVERIFY(row->isHidden());
    QCOMPARE(advancedButton(dialog)->text(), QStringLiteral("高级"));

    QTest::keyClick(&dialog, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(row->isVisible());
    QStringList types;
    for (int i = 1; i < row->typeBox()->count(); ++i) types << row->typeBox()->itemText(i);
    QCOMPARE(types, QString::fromUtf8("视频 音频 图片 文档 程序 压缩包").split(u' '));
    row->typeBox()->setCurrentText(QStringLiteral("视频"));
    QTest::keyClicks(row->minSizeEdit(), QStringLiteral("700M"));
    QTest::keyClicks(row->maxSizeEdit(), QStringLiteral("4Gx"));  // the x cannot be typed
    QCOMPARE(row->maxSizeEdit()->text(), QStringLiteral("4G"));
    QTest::keyClicks(row->extensionEdit(), QStringLiteral(".mkv"));
    row->minSourcesBox()->setValue(3);

    engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
    TypeAndSearch(dialog, QStringLiteral("alpha OR beta"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 0), 20000);
    // The server answers only the files that meet the limits.
    const ResultListModel& found = searchTabs(dialog).resultPageAt(0)->model();
    QVERIFY(found.rowCount() > 0 && found.rowCount() < 60);
    for (int i = 0; i < found.rowCount(); ++i)
        QVERIFY2(found.at(i)->name.endsWith(QStringLiteral(".mkv")), qPrintable(found.at(i)->name));
    const QByteArray tree = QByteArray::fromHex(
        "0000"
        "0001"
        "010500616c706861"
        "01040062657461"
        "0000"
        "020500566964656f010003"
        "0000"
        "03ffffbf2b01010002"
        "0000"
        "08010000000100000002010002"
        "0000"
        "030200000001010015"
        "0203006d6b76010004");
    QCOMPARE(server.requests().size(), 1u);
    QCOMPARE(server.requests()[0], std::vector<std::uint8_t>(tree.begin(), tree.end()));

    // Hidden again: its limits stay out of the search.
    QTest::keyClick(&dialog, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(row->isHidden());
    TypeAndSearch(dialog, QStringLiteral("alpha"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 0), 20000);
    QCOMPARE(server.requests().size(), 2u);
    const QByteArray plain = QByteArray::fromHex("010500616c706861");
    QCOMPARE(server.requests()[1], std::vector<std::uint8_t>(plain.begin(), plain.end()));
}

// Spaces alone search nothing, as an empty box; around a keyword they are no part of it: not
// in the tab's title, nor the history, nor what the servers are asked. The title counts the
// rows, with a mark while the search runs.
void TabsTest::keywordsAreTrimmedAndSpacesAreNoKeyword() {
    QTemporaryDir dir;
    GuiFixture gui;
    gui.net.magnet.setTotalHits(4);
    StoredSettings settings(dir.filePath(QStringLiteral("Quimb.conf")));
    gui.create().useSettings(&settings);
    MainWindow& dialog = gui.run();
    QTabWidget* tabs = resultTabs(dialog);
    for (const bool newTab : {false, true}) {
        TypeAndSearch(dialog, QStringLiteral("  \t "), newTab);
        QVERIFY(!isSearching(dialog, 0));
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("搜索"));
    }
    QVERIFY(gui.net.magnet.requests().empty());
    QVERIFY(searchTabs(dialog).searchHistory().isEmpty());

    TypeAndSearch(dialog, QStringLiteral("  alpha beta "), false);
    QVERIFY(isSearching(dialog, 0));
    QCOMPARE(tabs->tabText(0), QStringLiteral("alpha beta (0) …"));
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 0), 20000);
    QCOMPARE(searchTabs(dialog).resultPageAt(0)->model().rowCount(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("alpha beta (4)"));
    QCOMPARE(searchTabs(dialog).tabKeyword(0), QStringLiteral("alpha beta"));
    QCOMPARE(searchTabs(dialog).searchHistory(), QStringList{QStringLiteral("alpha beta")});
    // Searched again with other spaces: still one entry.
    TypeAndSearch(dialog, QStringLiteral("alpha beta  "), true);
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(dialog, 1), 20000);
    QCOMPARE(tabs->tabText(1), QStringLiteral("alpha beta (4)"));
    QCOMPARE(searchTabs(dialog).searchHistory(), QStringList{QStringLiteral("alpha beta")});
}

QUIMB_GUI_TEST_MAIN(TabsTest)
#include "TabsTest.moc"
