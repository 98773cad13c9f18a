// The Baidu login, the verification-code dialog and the offline download in the real window,
// against the simulated passport, Netdisk and verification-image hosts.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "Await.h"
#include "GuiFixture.h"
#include "GuiTestMain.h"
#include "ListRows.h"
#include "ModalWatcher.h"
#include "VcodeGif.h"
#include "WindowParts.h"
#include "engine/baidu/VcodeImage.h"
#include "engine/net/HttpRequester.h"
#include "gui/ResultListPage.h"
#include "gui/VerificationDialog.h"

using namespace window_parts;

using devnet::PassportHost;

namespace {

// Answers a verification dialog: types code and confirms, or closes it when code is null.
void AnswerVcode(QDialog* dialog, const char* code) {
    auto* vcode = qobject_cast<VerificationDialog*>(dialog);
    QVERIFY(vcode != nullptr);
    if (code == nullptr) {
        vcode->reject();
        return;
    }
    vcode->codeEdit()->setText(QString::fromLatin1(code));
    QTest::keyClick(vcode->codeEdit(), Qt::Key_Return);
}

// The process works in path while it lives.
struct WorkingDirectory {
    explicit WorkingDirectory(const QString& path) { QDir::setCurrent(path); }
    ~WorkingDirectory() { QDir::setCurrent(previous); }
    QString previous = QDir::currentPath();
};

void AddRow(ResultListPage& page, const QString& name, const QString& link) {
    SearchResult row;
    row.name = name;
    row.size = 1048576;
    row.sources = 3;
    row.link = link;
    row.engine = QStringLiteral("ed2k");
    AppendRows(page.model(), {row});
}

// A login of session, waited on.
int LogIn(BaiduSession& session) {
    HttpRequester http;
    return std::get<0>(
        Await<int, QString>([&](const BaiduSession::Done& done) { session.login(http, done); }));
}

}  // namespace

class BaiduTest : public QObject {
    Q_OBJECT
private slots:
    void loginLocksTheControlsAndShowsTheDisplayName();
    void failedLoginSaysSoAndKeepsTheBoxes();
    void loginVerificationShowsTheImageAndRerunsEvenWhenCancelled();
    void vcodeDialogKeys();
    void vcodeFailureIsSaidInTheDialogAndRetryFetchesAgain();
    void offlineDownloadReportsEachOutcome();
    void offlineDownloadVerificationRetriesOnce();
    void unreachableHostShowsTheLibraryErrorAndTheWindowStaysUsable();
};

void BaiduTest::loginLocksTheControlsAndShowsTheDisplayName() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    userNameEdit(*gui.dialog)->setText(PassportHost::kUserName);
    QLineEdit* password = passwordEdit(*gui.dialog);
    password->setText(PassportHost::kPassword);
    password->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), password);
    ModalWatcher watcher;
    QTest::keyClick(password, Qt::Key_Return);  // Enter in the password box logs in
    // The exchanges run off the window's thread; the boxes wait meanwhile.
    QVERIFY(!loginButton(*gui.dialog)->isEnabled());
    QTRY_COMPARE(userNameEdit(*gui.dialog)->text(), QString::fromUtf8(PassportHost::kDisplayName));
    QVERIFY(watcher.m_seen.isEmpty());
    QCOMPARE(password->text(), QString());
    QVERIFY(!userNameEdit(*gui.dialog)->isEnabled());
    QVERIFY(!password->isEnabled());
    QVERIFY(!loginButton(*gui.dialog)->isEnabled());
    QCOMPARE(loginBox(dialog).session().sessionCookie(),
             QStringLiteral("BAIDUID=%1;BDUSS=%2")
                 .arg(QString::fromLatin1(devnet::NetdiskHost::kBaiduId),
                      QString::fromLatin1(PassportHost::kBduss)));
}

void BaiduTest::failedLoginSaysSoAndKeepsTheBoxes() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    ModalWatcher watcher;
    // Both boxes empty: no request, the failure box.
    QTest::mouseClick(loginButton(*gui.dialog), Qt::LeftButton);
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].text, QStringLiteral("登陆失败"));
    QCOMPARE(watcher.m_seen[0].title, QStringLiteral("错误"));
    QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Critical);
    QVERIFY(gui.net.netdisk.log().empty());

    userNameEdit(*gui.dialog)->setText(PassportHost::kUserName);
    passwordEdit(*gui.dialog)->setText(QStringLiteral("wrong"));
    loginBox(dialog).login();
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    QCOMPARE(watcher.m_seen[1].text, QStringLiteral("登陆失败"));
    QVERIFY(passwordEdit(*gui.dialog)->isEnabled());
    QCOMPARE(passwordEdit(*gui.dialog)->text(), QStringLiteral("wrong"));
    // The password never reaches a message.
    for (const auto& seen : watcher.m_seen) QVERIFY(!seen.text.contains(QStringLiteral("wrong")));
}

