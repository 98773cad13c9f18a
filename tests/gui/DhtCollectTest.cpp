// The window's background collection of DHT torrents: off in a fresh profile and kept in the
// settings file; turned on, the window crawls a real DHT on loopback (libtorrent nodes and
// seeders of the simulated network) into its index and offers the DHT engine; turned off, or
// with the window closed, nothing of the crawl runs any more.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "DhtNetwork.h"
#include "GuiFixture.h"
#include "GuiTestMain.h"
#include "ModalWatcher.h"
#include "WindowParts.h"
#include "engine/dht/DhtCollector.h"
#include "engine/dht/DhtEngine.h"
#include "engine/dht/DhtIndex.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/WindowEngines.h"
#include "gui/engines/dht/DhtCollectSection.h"
#include "gui/engines/dht/DhtCollectWork.h"

using namespace window_parts;

namespace {

// The names of the torrents in the index at path.
QSet<QString> IndexedNames(const QString& path) {
    QSet<QString> names;
    DhtIndex index;
    if (!DhtIndex::holdsAny(path) || !index.openForReading(path)) return names;
    DhtIndexQuery query;
    query.limit = 1000;
    for (const DhtIndexRow& row : index.search(query)) names.insert(row.name);
    return names;
}

DhtCollectWork* CollectWork(MainWindow& window) {
    return qobject_cast<DhtCollectWork*>(windowEngines(window).windowWork().value(DhtEngine::kId));
}

// Opens the settings dialog of window and lets change edit the DHT section before OK.
void EditSection(MainWindow& window, const std::function<void(DhtCollectSection&)>& change) {
    ModalWatcher watcher;
    watcher.m_onDialog = [&change](QDialog* shown) {
        auto* dialog = qobject_cast<SettingsDialog*>(shown);
        if (dialog == nullptr) return shown->reject();
        auto* section = dialog->findChild<DhtCollectSection*>();
        if (section == nullptr) return dialog->reject();
        change(*section);
        dialog->accept();
    };
    settingsAction(window)->trigger();
}

}  // namespace

class DhtCollectTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qunsetenv(DhtEngine::kIndexVariable); }
    void theSwitchIsOffInAFreshProfileAndIsSaved();
    void theWindowCollectsTheDhtUntilTurnedOffOrClosed();
};

void DhtCollectTest::theSwitchIsOffInAFreshProfileAndIsSaved() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    {
        StoredSettings settings(path);
        SettingsDialog dialog(settings);
        auto* section = dialog.findChild<DhtCollectSection*>();
        QVERIFY(section != nullptr);
        QCOMPARE(section->collectBox()->text(), QStringLiteral("后台收集 DHT 种子"));
        QVERIFY(!section->collectBox()->isChecked());
        QCOMPARE(section->rateBox()->value(), DhtCollectSettings::kDefaultRateKiB);
        QCOMPARE(section->diskCapBox()->value(), 2048);  // 2 GiB
        QCOMPARE(static_cast<qint64>(section->diskCapBox()->value()) << 20,
                 dht_bounds::kDefaultDiskCap);
        section->collectBox()->setChecked(true);
        section->rateBox()->setValue(0);  // no cap
        section->diskCapBox()->setValue(300);
        dialog.accept();
    }
    StoredSettings again(path);
    const DhtCollectSettings stored = DhtCollectSettings::read(again.file());
    QVERIFY(stored.on);
    QCOMPARE(stored.rateKiB, 0);
    QCOMPARE(stored.diskCapMiB, 300);
    SettingsDialog dialog(again);
    auto* section = dialog.findChild<DhtCollectSection*>();
    QVERIFY(section->collectBox()->isChecked());
    QCOMPARE(section->rateBox()->text(), QStringLiteral("不限"));
    QCOMPARE(section->diskCapBox()->value(), 300);
}

void DhtCollectTest::theWindowCollectsTheDhtUntilTurnedOffOrClosed() {
    devnet::DhtNetworkConfig config;
    config.nodes = 8;
    config.seeders = 2;
    config.torrents = 12;
    devnet::DhtNetwork dht(config);
    std::string error;
    QVERIFY2(dht.start(&error), error.c_str());
    QSet<QString> announced;
    for (const devnet::SwarmTorrent& torrent : dht.torrents())
        announced.insert(QString::fromStdString(torrent.name));
    qputenv(TorrentSessionSettings::kBootstrapVariable, QByteArray::fromStdString(dht.bootstrap()));
    qputenv(TorrentSessionSettings::kListenVariable, "127.0.0.1:0");

    QTemporaryDir dir;
    const QString indexPath = dir.filePath(QStringLiteral("dht.sqlite"));
    StoredSettings settings(dir.filePath(QStringLiteral("Quimb.conf")));
    settings.file().setValue(QLatin1String(DhtEngine::kIndexKey), indexPath);
    GuiFixture gui;
    gui.create().useSettings(&settings);
    MainWindow& window = gui.run();
    DhtCollectWork* work = CollectWork(window);
    QVERIFY(work != nullptr);
    QVERIFY(!work->isRunning());                                // off until turned on
    QVERIFY(engineButton(window, DhtEngine::kId)->isHidden());  // nothing collected yet

    // Turned on, it crawls at once, and the engine is offered with the first torrents kept.
    EditSection(window, [](DhtCollectSection& section) {
        section.collectBox()->setChecked(true);
        section.rateBox()->setValue(4096);
    });
    QVERIFY(work->isRunning());
    QCOMPARE(work->indexPath(), indexPath);
    QTRY_VERIFY_WITH_TIMEOUT(!engineButton(window, DhtEngine::kId)->isHidden(), 120000);
    QTRY_COMPARE_WITH_TIMEOUT(IndexedNames(indexPath), announced, 120000);
    QVERIFY2(work->stateText().contains(QString::number(announced.size())),
             qPrintable(work->stateText()));

    // Turned off: the crawl, its threads and its session are gone when OK returns.
    EditSection(window,
                [](DhtCollectSection& section) { section.collectBox()->setChecked(false); });
    QVERIFY(!work->isRunning());
    QVERIFY(!work->collector().isRunning());
    QCOMPARE(work->stateText(), QStringLiteral("未开启"));
    QVERIFY(!DhtCollectSettings::read(settings.file()).on);

    // On again, then the window closes while it crawls: the crawl ends with it.
    EditSection(window, [](DhtCollectSection& section) { section.collectBox()->setChecked(true); });
    QVERIFY(work->isRunning());
    // What the index holds is known to the new crawl, and not fetched again.
    QTRY_VERIFY_WITH_TIMEOUT(
        work->collector().progress().hashesKnown >= static_cast<qint64>(announced.size()), 60000);
    QCOMPARE(work->collector().progress().fetched + work->collector().progress().fetching, 0);
    window.done(QDialog::Accepted);
    QVERIFY(!work->isRunning());
    gui.dialog.reset();
    QCOMPARE(IndexedNames(indexPath), announced);
}

QUIMB_GUI_TEST_MAIN(DhtCollectTest)
#include "DhtCollectTest.moc"
