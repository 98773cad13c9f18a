// quimb-screenshot: runs the real window on the simulated network, searches, and saves a
// picture of the window with its results (for the README): as it opens, maximised and sorted by
// sources, with the filter bar in use, with the settings dialog, with a second result tab, or
// searching every engine at once; the settings dialog's 测试连接 against a real aria2, or while
// the window collects DHT torrents. The language is the program's choice: QUIMB_LANG=en or zh,
// else the locale.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <cstdio>

#include "DevNet.h"
#include "DhtNetwork.h"
#include "DownloadClient.h"
#include "KadNetwork.h"
#include "WindowParts.h"
#include "engine/dht/DhtCollector.h"
#include "engine/dht/DhtEngine.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/kad/KadEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/net/NetworkThread.h"
#include "engine/settings/UiLanguage.h"
#include "engine/torznab/TorznabEngine.h"
#include "gui/DownloadServersEditor.h"
#include "gui/MainWindow.h"
#include "gui/QuimbApplication.h"
#include "gui/ResultListPage.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/TorrentFilesDialog.h"
#include "gui/TorrentPlayDialog.h"
#include "gui/WindowEngines.h"
#include "gui/WindowSearch.h"
#include "gui/engines/dht/DhtCollectWork.h"

using namespace window_parts;