void BaiduTest::loginVerificationShowsTheImageAndRerunsEvenWhenCancelled() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    gui.net.passport.askCodeOnNextLogin();
    userNameEdit(*gui.dialog)->setText(PassportHost::kUserName);
    passwordEdit(*gui.dialog)->setText(PassportHost::kPassword);
    ModalWatcher watcher;
    int dialogs = 0;
    QSize pictureSize;
    QString imagePath;
    watcher.m_onDialog = [&](QDialog* shown) {
        auto* vcode = qobject_cast<VerificationDialog*>(shown);
        QVERIFY(loginBox(dialog).session().vcodeImageUrl().startsWith(QStringLiteral("https://")));
        QTRY_VERIFY(vcode->imageDone());  // the image comes while the dialog is up
        pictureSize = vcode->picture()->size();
        imagePath = vcode->imagePath();
        QVERIFY(QFile::exists(imagePath));
        // The first dialog is closed without confirming: the login runs again with no code and
        // the passport asks again; the second gets the right code.
        AnswerVcode(shown, ++dialogs == 1 ? nullptr : PassportHost::kVerifyCode);
    };
    loginBox(dialog).login();
    QTRY_COMPARE(userNameEdit(*gui.dialog)->text(), QString::fromUtf8(PassportHost::kDisplayName));
    QCOMPARE(dialogs, 2);
    QCOMPARE(pictureSize, QSize(80, 30));  // the GIF at its own size
    QVERIFY(!QFile::exists(imagePath));    // deleted on confirmation
    QVERIFY(!loginButton(*gui.dialog)->isEnabled());
    QCOMPARE(userNameEdit(*gui.dialog)->text(), QString::fromUtf8(PassportHost::kDisplayName));
    // The image came from the address the login cut, once per dialog.
    const auto images = gui.net.vcode.log();
    QCOMPARE(images.size(), std::size_t{2});
    QCOMPARE(QString::fromStdString(images[0].target),
             QStringLiteral("/cgi-bin/genimage?%1").arg(PassportHost::kCodeString));
    QVERIFY(!images[0].hasCookie);
}

void BaiduTest::vcodeDialogKeys() {
    GuiFixture gui;
    gui.net.start();
    BaiduSession session(gui.net.hosts());
    session.setSettings(gui.net.httpSettings());
    session.setVcodeImageUrl(
        QString::fromStdString(gui.net.vcode.origin() + "/cgi-bin/genimage?x"));
    session.setVerifyCode(QStringLiteral("old"));
    VerificationDialog vcode(session);
    vcode.fetchImage();
    vcode.show();
    QVERIFY(QTest::qWaitForWindowExposed(&vcode));
    QTRY_VERIFY(vcode.imageDone());
    QCOMPARE(vcode.picture()->pixmap().size(), QSize(80, 30));
    QTest::keyClick(vcode.codeEdit(), Qt::Key_Escape);
    QVERIFY(vcode.isVisible());
    QCOMPARE(session.verifyCode(), QStringLiteral("old"));
    // An empty box confirms as an empty code.
    QTest::keyClick(vcode.codeEdit(), Qt::Key_Enter);
    QVERIFY(!vcode.isVisible());
    QCOMPARE(vcode.result(), int(QDialog::Accepted));
    QCOMPARE(session.verifyCode(), QString());

    // Not an image: saved, shown as nothing (the dialog says so), deleted on confirmation all
    // the same.
    gui.net.vcode.setOverride("/cgi-bin/genimage?text", 200, "not a picture");
    session.setVcodeImageUrl(
        QString(session.vcodeImageUrl()).replace(QStringLiteral("?x"), QStringLiteral("?text")));
    VerificationDialog second(session);
    second.fetchImage();
    QTRY_VERIFY(second.imageDone());
    QVERIFY(second.picture()->pixmap().isNull());
    QVERIFY(QFile::exists(second.imagePath()));
    second.confirm();
    QVERIFY(!QFile::exists(second.imagePath()));
}

