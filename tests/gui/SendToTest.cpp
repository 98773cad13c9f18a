// The list menu's "发送到" with two real download servers (aria2 and Transmission) on loopback.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "DownloadClient.h"
#include "GuiTestMain.h"
#include "ListRows.h"
#include "engine/downloaders/DownloadServerSettings.h"
#include "engine/net/NetworkThread.h"
#include "engine/results/SearchResult.h"
#include "gui/DownloadServersEditor.h"
#include "gui/ResultListPage.h"
#include "gui/SendToMenu.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"

namespace {

using devnet::DownloadClient;

// Builds one row per link, naming it by the link's last 12 characters, and appends them to the
// page model.
void AddRows(ResultListPage& page, const QStringList& links) {
    QList<SearchResult> rows;
    for (const QString& link : links) {
        SearchResult row;
        row.name = link.right(12);
        row.link = link;
        rows << row;
    }
    AppendRows(page.model(), rows);
    // A current index plus select-all makes the list menu act on every added row, not just one.
    page.list()->setCurrentIndex(page.shown().index(0, ResultListModel::NameColumn));
    page.list()->selectAll();
}

// Finds the "发送到" submenu by its text; returns nullptr when the menu has no such entry, which the
// mixed-link case relies on.
QMenu* SendToSubmenu(QMenu& menu) {
    for (QAction* action : menu.actions())
        if (action->menu() != nullptr && action->text() == QStringLiteral("发送到"))
            return action->menu();
    return nullptr;
}

}  // namespace

class SendToTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuNamesEveryServerThatTakesTheRows();
    void outcomeIsShownPerServerAndPerFailedLink();
    void settingsDialogAddsTestsAndKeepsServersOwnerOnly();

private:
    // Each client is a real server process started in initTestCase and shared by every test.
    std::unique_ptr<DownloadClient> m_aria2;
    std::unique_ptr<DownloadClient> m_transmission;
    // Read through the SendToMenu lambdas at each call, so a test may swap an entry after a menu
    // exists.
    QList<DownloadServerAddress> m_servers;
    // One network thread serves both SendToMenu and the servers editor.
    NetworkThread m_network;
};

void SendToTest::initTestCase() {
    // Skips the whole test case when either server program cannot be found.
    for (auto kind : {DownloadClient::Kind::Aria2, DownloadClient::Kind::Transmission})
        if (DownloadClient::program(kind).isEmpty())
            QSKIP("aria2c or transmission-daemon is not installed (scripts/install-deps)");
    m_aria2 =
        std::make_unique<DownloadClient>(DownloadClient::Kind::Aria2, QStringLiteral("nas-pw"));
    m_transmission = std::make_unique<DownloadClient>(DownloadClient::Kind::Transmission,
                                                      QStringLiteral("box-pw"));
    // start() returns an empty string on success, so a failure shows up as the mismatched message.
    QCOMPARE(m_aria2->start(), QString());
    QCOMPARE(m_transmission->start(), QString());
    // Comma-separated name=address entries; the mule entry parses too, so three servers result,
    // yet it is absent from the magnet menu below.
    m_servers = ParseDownloadServers(QStringLiteral("NAS=") + m_aria2->address() +
                                     QStringLiteral(",box=") + m_transmission->address() +
                                     QStringLiteral(",mule=amule+ec://:x@127.0.0.1:9"));
    QCOMPARE(m_servers.size(), 3);
}

void SendToTest::menuNamesEveryServerThatTakesTheRows() {
    // The server list is fetched lazily through these lambdas rather than copied at construction.
    SendToMenu sendTo([this] { return m_servers; },
                      [this]() -> NetworkThread& { return m_network; });
    ResultListPage magnets;
    magnets.setSendTo(&sendTo);
    AddRows(magnets,
            {QStringLiteral("magnet:?xt=urn:btih:2222222222222222222222222222222222222222")});
    const auto menu = magnets.createListMenu();
    QMenu* submenu = SendToSubmenu(*menu);
    QVERIFY(submenu != nullptr);
    QStringList names;
    for (QAction* action : submenu->actions()) names << action->text();
    // Only servers that accept magnet links are listed, in configuration order.
    QCOMPARE(names, (QStringList{QStringLiteral("NAS"), QStringLiteral("box")}));

    ResultListPage mixed;
    mixed.setSendTo(&sendTo);
    AddRows(mixed, {QStringLiteral("magnet:?xt=urn:btih:2222222222222222222222222222222222222222"),
                    QStringLiteral("ed2k://|file|a|1|0123456789ABCDEF0123456789ABCDEF|/")});
    const auto mixedMenu = mixed.createListMenu();
    QVERIFY(SendToSubmenu(*mixedMenu) == nullptr);  // no server takes both kinds
}

