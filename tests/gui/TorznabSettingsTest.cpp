// The Torznab indexers in the settings dialog and the settings file: keys in password fields,
// the file owner-only, categories asked once per new indexer without blocking, never a key in
// a text the user or a log sees.
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "GuiFixture.h"
#include "GuiTestMain.h"
#include "ModalWatcher.h"
#include "TorznabIndexer.h"
#include "WindowParts.h"
#include "engine/torznab/TorznabEngine.h"
#include "gui/ResultListPage.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"
#include "gui/engines/torznab/TorznabCategoryBox.h"
#include "gui/engines/torznab/TorznabSettings.h"

using namespace window_parts;

namespace {

// The indexer rows' edits, in the order of the rows.
QList<QLineEdit*> UrlEdits(const QWidget* editor) {
    // Object names are shared by every row, so findChildren returns them all, and the order of
    // that list is what the row indexes mean.
    return editor->findChildren<QLineEdit*>(QStringLiteral("torznabUrl"));
}
QLineEdit* UrlEdit(const QWidget* editor, int row) {
    // value() returns nullptr for a row that does not exist, so a missing row fails at its first
    // use instead of reading out of range.
    return UrlEdits(editor).value(row);
}
QLineEdit* KeyEdit(const QWidget* editor, int row) {
    return editor->findChildren<QLineEdit*>(QStringLiteral("torznabKey")).value(row);
}

// Every message Qt logs while it lives.
class LogCapture {
public:
    LogCapture() {
        // The lines are static because a captureless lambda cannot reach members. Clearing them
        // here keeps one capture from seeing the last one's messages.
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; });
    }
    // Puts back whatever handler was installed before, so capture ends when the object goes out of
    // scope.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QString all() { return s_lines.join(u'\n'); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace

class TorznabSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void keysAreSecretAndCategoriesAreAskedOncePerNewIndexer();
    void theEnvironmentWinsAndIsNotWritten();
    void theCategoryBoxOffersTheStoredCategories();
    void theWindowOffersIndexersOnceSavedAndAsksForTheChosenCategory();
};