void BaiduTest::vcodeFailureIsSaidInTheDialogAndRetryFetchesAgain() {
    GuiFixture gui;
    gui.net.start();
    // A picture in a file named "error" where a relative name would be looked for: a failed
    // fetch never shows it.
    QTemporaryDir workingDirectory;
    QFile decoy(workingDirectory.filePath(QStringLiteral("error")));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write(QByteArray::fromStdString(devnet::VcodeGif()));
    decoy.close();
    const WorkingDirectory inIt(workingDirectory.path());

    const QString image = QString::fromStdString(gui.net.vcode.origin() + "/cgi-bin/genimage?");
    gui.net.vcode.setOverride("/cgi-bin/genimage?late", 404, "not yet");
    gui.net.vcode.setOverride("/cgi-bin/genimage?text", 200, "not a picture");
    const struct {
        const char* what;
        QString address;
        bool trustTheNetwork;
        QString reason;  // a part of the text after the prefix
    } cases[] = {
        {"404", image + "late", true, QStringLiteral("HTTP 404")},
        {"unreachable host", QStringLiteral("http://127.0.0.1:1/cgi-bin/genimage?x"), true,
         QStringLiteral("connect")},
        {"untrusted certificate", image + "x", false, QStringLiteral("certificate")},
        {"not a picture", image + "text", true, QStringLiteral("不是可以显示的图片")},
    };
    for (const auto& c : cases) {
        BaiduSession session(gui.net.hosts());
        session.setSettings(c.trustTheNetwork ? gui.net.httpSettings() : HttpSettings{});
        session.setVcodeImageUrl(c.address);
        VerificationDialog vcode(session);
        vcode.fetchImage();
        vcode.show();
        QTRY_VERIFY(vcode.imageDone());
        QVERIFY2(vcode.failureText()->isVisible(), c.what);
        QVERIFY2(vcode.failureText()->text().startsWith(QStringLiteral("验证码图片获取失败：")),
                 c.what);
        QVERIFY2(vcode.failureText()->text().contains(c.reason, Qt::CaseInsensitive),
                 qPrintable(vcode.failureText()->text()));
        QVERIFY(vcode.retryButton()->isVisible());
        QVERIFY(vcode.retryButton()->isEnabled());
        QCOMPARE(vcode.retryButton()->text(), QStringLiteral("重试"));
        QVERIFY(vcode.picture()->pixmap().isNull());
        // The text and its button push the edit box down; all stays inside the dialog.
        QVERIFY(vcode.failureText()->geometry().bottom() < vcode.retryButton()->geometry().top());
        QVERIFY(vcode.retryButton()->geometry().bottom() < vcode.codeEdit()->geometry().top());
        QVERIFY(vcode.rect().contains(vcode.codeEdit()->geometry()));
        // Typing and confirming work as ever; a saved file goes.
        const QString saved = vcode.imagePath();
        vcode.codeEdit()->setText(QStringLiteral("abcd"));
        QTest::keyClick(vcode.codeEdit(), Qt::Key_Return);
        QCOMPARE(vcode.result(), int(QDialog::Accepted));
        QCOMPARE(session.verifyCode(), QStringLiteral("abcd"));
        if (!saved.isEmpty()) QVERIFY(!QFile::exists(saved));
    }

    // Retry once the host answers: the picture replaces the text.
    BaiduSession session(gui.net.hosts());
    session.setSettings(gui.net.httpSettings());
    session.setVcodeImageUrl(image + "late");
    VerificationDialog vcode(session);
    vcode.fetchImage();
    vcode.show();
    QTRY_VERIFY(vcode.imageDone());
    QVERIFY(vcode.failureText()->isVisible());
    gui.net.vcode.clearOverrides();
    gui.net.vcode.clearLog();
    QTest::mouseClick(vcode.retryButton(), Qt::LeftButton);
    QTRY_VERIFY(vcode.imageDone());
    QCOMPARE(gui.net.vcode.log().size(), std::size_t{1});
    QCOMPARE(vcode.picture()->pixmap().size(), QSize(80, 30));
    QVERIFY(vcode.picture()->isVisible());
    QVERIFY(!vcode.failureText()->isVisible());
    QVERIFY(!vcode.retryButton()->isVisible());
    QVERIFY(QFile::exists(vcode.imagePath()));
    QTest::keyClick(vcode.codeEdit(), Qt::Key_Escape);  // still not a way out
    QVERIFY(vcode.isVisible());
    vcode.confirm();
    QVERIFY(!QFile::exists(vcode.imagePath()));
}