int main(int argc, char** argv) {
    QuimbApplication::prepareProcess();
    QApplication application(argc, argv);
    // The window's language as the program chooses it (QUIMB_LANG, else the locale).
    const UiLanguage language(UiLanguage::choose());
    QCommandLineParser parser;
    const QCommandLineOption maximised(QStringLiteral("maximised"),
                                       QStringLiteral("Fill the screen, sort by sources."));
    const QCommandLineOption filter(QStringLiteral("filter"),
                                    QStringLiteral("Type TEXT into the filter bar."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Picture the settings dialog."));
    const QCommandLineOption stopMenu(
        QStringLiteral("stop-menu"),
        QStringLiteral("Picture the list's menu during a search a silent server holds open."));
    const QCommandLineOption newTab(
        QStringLiteral("new-tab"),
        QStringLiteral("Then search KEYWORD on the magnet engine in a new result tab."),
        QStringLiteral("KEYWORD"));
    const QCommandLineOption sendTo(
        QStringLiteral("send-to"),
        QStringLiteral(
            "Picture the list's 发送到 (servers from QUIMB_DOWNLOADERS), then send three "
            "rows to the first server and picture the outcome (OUT-sent.png)."));
    const QCommandLineOption testConnection(
        QStringLiteral("test-connection"),
        QStringLiteral("Picture the settings dialog after 测试连接 of a real aria2 on loopback "
                       "(NAS; a second server, seedbox, is listed)."));
    const QCommandLineOption firstStart(
        QStringLiteral("first-start"),
        QStringLiteral("A new user's first start, in a home of this run and without any QUIMB_* "
                       "setting: with nothing (none), or with aMule's server.met and nodes.dat "
                       "and a Jackett config pointing at the simulated network (found). "
                       "Searches every engine."),
        QStringLiteral("none|found"));
    const QCommandLineOption torrent(
        QStringLiteral("torrent"),
        QStringLiteral("With a BitTorrent swarm in the network: picture 文件列表 of its torrent "
                       "with Chinese names (files), or the window while its video plays "
                       "(play; the player is a stand-in that reads the stream slowly)."),
        QStringLiteral("files|play"));
    const QCommandLineOption dhtCollect(
        QStringLiteral("dht-collect"),
        QStringLiteral("Picture the settings dialog while the window collects the torrents of a "
                       "DHT of 8 nodes on loopback (后台收集 DHT 种子 on)."));
    parser.addOptions({maximised, filter, settings, stopMenu, newTab, sendTo, testConnection,
                       firstStart, torrent, dhtCollect});
    parser.process(application);
    // The positional arguments get the program name in front, so the indices follow argv: for
    // "quimb-screenshot --settings out.png ubuntu kad", args is [program, out.png, ubuntu, kad],
    // with args[1] the picture, args[2] the keyword and args[3] the optional engine choice.
    QStringList args = parser.positionalArguments();
    args.prepend(application.arguments().first());
    // Fewer than three entries means the picture file or the keyword is missing; the run then
    // prints the usage and ends with 2, before any network starts.
    if (args.size() < 3) {
        std::fputs(
            "usage: quimb-screenshot [--maximised] [--filter TEXT] [--settings] [--stop-menu] "
            "[--send-to] [--test-connection] [--dht-collect] [--first-start none|found] "
            "[--new-tab KEYWORD] OUT.png KEYWORD [ed2k|all|torznab|kad]\n",
            stderr);
        return 2;
    }
    // A first start: a home of this run, and nothing of Quimb's own settings.
    QTemporaryDir home;
    const QString firstStartKind = parser.value(firstStart);
    if (!firstStartKind.isEmpty()) {
        // Every QUIMB_ variable is dropped, including ones the caller exported, so the window sees
        // an environment with none of the program's own settings.
        for (const QString& entry : QProcessEnvironment::systemEnvironment().keys())
            if (entry.startsWith(QStringLiteral("QUIMB_"))) qunsetenv(entry.toUtf8().constData());
        // HOME and both XDG roots point into the temporary home, so settings and data the window
        // reads or writes land there and not in the user's directories.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        // A first start always searches every engine: any fourth argument is replaced by "all",
        // which later checks the all-engines button.
        args = QStringList{args[0], args[1], args[2], QStringLiteral("all")};
        // The .aMule folder exists before anything is written into it; with "none" it stays empty,
        // with "found" server.met and nodes.dat go into it further down.
        QDir(home.path()).mkpath(QStringLiteral(".aMule"));
    }
    devnet::DevNet net;
    net.addDemoEd2kServers(5);
    devnet::TorznabIndexer* jackettIndexer =
        firstStartKind == QLatin1String("found") ? &net.addTorznabIndexer() : nullptr;
    // A server in Silent mode never answers, so the search stays running while the list's menu is
    // pictured.
    if (parser.isSet(stopMenu)) {
        devnet::Ed2kServerConfig silent;
        silent.mode = devnet::Ed2kMode::Silent;
        net.addEd2kServer(silent);
    }
    const QString torrentPicture = parser.value(torrent);
    // playerDir lives until main returns, so the script stays on disk for as long as the window
    // may run it.
    QTemporaryDir playerDir;
    if (!torrentPicture.isEmpty()) {
        net.addSwarm();
        // A player that reads the stream slowly, for as long as the picture takes.
        const QString player = playerDir.filePath(QStringLiteral("player"));
        QFile script(player);
        if (!script.open(QIODevice::WriteOnly)) return 1;
        // The script replaces the shell with curl, which fetches its first argument at 100k per
        // second and discards it.
        script.write("#!/bin/sh\nexec curl -s --limit-rate 100k -o /dev/null \"$1\"\n");
        script.close();
        // Owner read and execute only: the script has to be runnable, and nothing writes to it
        // again.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // QUIMB_PLAYER is set before the window is made; the window is built further down.
        qputenv("QUIMB_PLAYER", player.toUtf8());
    }
    const bool torznab = args.size() > 3 && args[3] == QLatin1String("torznab");
    if (torznab) {
        // Three indexers of 100 items each, answering one after the other.
        for (const int delayMs : {200, 1000, 3000}) {
            devnet::TorznabIndexer& indexer = net.addTorznabIndexer();
            indexer.setDelayMs(delayMs);
            indexer.setTotalItems(100);
        }
    }
    // Kad: 300 simulated nodes, the keyword's files on nodes near its target; the contacts the
    // engine saves at the end go to a folder of this run, not the user's.
    const bool kad = (args.size() > 3 && args[3] == QLatin1String("kad")) ||
                     firstStartKind == QLatin1String("found");
    std::unique_ptr<devnet::KadNetwork> kadNetwork;
    QTemporaryDir kadData;
    if (kad) {
        devnet::KadNetworkConfig config;
        config.nodes = 300;
        // The network's only keyword is the search keyword in lower case, e.g. "Ubuntu" becomes
        // "ubuntu".
        config.keywords = {args[2].toLower().toStdString()};
        kadNetwork = std::make_unique<devnet::KadNetwork>(config);
        // Without a first start, nodes.dat goes into kadData and is named by QUIMB_KAD_NODES. With
        // one, nodes.dat goes into the home's .aMule folder, where the first start looks, and the
        // home's XDG_DATA_HOME stays.
        if (firstStartKind.isEmpty()) {
            const QString nodes = kadData.filePath(QStringLiteral("nodes.dat"));
            if (!kadNetwork->start() || !kadNetwork->writeNodesDat(nodes.toStdString(), 20))
                return 1;
            qputenv("QUIMB_KAD_NODES", nodes.toUtf8());
            qputenv("XDG_DATA_HOME", kadData.path().toUtf8());
        } else if (!kadNetwork->start() ||
                   !kadNetwork->writeNodesDat(
                       home.filePath(QStringLiteral(".aMule/nodes.dat")).toStdString(), 20)) {
            return 1;
        }
    }
    std::unique_ptr<devnet::DhtNetwork> dhtNetwork;
    // Eight loopback DHT nodes holding 24 torrents; the collection further down waits until all 24
    // are stored.
    if (parser.isSet(dhtCollect)) {
        devnet::DhtNetworkConfig config;
        config.nodes = 8;
        config.torrents = 24;
        dhtNetwork = std::make_unique<devnet::DhtNetwork>(config);
        std::string error;
        if (!dhtNetwork->start(&error)) {
            std::fprintf(stderr, "quimb-screenshot: the DHT does not start: %s\n", error.c_str());
            return 1;
        }
        qputenv("QUIMB_DHT_BOOTSTRAP", QByteArray::fromStdString(dhtNetwork->bootstrap()));
        // Port 0 lets the system pick a free loopback port for the window's BitTorrent listener.
        qputenv("QUIMB_BT_LISTEN", "127.0.0.1:0");
    }
    // net.start() comes after every server, indexer and swarm has been added. When both
    // --dht-collect and --torrent are given, the swarm's bootstrap below overwrites the DHT's,
    // because it is set later.
    net.start();
    if (net.swarm() != nullptr) {
        qputenv("QUIMB_DHT_BOOTSTRAP", QByteArray::fromStdString(net.swarm()->bootstrap()));
        qputenv("QUIMB_BT_LISTEN", "127.0.0.1:0");
    }
    // aMule's files and a Jackett's config, once the network has its ports.
    if (jackettIndexer != nullptr) {
        const devnet::TorznabIndexer& indexer = *jackettIndexer;
        QDir(home.path()).mkpath(QStringLiteral(".config/Jackett"));
        const std::vector<std::uint8_t> met = net.serverMet();
        QFile serverMet(home.filePath(QStringLiteral(".aMule/server.met")));
        if (!serverMet.open(QIODevice::WriteOnly)) return 1;
        serverMet.write(reinterpret_cast<const char*>(met.data()),
                        static_cast<qsizetype>(met.size()));
        serverMet.close();
        const QUrl api(QString::fromStdString(indexer.apiUrl()));
        QFile jackett(home.filePath(QStringLiteral(".config/Jackett/ServerConfig.json")));
        if (!jackett.open(QIODevice::WriteOnly)) return 1;
        jackett.write(QJsonDocument(QJsonObject{{QStringLiteral("Port"), api.port()},
                                                {QStringLiteral("APIKey"),
                                                 QString::fromStdString(indexer.key())}})
                          .toJson());
        jackett.close();
    }
    // The endpoints variable is set only in torznab mode; a first start has no QUIMB_ settings and
    // reaches its indexer through the Jackett config instead.
    if (torznab)
        qputenv(TorznabEngine::kEndpointsVariable,
                QByteArray::fromStdString(net.torznabEndpoints()));

    // A first start gets ServiceHosts::defaults() instead of the simulated network's hosts; every
    // other run is pointed at net.hosts().
    MainWindow dialog(firstStartKind.isEmpty() ? net.hosts() : ServiceHosts::defaults());
    dialog.start();
    dialog.show();
    // The server list comes with the start-up fetches.
    QElapsedTimer startup;
    startup.start();
    while (!windowStartup(dialog).isDone() && startup.elapsed() < 30000) QTest::qWait(20);
    if (args.size() > 3 && args[3] == QLatin1String("ed2k"))
        engineButton(dialog, Ed2kEngine::kId)->setChecked(true);
    if (args.size() > 3 && args[3] == QLatin1String("all"))
        engineButton(dialog, QString::fromLatin1(WindowSearch::kAllEngines))->setChecked(true);
    if (torznab) engineButton(dialog, TorznabEngine::kId)->setChecked(true);
    // In a first start the Kad button stays unchecked, because its engine argument has been forced
    // to "all".
    if (kad && firstStartKind.isEmpty()) engineButton(dialog, KadEngine::kId)->setChecked(true);
    keywordEdit(dialog)->setText(args[2]);
    searchTabs(dialog).startSearch();

    auto* search = searchButton(dialog);
    // This path pictures the menu while the search is still running, so it ends here without
    // waiting for the search button to come back.
    if (parser.isSet(stopMenu)) {
        // The answering servers are in; the silent one holds the search open.
        QTest::qWait(2500);
        ResultListPage& page = *searchTabs(dialog).resultPage();
        page.list()->selectRow(2);
        // The popup is a separate window, so the picture is taken from the screen over the
        // window's frame area rather than with QWidget::grab, which would leave the menu out.
        const auto menu = page.createListMenu();
        const QRect row = page.list()->visualRect(page.list()->model()->index(2, 0));
        menu->popup(page.list()->viewport()->mapToGlobal(row.center()));
        QTest::qWait(400);
        const QRect area = dialog.frameGeometry();
        const QPixmap shot =
            dialog.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const bool saved = shot.save(args[1]);
        std::fprintf(stderr, "quimb-screenshot: screen %dx%d at %d,%d: %s\n", shot.width(),
                     shot.height(), area.x(), area.y(), saved ? "saved" : "NOT saved");
        menu->close();
        dialog.done(0);
        net.stop();
        return saved ? 0 : 1;
    }
    QElapsedTimer timer;
    timer.start();
    // The first 200 ms let the search button become disabled; the loop then waits until it is
    // enabled again, meaning the search has finished, for at most 30 s.
    QTest::qWait(200);
    while (!search->isEnabled() && timer.elapsed() < 30000) QTest::qWait(50);
    if (parser.isSet(newTab)) {
        // The magnet search goes into a new tab. Its wait uses the same, unrestarted timer, so its
        // 60 s limit counts from the first search.
        engineButton(dialog, MagnetEngine::kId)->setChecked(true);
        keywordEdit(dialog)->setText(parser.value(newTab));
        searchTabs(dialog).startSearchInNewTab();
        QTest::qWait(200);
        while (!search->isEnabled() && timer.elapsed() < 60000) QTest::qWait(50);
    }
    // resultPage() is the current tab's page, which is the new tab when --new-tab made one.
    ResultListPage& page = *searchTabs(dialog).resultPage();
    if (parser.isSet(maximised)) {
        dialog.showMaximized();
        dialog.resize(dialog.screen()->availableGeometry().size());  // no window manager here
        QTest::qWait(200);
        // Sources, most first: a header click, then another.
        for (int click = 0; click < 2; ++click)
            QMetaObject::invokeMethod(page.list()->horizontalHeader(), "sectionClicked",
                                      Q_ARG(int, 2));
    }
    if (parser.isSet(filter)) {
        page.filterAction()->trigger();
        // keyClicks types one character at a time, so the filter reacts as it does to typing.
        QTest::keyClicks(page.filterBar(), parser.value(filter));
    }
    // Grabs the screen over the window's frame, so menus and tooltips, which are separate windows,
    // appear in the picture; the result is whether the file was saved.
    const auto grabScreen = [&dialog](const QString& file) {
        const QRect area = dialog.frameGeometry();
        return dialog.screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(file);
    };
    // Rows 0 to 2 are selected whole, and the menu opens over row 1. The loop keeps the last
    // action that has a submenu as the server list and opens it at the menu's top right.
    if (parser.isSet(sendTo)) {
        page.list()->selectRow(0);
        page.list()->selectionModel()->select(
            QItemSelection(page.list()->model()->index(0, 0), page.list()->model()->index(2, 3)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const auto menu = page.createListMenu();
        const QRect row = page.list()->visualRect(page.list()->model()->index(1, 0));
        menu->popup(page.list()->viewport()->mapToGlobal(row.center()));
        QMenu* servers = nullptr;
        for (QAction* action : menu->actions())
            if (action->menu() != nullptr) {
                menu->setActiveAction(action);
                servers = action->menu();
            }
        if (servers != nullptr) servers->popup(menu->geometry().topRight());
        QTest::qWait(500);
        bool saved = servers != nullptr && grabScreen(args[1]);
        menu->close();
        if (servers != nullptr) {
            // Triggering the first server's action sends the three rows; the outcome is awaited as
            // a tooltip for up to 15 s.
            servers->actions().first()->trigger();
            QElapsedTimer wait;
            wait.start();
            while (!QToolTip::isVisible() && wait.elapsed() < 15000) QTest::qWait(50);
            QTest::qWait(200);
            QString sent = args[1];
            // The second picture's name comes from the first, e.g. out.png gives out-sent.png.
            sent.replace(QStringLiteral(".png"), QStringLiteral("-sent.png"));
            // The run reports success only if both pictures were saved and the tooltip was still
            // showing for the second.
            saved = saved && QToolTip::isVisible() && grabScreen(sent);
            std::fprintf(stderr, "quimb-screenshot: %s\n", QToolTip::text().toUtf8().constData());
        }
        dialog.done(0);
        net.stop();
        return saved ? 0 : 1;
    }
    // The swarm's torrent 1 is pictured with --torrent files and torrent 0 with play. row is
    // looked up in the page's model by the info hash in the link column and is used only in the
    // log line; it stays -1 when no row matches.
    if (!torrentPicture.isEmpty() && net.swarm() != nullptr) {
        // The row of the swarm's torrent: the Chinese names for the files, the video for play.
        const devnet::SwarmTorrent& shown =
            net.swarm()->torrents()[torrentPicture == QLatin1String("files") ? 1 : 0];
        int row = -1;
        for (int i = 0; i < page.model().rowCount() && row < 0; ++i)
            if (page.model()
                    .itemText(i, ResultListModel::LinkColumn)
                    .contains(QString::fromStdString(shown.infoHash)))
                row = i;
        // Row 0 is made current first, then every row of the list's own model whose column 3
        // contains the info hash is selected.
        page.list()->setCurrentIndex(page.list()->model()->index(0, 0));
        for (int i = 0; i < page.list()->model()->rowCount(); ++i)
            if (page.list()->model()->index(i, 3).data().toString().contains(
                    QString::fromStdString(shown.infoHash)))
                page.list()->selectRow(i);
        // QPointer turns null if the dialog is deleted, which the checks below rely on.
        QPointer<QWidget> window;
        if (torrentPicture == QLatin1String("files")) {
            page.torrentFilesAction()->trigger();
            window = page.window()->findChild<TorrentFilesDialog*>();
            QElapsedTimer wait;
            wait.start();
            // The files dialog is pictured only once its file table is visible, or after 30 s;
            // playing just gets 3 s for the player to start reading.
            while (window != nullptr &&
                   !page.window()->findChild<TorrentFilesDialog*>()->fileTable()->isVisible() &&
                   wait.elapsed() < 30000)
                QTest::qWait(50);
        } else {
            page.playAction()->trigger();
            window = page.window()->findChild<TorrentPlayDialog*>();
            QTest::qWait(3000);
        }
        QTest::qWait(300);
        bool saved = false;
        if (window != nullptr) {
            // The dialog is centred over the main window, and the whole screen is grabbed, so both
            // windows are in the picture.
            window->move(dialog.geometry().center() - window->rect().center());
            QTest::qWait(300);
            saved = window != nullptr && dialog.screen()->grabWindow(0).save(args[1]);
            if (window != nullptr) window->close();
        }
        std::fprintf(stderr, "quimb-screenshot: row %d, %s\n", row, saved ? "saved" : "NOT saved");
        dialog.done(0);
        net.stop();
        return saved ? 0 : 1;
    }
    // Selecting row 2 shows a selected row in the plain and settings pictures.
    page.list()->selectRow(2);
    QTest::qWait(300);
    bool saved = false;
    if (parser.isSet(settings) || parser.isSet(testConnection) || parser.isSet(dhtCollect)) {
        QTemporaryDir dir;
        // The settings live in a temporary Quimb.conf, so the dialog never touches the user's own
        // settings.
        StoredSettings stored(dir.filePath(QStringLiteral("Quimb.conf")));
        // With the on key set, applyWindowWork starts the DHT collection. The loop waits until the
        // collector has stored as many torrents as the DHT holds (24), for at most 90 s, and is
        // skipped if no DhtCollectWork exists.
        if (dhtNetwork) {
            // The window collects into an index of this run until the DHT's torrents are in.
            stored.file().setValue(QLatin1String(DhtEngine::kIndexKey),
                                   dir.filePath(QStringLiteral("dht.sqlite")));
            stored.file().setValue(QLatin1String(DhtCollectSettings::kOnKey), true);
            windowEngines(dialog).useSettings(&stored);
            windowEngines(dialog).applyWindowWork();
            auto* work = qobject_cast<DhtCollectWork*>(
                windowEngines(dialog).windowWork().value(DhtEngine::kId));
            QElapsedTimer collecting;
            collecting.start();
            while (work != nullptr &&
                   work->collector().stored() <
                       static_cast<qint64>(dhtNetwork->torrents().size()) &&
                   collecting.elapsed() < 90000)
                QTest::qWait(200);
            QTest::qWait(1500);  // a rate over more than the first moments
        }
        // Declared before the dialog: the test's sender goes with the dialog, on a live thread.
        NetworkThread network;
        std::unique_ptr<devnet::DownloadClient> aria2;
        if (parser.isSet(testConnection)) {
            // The aria2 client gets a random 64-bit value written in base 36; start() returns an
            // error text, which is empty on success.
            aria2 = std::make_unique<devnet::DownloadClient>(
                devnet::DownloadClient::Kind::Aria2,
                QString::number(QRandomGenerator::system()->generate64(), 36));
            if (const QString failed = aria2->start(); !failed.isEmpty()) {
                std::fprintf(stderr, "quimb-screenshot: aria2c: %s\n", failed.toUtf8().constData());
                return 1;
            }
            // The list is set before the settings dialog is built, with NAS first, so row 0
            // selected below is the aria2 on loopback and seedbox comes second.
            qputenv("QUIMB_DOWNLOADERS",
                    (QStringLiteral("NAS=") + aria2->address() +
                     QStringLiteral(",seedbox=transmission+http://me:pw@127.0.0.1:9091/"
                                    "transmission/rpc"))
                        .toUtf8());
        }
        SettingsDialog settingsDialog(stored, &dialog, windowEngines(dialog).windowWork());
        // The editor reaches the network thread through this reference, which stays valid because
        // network is declared before the dialog.
        settingsDialog.downloadServers()->setNetwork(
            [&network]() -> NetworkThread& { return network; });
        settingsDialog.show();
        QTest::qWait(300);
        // What the first start found, as 重新检测 lists it.
        if (!firstStartKind.isEmpty()) {
            // The button is looked up by object name and clicked only if it exists.
            if (auto* find =
                    settingsDialog.findChild<QPushButton*>(QStringLiteral("findSourcesButton")))
                find->click();
            QTest::qWait(300);
        }
        if (aria2) {
            DownloadServersEditor& editor = *settingsDialog.downloadServers();
            editor.list()->setCurrentRow(0);
            // The spy is made before the click so it cannot miss the tested signal; after 15 s
            // without one, the picture is taken anyway.
            QSignalSpy tested(&editor, &DownloadServersEditor::tested);
            editor.testButton()->click();
            if (!tested.wait(15000)) std::fputs("quimb-screenshot: no test result\n", stderr);
            QTest::qWait(200);
            std::fprintf(stderr, "quimb-screenshot: %s\n",
                         editor.statusLabel()->text().toUtf8().constData());
        }
        // No popup is involved, so rendering the dialog itself with grab() is enough.
        saved = settingsDialog.grab().save(args[1]);
        // The collection ends before its settings go.
        windowEngines(dialog).endWindowWork();
        // stored is destroyed at the end of this block, so the window engines are detached from it
        // first.
        windowEngines(dialog).useSettings(nullptr);
    } else {
        saved = dialog.grab().save(args[1]);
    }
    dialog.done(0);
    net.stop();
    // The row count is read after done(0), from the current tab's model.
    std::fprintf(stderr, "quimb-screenshot: %d rows, %s\n",
                 searchTabs(dialog).resultPage()->model().rowCount(),
                 saved ? "saved" : "NOT saved");
    return saved ? 0 : 1;
}