void TorznabSettingsTest::keysAreSecretAndCategoriesAreAskedOncePerNewIndexer() {
    // With the variable set, the environment's endpoints replace the file's and the rows are
    // disabled (see the next test), so it must be unset before the rows can be typed in.
    qunsetenv(TorznabEngine::kEndpointsVariable);
    // Two indexers with different keys, so the test can check that each caps request carries its
    // own row's key and not the other's.
    devnet::TorznabIndexer indexer("p4ss-key");
    indexer.start();
    devnet::TorznabIndexer second("other-key");
    second.start();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    // Created before the settings and the dialog, so anything logged while saving or fetching is
    // captured for the checks at the end.
    LogCapture log;
    StoredSettings settings(path);
    QWidget window;  // the dialog's owner, which the request outlives the dialog with
    {
        SettingsDialog edit(settings, &window);
        TorznabEndpointsEditor* editor = edit.findChild<TorznabEndpointsEditor*>();
        QVERIFY(editor != nullptr);
        // A settings file with no indexers still starts with one empty row to type into.
        QCOMPARE(UrlEdits(editor).size(), 1);
        QCOMPARE(KeyEdit(editor, 0)->echoMode(), QLineEdit::Password);
        UrlEdit(editor, 0)->setText(QString::fromStdString(indexer.apiUrl()));
        KeyEdit(editor, 0)->setText(QStringLiteral("p4ss-key"));
        // Typing into the last row adds a fresh empty row, so the count goes from 1 to 2.
        QCOMPARE(UrlEdits(editor).size(), 2);  // an empty row for the next one
        QCOMPARE(KeyEdit(editor, 1)->echoMode(), QLineEdit::Password);
        UrlEdit(editor, 1)->setText(QString::fromStdString(second.apiUrl()));
        KeyEdit(editor, 1)->setText(QStringLiteral("other-key"));
        // Accepting saves the rows and, because there are new indexers, starts a caps fetch that
        // settingsWork hands back.
        edit.accept();
        QVERIFY(qobject_cast<TorznabCapsFetch*>(edit.settingsWork()) != nullptr);
        QSignalSpy done(qobject_cast<TorznabCapsFetch*>(edit.settingsWork()),
                        &TorznabCapsFetch::finished);
        // Waits inside the block so the fetch finishes while the dialog still exists.
        QVERIFY(done.wait(10000));
    }
    // Exactly one request per indexer: a t=caps query with that row's key.
    QCOMPARE(indexer.requests(),
             (std::vector<std::string>{std::string(devnet::TorznabIndexer::kPath) +
                                       "?t=caps&apikey=p4ss-key"}));
    QCOMPARE(second.requests(),
             (std::vector<std::string>{std::string(devnet::TorznabIndexer::kPath) +
                                       "?t=caps&apikey=other-key"}));
    // The categories from the answers are stored in the settings, six in all, with 2000/Movies
    // first.
    QCOMPARE(StoredTorznabCategories(settings).size(), 6);
    QCOMPARE(StoredTorznabCategories(settings).at(0), (TorznabCategory{"2000", "Movies"}));
    // The file holds the key, so it is its owner's alone.
    const QFile::Permissions mode = QFile::permissions(path);
    // Owner read and write, and no group or other bit at all.
    QVERIFY(mode.testFlag(QFile::ReadOwner) && mode.testFlag(QFile::WriteOwner));
    QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther)));
    // A second StoredSettings on the same path shows what reached the disk, not what one object
    // holds in memory.
    StoredSettings reread(path);
    // Read back as one text, as the window hands it to the engine.
    QCOMPARE(reread.file().value(TorznabEngine::kEndpointsKey).toString(),
             QString::fromStdString(indexer.endpointText() + "," + second.endpointText()));
    QCOMPARE(StoredTorznabCategories(reread), StoredTorznabCategories(settings));

    // Saved again unchanged: the indexer is not asked again.
    {
        SettingsDialog edit(reread, &window);
        // The stored key comes back into the edit but stays masked.
        QCOMPARE(KeyEdit(edit.findChild<TorznabEndpointsEditor*>(), 0)->text(),
                 QStringLiteral("p4ss-key"));
        QCOMPARE(KeyEdit(edit.findChild<TorznabEndpointsEditor*>(), 0)->echoMode(),
                 QLineEdit::Password);
        edit.accept();
        // The rows are unchanged, so accepting starts no fetch and settingsWork is null.
        QVERIFY(qobject_cast<TorznabCapsFetch*>(edit.settingsWork()) == nullptr);
    }
    QCOMPARE(indexer.requests().size(), 1u);
    QCOMPARE(second.requests().size(), 1u);
    // The requests carried the keys in their URLs, yet no logged message may contain either key.
    QVERIFY(!log.all().contains(QStringLiteral("p4ss-key")));
    QVERIFY(!log.all().contains(QStringLiteral("other-key")));
    indexer.stop();
    second.stop();
}

void TorznabSettingsTest::theEnvironmentWinsAndIsNotWritten() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    StoredSettings settings(path);
    settings.file().setValue(TorznabEngine::kEndpointsKey, QStringLiteral("http://file/api|f"));
    // Two environment endpoints in url|key form against one in the file, so the test can tell
    // which source the rows came from.
    qputenv(TorznabEngine::kEndpointsVariable, "http://env/api|e1,http://env2/api|e2");
    {
        SettingsDialog edit(settings);
        TorznabEndpointsEditor* editor = edit.findChild<TorznabEndpointsEditor*>();
        // The first row shows the environment's URL, not the file's, and is disabled because the
        // environment sets it.
        QCOMPARE(UrlEdit(editor, 0)->text(), QStringLiteral("http://env/api"));
        QVERIFY(!UrlEdit(editor, 0)->isEnabled());
        QCOMPARE(KeyEdit(editor, 1)->echoMode(), QLineEdit::Password);
        // The tooltip may describe the environment's setting, but it must not show a key.
        QVERIFY(!editor->toolTip().contains(QStringLiteral("e1")));
        edit.accept();
        // Endpoints set from the environment are neither fetched nor saved.
        QVERIFY(qobject_cast<TorznabCapsFetch*>(edit.settingsWork()) == nullptr);
    }
    // Unset before rereading, so the check and later tests see only the file.
    qunsetenv(TorznabEngine::kEndpointsVariable);
    QCOMPARE(StoredSettings(path).file().value(TorznabEngine::kEndpointsKey).toString(),
             QStringLiteral("http://file/api|f"));
}