void BaiduTest::offlineDownloadReportsEachOutcome() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    ResultListPage& page = *searchTabs(dialog).resultPage();
    AddRow(page, QStringLiteral("a.mkv"), QStringLiteral("magnet:?xt=urn:btih:00"));
    searchTabs(dialog).showResultsTab();
    page.list()->selectRow(0);
    QCOMPARE(page.selectionMark(), 0);
    ModalWatcher watcher;
    page.downloadAction()->trigger();
    QCOMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].text, QStringLiteral("请先登陆百度"));
    QVERIFY(gui.net.netdisk.log().empty());

    QVERIFY(loginBox(dialog).session().setCredentials(PassportHost::kUserName,
                                                      PassportHost::kPassword) == 0);
    QCOMPARE(LogIn(loginBox(dialog).session()), 0);
    page.downloadAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    QCOMPARE(
        watcher.m_seen[1].text,
        QStringLiteral(
            "成功添加任务，请打开百度网盘进行查看\n若网盘里没有，请查看网盘里的离线下载任务列表"));
    QCOMPARE(watcher.m_seen[1].title, QStringLiteral("提示"));
    QCOMPARE(watcher.m_seen[1].icon, QMessageBox::Information);

    gui.net.netdisk.setVip(true);
    page.downloadAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 3);
    QCOMPARE(watcher.m_seen[2].text, QStringLiteral("百度网盘离线任务过多，需要开通百度vip"));
    QCOMPARE(watcher.m_seen[2].title, QStringLiteral("错误"));
    QCOMPARE(watcher.m_seen[2].icon, QMessageBox::Critical);
    gui.net.netdisk.setVip(false);

    const std::string cloudDl = gui.net.netdisk.log().back().target;
    gui.net.netdisk.setOverride(cloudDl, 200, R"({"error_code":36038,"request_id":9})");
    page.downloadAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 4);
    QCOMPARE(watcher.m_seen[3].text, QStringLiteral("种子被态度屏蔽或种子错误，无法下载"));
    QCOMPARE(watcher.m_seen[3].title, QStringLiteral("提示"));
    QCOMPARE(watcher.m_seen[3].icon, QMessageBox::Information);
}

void BaiduTest::offlineDownloadVerificationRetriesOnce() {
    GuiFixture gui;
    MainWindow& dialog = gui.open();
    ResultListPage& page = *searchTabs(dialog).resultPage();
    AddRow(page, QStringLiteral("a.mkv"), QStringLiteral("ed2k://|file|a.mkv|1|00|/"));
    page.list()->selectRow(0);
    QCOMPARE(
        loginBox(dialog).session().setCredentials(PassportHost::kUserName, PassportHost::kPassword),
        0);
    QCOMPARE(LogIn(loginBox(dialog).session()), 0);
    gui.net.netdisk.clearLog();
    gui.net.netdisk.askCodeOnNextTask();
    ModalWatcher watcher;
    watcher.m_onDialog = [](QDialog* shown) { AnswerVcode(shown, nullptr); };  // cancelled
    page.downloadAction()->trigger();
    // The dialog, then the success box of the retry that was sent all the same.
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    QVERIFY(watcher.m_seen[1].text.startsWith(QStringLiteral("成功添加任务")));
    const auto log = gui.net.netdisk.log();
    QCOMPARE(log.size(), std::size_t{2});
    QVERIFY(log[1].body.find("&input=&vcode=3a1b2c3d4e") != std::string::npos);
}

void BaiduTest::unreachableHostShowsTheLibraryErrorAndTheWindowStaysUsable() {
    GuiFixture gui;
    MainWindow& dialog = gui.openWithHosts(
        [](ServiceHosts& hosts) { hosts.netdisk = QStringLiteral("127.0.0.1:1"); });
    userNameEdit(dialog)->setText(QStringLiteral("quimb"));
    passwordEdit(dialog)->setText(QStringLiteral("s3cret"));
    ModalWatcher watcher;
    loginBox(dialog).login();
    QTRY_COMPARE(watcher.m_seen.size(), 1);
    QCOMPARE(watcher.m_seen[0].icon, QMessageBox::Critical);
    QVERIFY(watcher.m_seen[0].text.contains(QStringLiteral("connect"), Qt::CaseInsensitive));
    QVERIFY(!watcher.m_seen[0].text.contains(QStringLiteral("s3cret")));
    QVERIFY(dialog.isVisible());
    QVERIFY(loginButton(dialog)->isEnabled());
    // The offline download ends the same way, with the stored credentials.
    AddRow(*searchTabs(dialog).resultPage(), QStringLiteral("a"),
           QStringLiteral("ed2k://|file|a|1|00|/"));
    searchTabs(dialog).resultPage()->downloadAction()->trigger();
    QTRY_COMPARE(watcher.m_seen.size(), 2);
    QCOMPARE(watcher.m_seen[1].icon, QMessageBox::Critical);
}

QUIMB_GUI_TEST_MAIN(BaiduTest)
#include "BaiduTest.moc"