void SendToTest::outcomeIsShownPerServerAndPerFailedLink() {
    SendToMenu sendTo([this] { return m_servers; },
                      [this]() -> NetworkThread& { return m_network; });
    ResultListPage page;
    page.setSendTo(&sendTo);
    AddRows(page, {QStringLiteral("magnet:?xt=urn:btih:3333333333333333333333333333333333333333"),
                   QStringLiteral("magnet:?xt=urn:btih:4444444444444444444444444444444444444444"),
                   QStringLiteral("magnet:?xt=urn:btih:5555555555555555555555555555555555555555")});
    // Captures the human-readable outcome string SendToMenu emits after a send finishes.
    QSignalSpy reported(&sendTo, &SendToMenu::reported);
    auto menu = page.createListMenu();
    QMenu* submenu = SendToSubmenu(*menu);
    QVERIFY(submenu != nullptr);
    // Index 1 is box, matching the order checked in the previous test.
    submenu->actions().at(1)->trigger();  // box
    // Up to 20 seconds for the real server to answer.
    QVERIFY(reported.wait(20000));
    // A full success gives a single line for the server with the count of links sent.
    QCOMPARE(reported.takeFirst().first().toString(), QStringLiteral("已发送到 box：3 个"));

    // A wrong secret: each link named with the reason, the secret in none.
    m_servers[0] =
        ParseDownloadServers(QStringLiteral("NAS=") + m_aria2->address(QStringLiteral("wrong-pw")))
            .first();
    // The page must be shown, exposed and focused for the Ctrl+D key click to reach the list's
    // shortcut.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    page.list()->setFocus();
    QTest::keyClick(page.list(), Qt::Key_D, Qt::ControlModifier);  // the first server: NAS
    QVERIFY(reported.wait(20000));
    const QString text = reported.takeFirst().first().toString();
    // Each of the three links gets its own failure line naming the server.
    QCOMPARE(text.count(QStringLiteral("未发送到 NAS：")), 3);
    QVERIFY(text.contains(QStringLiteral("wrong secret")));
    // The reason is reported, but the secret from the address never appears in the text.
    QVERIFY(!text.contains(QStringLiteral("wrong-pw")));
}

void SendToTest::settingsDialogAddsTestsAndKeepsServersOwnerOnly() {
    // Cleared so that only the values entered here end up in the stored settings.
    qunsetenv("QUIMB_DOWNLOADERS");
    // The settings file lives in a temporary directory removed when the test ends.
    QTemporaryDir dir;
    StoredSettings settings(dir.filePath(QStringLiteral("Quimb.conf")));
    SettingsDialog dialog(settings);
    DownloadServersEditor* editor = dialog.downloadServers();
    editor->setNetwork([this]() -> NetworkThread& { return m_network; });
    QSignalSpy tested(editor, &DownloadServersEditor::tested);
    // The address without its secret, the secret in its password field.
    editor->nameEdit()->setText(QStringLiteral("NAS"));
    editor->addressEdit()->setText(
        QStringLiteral("aria2+http://127.0.0.1:%1/jsonrpc").arg(m_aria2->port()));
    editor->passwordEdit()->setText(QStringLiteral("wrong-pw"));
    editor->testButton()->click();
    QVERIFY(tested.wait(20000));
    // A wrong password fails the connection test with aria2's reason in the status label.
    QCOMPARE(editor->statusLabel()->text(),
             QStringLiteral("NAS：连接失败：wrong secret (aria2 answered Unauthorized)"));
    editor->passwordEdit()->setText(QStringLiteral("nas-pw"));
    editor->testButton()->click();
    QVERIFY(tested.wait(20000));
    // Only the prefix is fixed, since the aria2 version that follows can differ between installs.
    QVERIFY2(editor->statusLabel()->text().startsWith(QStringLiteral("NAS：连接成功（aria2 1.")),
             qPrintable(editor->statusLabel()->text()));
    editor->addButton()->click();
    QCOMPARE(editor->list()->count(), 1);
    // The list entry shows the server without its password.
    QVERIFY(!editor->list()->item(0)->text().contains(QStringLiteral("nas-pw")));
    // Accepting the dialog writes the servers to the settings file.
    dialog.accept();

    // Read and written by its owner alone: no group or other bits.
    QCOMPARE(QFile::permissions(settings.path()) & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser);
    const auto servers = ReadDownloadServers(settings.file());
    QCOMPARE(servers.size(), 1);
    // The password is stored in the file even though the list never displays it.
    QCOMPARE(servers[0].password, QStringLiteral("nas-pw"));
    QCOMPARE(servers[0].port, m_aria2->port());
}

QUIMB_GUI_TEST_MAIN(SendToTest)
#include "SendToTest.moc"