void TorznabSettingsTest::theCategoryBoxOffersTheStoredCategories() {
    TorznabCategoryBox box;
    // Five entries: an empty "any" entry at index 0, which gives an empty category, plus the
    // common ones.
    QCOMPARE(box.count(), 5);
    QCOMPARE(box.category(), QString());
    box.setCurrentIndex(3);
    QCOMPARE(box.category(), QStringLiteral("5000"));
    // The list becomes the given categories plus the empty entry: 2 + 1 = 3. The chosen code
    // survives because it is one of the new ones.
    box.setCategories({{"5000", "TV"}, {"5040", "TV/HD"}});
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.category(), QStringLiteral("5000"));  // still chosen
    // Each entry shows as "name (code)" and keeps the code as its data.
    QCOMPARE(box.currentText(), QStringLiteral("TV (5000)"));
}

// The window offers the Torznab engine once an indexer is saved in the settings dialog (its
// engines made again, without a restart), offers the categories the indexer named, and asks
// for the chosen one.
void TorznabSettingsTest::theWindowOffersIndexersOnceSavedAndAsksForTheChosenCategory() {
    qunsetenv(TorznabEngine::kEndpointsVariable);
    QTemporaryDir dir;
    StoredSettings settings(dir.filePath(QStringLiteral("Quimb.conf")));
    GuiFixture gui;
    devnet::TorznabIndexer& indexer = gui.net.addTorznabIndexer();
    // Forty items, so the fake indexer serves a pool big enough to contain some items of category
    // 2000.
    indexer.setTotalItems(40);
    // The settings are handed to the window before it runs, so the window starts with no indexer.
    gui.create().useSettings(&settings);
    MainWindow& window = gui.run();
    QRadioButton* torznab = engineButton(window, TorznabEngine::kId);
    QVERIFY(torznab != nullptr);
    QVERIFY(torznab->isHidden());  // no indexer: nothing to ask
    QVERIFY(categoryChoice(window, TorznabEngine::kId)->isHidden());
    // A search first, so that the engines exist without the indexer.
    keywordEdit(window)->setText(QStringLiteral("星际"));
    searchTabs(window).startSearch();
    QVERIFY(QTest::qWaitFor([&window] { return !isSearching(window); }, 20000));

    // The watcher fills in the settings dialog when it is shown and accepts it. It rejects any
    // other dialog.
    ModalWatcher watcher;
    watcher.m_onDialog = [&indexer](QDialog* shown) {
        auto* edit = qobject_cast<SettingsDialog*>(shown);
        if (edit == nullptr) return shown->reject();
        UrlEdit(edit->findChild<TorznabEndpointsEditor*>(), 0)
            ->setText(QString::fromStdString(indexer.apiUrl()));
        KeyEdit(edit->findChild<TorznabEndpointsEditor*>(), 0)
            ->setText(QString::fromStdString(indexer.key()));
        edit->accept();
    };
    // By the time trigger returns, the watcher has accepted the dialog, so the engine button can
    // be checked right away.
    settingsAction(window)->trigger();
    QVERIFY(!torznab->isHidden());
    // The indexer's own categories replace the common four once its answer is in.
    QVERIFY(QTest::qWaitFor(
        [&window] { return categoryChoice(window, TorznabEngine::kId)->count() == 7; }, 10000));

    torznab->click();
    QVERIFY(!categoryChoice(window, TorznabEngine::kId)->isHidden());
    // findData looks up the code stored as item data. The result is above 0 because index 0 is the
    // empty entry.
    const int films = categoryChoice(window, TorznabEngine::kId)->findData(QStringLiteral("2000"));
    QVERIFY(films > 0);
    categoryChoice(window, TorznabEngine::kId)->setCurrentIndex(films);
    searchTabs(window).startSearch();
    QVERIFY(QTest::qWaitFor([&window] { return !isSearching(window); }, 20000));
    // The search is the indexer's most recent request, after the caps query.
    const std::string last = indexer.requests().back();
    QVERIFY2(
        last.find("t=search") != std::string::npos && last.find("cat=2000") != std::string::npos,
        last.c_str());
    std::size_t expected = 0;
    // The same pool the fake indexer serves for this keyword and 40 items. Counting its 2000 items
    // gives the number of rows the filtered search must show.
    for (const auto& item : devnet::TorznabIndexer::poolFor("星际", 40))
        expected += item.category == 2000 ? 1 : 0;
    // A count of zero would make the comparison below prove nothing.
    QVERIFY(expected > 0);
    QCOMPARE(static_cast<std::size_t>(searchTabs(window).resultPage()->shown().rowCount()),
             expected);
}

QUIMB_GUI_TEST_MAIN(TorznabSettingsTest)
#include "TorznabSettingsTest.moc"
