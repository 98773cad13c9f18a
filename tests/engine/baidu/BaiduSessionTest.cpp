// The Baidu login and offline download against the simulated Netdisk and passport hosts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Await.h"
#include "DevNet.h"
#include "HttpError.h"
#include "HttpHost.h"
#include "RawHttpServer.h"
#include "VcodeGif.h"
#include "engine/baidu/BaiduSession.h"
#include "engine/baidu/VcodeImage.h"
#include "engine/net/HttpRequester.h"
#include "engine/text/FormEncoding.h"

namespace {

using devnet::NetdiskHost;
using devnet::PassportHost;

// The target that add-task posts go to, with the passport token in it twice. Tests match logged
// targets against this whole string and set overrides on it, so any change to the session's query
// string shows up in every test that uses it.
const std::string kCloudDl = std::string("/rest/2.0/services/cloud_dl?bdstoken=") +
                             PassportHost::kToken + "&bdstoken=" + PassportHost::kToken +
                             "&channel=chunlei&clienttype=0&web=1&app_id=250528";

// The session's operations, waited on; a failed exchange throws HttpError.
int Waited(const std::function<void(HttpRequester&, const BaiduSession::Done&)>& operation) {
    // Each operation gets a requester of its own, which lives only as long as the wait below.
    HttpRequester http;
    // Await hands the operation a done callback and gives back the result and error text that done
    // was called with.
    const auto [result, error] =
        Await<int, QString>([&](const BaiduSession::Done& done) { operation(http, done); });
    // A refused login or task comes back as a result such as -1, -5 or 403 with an empty error
    // text. Only a non-empty text, meaning the exchange itself failed, becomes an exception.
    if (!error.isEmpty()) throw HttpError(error.toStdString());
    return result;
}

// The tests below expect 0 for a completed login, -1 when it is refused or no credentials are
// stored, and 403 when a verification code is asked for.
int Login(BaiduSession& session) {
    return Waited([&](HttpRequester& http, const auto& done) { session.login(http, done); });
}

int AddOfflineTask(BaiduSession& session, const QString& link) {
    return Waited(
        [&](HttpRequester& http, const auto& done) { session.addOfflineTask(http, link, done); });
}

// The retry sends the add-task again. After a verification request, it appends the typed code as
// input and the challenge string as vcode, as the test for verification shows.
int RetryOfflineTask(BaiduSession& session, const QString& link) {
    return Waited(
        [&](HttpRequester& http, const auto& done) { session.retryOfflineTask(http, link, done); });
}

// This works like Waited, but the session answers with a text, so the result is a QString.
QString FetchDisplayName(BaiduSession& session) {
    HttpRequester http;
    const auto [name, error] = Await<QString, QString>(
        [&](const BaiduSession::NameDone& done) { session.fetchDisplayName(http, done); });
    if (!error.isEmpty()) throw HttpError(error.toStdString());
    return name;
}

// The image download reports its failure inside VcodeImageResult, not as a separate error text, so
// nothing throws here. Callers read saved() and error.
VcodeImageResult DownloadVcodeImage(const QString& address, const HttpSettings& settings) {
    HttpRequester http;
    return Await<VcodeImageResult>([&](const std::function<void(const VcodeImageResult&)>& done) {
        DownloadVcodeImage(http, address, settings, done);
    });
}

// A loopback port nothing listens on right now.
quint16 FreePort() {
    // The address is value-initialised, so sin_port stays 0 and bind lets the system pick a free
    // loopback port. getsockname reads which port was chosen, and closing the socket leaves the
    // port free for a server to take.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order and is turned into host order for the caller.
    return ntohs(address.sin_port);
}

// A value as the form carries it.
std::string Encoded(const QString& value) {
    // Expected form bodies are built with the session's own encoder, so they follow its encoding
    // exactly.
    return EncodeFormValue(value).toStdString();
}

class BaiduSessionTest : public ::testing::Test {
protected:
    // Each test gets freshly started simulated hosts. The session is assigned only after start,
    // from the hosts the running network reports.
    void SetUp() override {
        m_net.start();
        m_session = BaiduSession(m_net.hosts());
    }

    // The session after a normal, successful login.
    void LogIn() {
        // These are the user name and password the passport host accepts. Both logs are then
        // emptied, so a test sees only the requests of what it does next.
        ASSERT_EQ(m_session.setCredentials(PassportHost::kUserName, PassportHost::kPassword), 0);
        ASSERT_EQ(Login(m_session), 0);
        m_net.netdisk.clearLog();
        m_net.passport.clearLog();
    }

    std::string NetdiskHostPort() const { return m_net.netdisk.hostPort(); }

    // m_net is declared before m_session, so it is built before the session and destroyed after
    // it.
    devnet::DevNet m_net;
    BaiduSession m_session;
};

TEST_F(BaiduSessionTest, LoginSendsTheThreeRequestsAndBuildsTheSessionCookie) {
    ASSERT_EQ(m_session.setCredentials("quimb", "s3cret"), 0);
    EXPECT_EQ(Login(m_session), 0);
    EXPECT_EQ(m_session.token(), PassportHost::kToken);
    EXPECT_EQ(m_session.sessionCookie(), QStringLiteral("BAIDUID=%1;BDUSS=%2")
                                             .arg(QString::fromLatin1(NetdiskHost::kBaiduId),
                                                  QString::fromLatin1(PassportHost::kBduss)));

    // There is one Netdisk request, the home page. Its answer supplies the BAIDUID value that the
    // session cookie is built from.
    const auto netdisk = m_net.netdisk.log();
    ASSERT_EQ(netdisk.size(), 1u);
    EXPECT_EQ(netdisk[0].target, "/");
    EXPECT_EQ(netdisk[0].cookie, "");  // nothing yet (the empty header's bytes: HttpLayerTest)
    const auto passport = m_net.passport.log();
    // There are two passport requests: the getapi page, which gives the token, and then the login
    // POST.
    ASSERT_EQ(passport.size(), 2u);
    EXPECT_EQ(passport[0].target, "/v2/api/?getapi&class=login&tpl=mn&tangram=true");
    // Requests 2 and 3 carry the whole Set-Cookie text of request 1, attributes included.
    EXPECT_EQ(passport[0].cookie, m_session.cookie().toStdString());
    EXPECT_NE(passport[0].cookie.find("path=/; domain=.baidu.com"), std::string::npos);
    EXPECT_EQ(passport[1].method, "POST");
    EXPECT_EQ(passport[1].target, "/v2/api/?login");
    // The login POST carries the same cookie text as the getapi request before it.
    EXPECT_EQ(passport[1].cookie, passport[0].cookie);
    // The fields go in this fixed order. The user name and password have no marks that need
    // encoding. codestring and verifycode stay empty when no challenge is pending.
    EXPECT_EQ(passport[1].body,
              std::string("charset=utf-8&mem_pass=on&token=") + PassportHost::kToken +
                  "&tpl=mn&username=quimb&password=s3cret&codestring=&verifycode=");

    EXPECT_EQ(FetchDisplayName(m_session), QString::fromUtf8(PassportHost::kDisplayName));
    // The name page is asked with the built BAIDUID/BDUSS cookie, not with the raw cookie text of
    // the login.
    EXPECT_EQ(m_net.passport.log().back().cookie, m_session.sessionCookie().toStdString());
}

TEST_F(BaiduSessionTest, FailedLoginsKeepTheStoredCredentials) {
    // No credentials: no request at all.
    EXPECT_EQ(m_session.setCredentials("", ""), -1);
    // setCredentials refused the empty pair, so Login gives -1 without sending anything. The
    // Netdisk log stays empty.
    EXPECT_EQ(Login(m_session), -1);
    EXPECT_TRUE(m_net.netdisk.log().empty());

    ASSERT_EQ(m_session.setCredentials("quimb", "wrong"), 0);
    // A wrong password still runs the requests but ends with -1.
    EXPECT_EQ(Login(m_session), -1);
    // The cookie cutting left the text after "BAIDUID=" in the session cookie.
    EXPECT_TRUE(m_session.sessionCookie().startsWith(QString::fromLatin1(NetdiskHost::kBaiduId)));
    // An empty password box keeps the stored pair; the right one logs in.
    EXPECT_EQ(m_session.setCredentials("quimb", ""), -1);
    EXPECT_EQ(Login(m_session), -1);
    // The failed login still posted the earlier password, which shows the empty one did not
    // replace it.
    EXPECT_NE(m_net.passport.log().back().body.find("&password=wrong&"), std::string::npos);
    ASSERT_EQ(m_session.setCredentials("quimb", "s3cret"), 0);
    EXPECT_EQ(Login(m_session), 0);
}

TEST_F(BaiduSessionTest, VerificationBranchReusesTokenAndCookie) {
    // Only the next login POST is answered with a code request, so the retry below gets a normal
    // answer.
    m_net.passport.askCodeOnNextLogin();
    ASSERT_EQ(m_session.setCredentials("quimb", "s3cret"), 0);
    // 403 means a code was asked for, and the code string is taken from that answer.
    ASSERT_EQ(Login(m_session), 403);
    EXPECT_EQ(m_session.codeString(), PassportHost::kCodeString);
    // The image host's setting names HTTPS, as its default does.
    EXPECT_EQ(m_session.vcodeImageUrl(), QStringLiteral("https://%1/cgi-bin/genimage?%2")
                                             .arg(QString::fromStdString(m_net.vcode.hostPort()),
                                                  QString::fromLatin1(PassportHost::kCodeString)));
    // This is the cookie of the challenged POST, kept to compare with the retry's cookie.
    const std::string cookie = m_net.passport.log().back().cookie;
    m_net.netdisk.clearLog();
    m_net.passport.clearLog();

    m_session.setVerifyCode(PassportHost::kVerifyCode);
    EXPECT_EQ(Login(m_session), 0);
    EXPECT_TRUE(m_net.netdisk.log().empty());  // no request 1
    const auto passport = m_net.passport.log();
    ASSERT_EQ(passport.size(), 1u);  // no request 2 either
    // The retry reuses the cookie and token of the challenged attempt instead of fetching them
    // again.
    EXPECT_EQ(passport[0].cookie, cookie);
    // codestring carries the value from the 403 answer, and verifycode carries the code set just
    // before.
    EXPECT_EQ(passport[0].body,
              std::string("charset=utf-8&mem_pass=on&token=") + PassportHost::kToken +
                  "&tpl=mn&username=quimb&password=s3cret&codestring=" + PassportHost::kCodeString +
                  "&verifycode=Q7K3");
    // After a successful login, neither the image address nor the vcode string remains.
    EXPECT_TRUE(m_session.vcodeImageUrl().isEmpty());
    EXPECT_TRUE(m_session.vcodeString().isEmpty());
}

TEST_F(BaiduSessionTest, LoginAnswerCutsFollowTheirMarkers) {
    ASSERT_EQ(m_session.setCredentials("quimb", "s3cret"), 0);
    // BDUSS in the cookies wins over error=257 in the body.
    m_net.passport.setOverride("/v2/api/?login", 200, "error=257&codestring=abc&",
                               "BDUSS=xyz; path=/");
    EXPECT_EQ(Login(m_session), 0);
    // The BDUSS value is cut from the Set-Cookie text, up to its ';'.
    EXPECT_EQ(m_session.bduss(), "xyz");
    m_net.passport.setOverride("/v2/api/?login", 200, "error=257&codestring=abc&");
    // Without the cookie, error=257 gives 403. The code string runs from after "codestring=" up to
    // the next '&', which gives "abc".
    EXPECT_EQ(Login(m_session), 403);
    EXPECT_EQ(m_session.codeString(), "abc");
    // error=257 without "codestring": the cut starts at position 10 of the body.
    m_net.passport.setOverride("/v2/api/?login", 200, "xxxxxxxxxxCODE&error=257");
    // The image address left by the 403 above is emptied before the next login.
    m_session.setVcodeImageUrl({});
    EXPECT_EQ(Login(m_session), 403);
    // Ten x's fill offsets 0 to 9, so the cut starts at "CODE" and stops before the '&'.
    EXPECT_EQ(m_session.codeString(), "CODE");
    // A page without "displayUsername": the text before its first "<".
    m_net.passport.setOverride("/", 200, "Plain Name<br>");
    // The text before "<br>" is taken as the name.
    EXPECT_EQ(FetchDisplayName(m_session), "Plain Name");
    m_net.passport.setOverride("/", 200, "no tag at all");
    // With no '<' at all, the name is empty rather than the whole page.
    EXPECT_EQ(FetchDisplayName(m_session), "");
}

TEST_F(BaiduSessionTest, AnEd2kLinkSendsOneAddTaskWithAnEmptySelection) {
    LogIn();
    const QString link =
        QStringLiteral("ed2k://|file|电影 1.mkv|734003200|0123456789ABCDEF0123456789ABCDEF|/");
    // An ed2k link needs no magnet query first, so the add-task is the only request.
    EXPECT_EQ(AddOfflineTask(m_session, link), 0);
    const auto log = m_net.netdisk.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, kCloudDl);
    // The add-task carries the built session cookie.
    EXPECT_EQ(log[0].cookie, m_session.sessionCookie().toStdString());
    // Only source_url is encoded. The link's Chinese name, space and bars go out percent-encoded,
    // and every other field is sent as written.
    EXPECT_EQ(log[0].body,
              "method=add_task&app_id=250528&file_sha1=&save_path=/&selected_idx=&task_from=1&"
              "t=1443970187708&source_url=" +
                  Encoded(link) + "&type=4");
    // Decoding the field gives back the exact link.
    EXPECT_EQ(devnet::FormValue(log[0].body, "source_url"), link.toStdString());
}

// Values with the form's own marks go out encoded and come back whole.
TEST_F(BaiduSessionTest, FormValuesAreEncodedAsABrowserEncodesThem) {
    // In this worked case, '&' becomes %26, '=' becomes %3D, '+' becomes %2B, '%' becomes %25 and
    // a space becomes %20 rather than '+'. '~', '-', '_' and '.' stay as they are, and the Chinese
    // character becomes its three UTF-8 bytes.
    EXPECT_EQ(EncodeFormValue(QStringLiteral("a&b=c+d%e f~-_.中")),
              "a%26b%3Dc%2Bd%25e%20f~-_.%E4%B8%AD");
    const QString password = QStringLiteral("p&w=1+2%3 密");
    // The passport accepts this password, so the login succeeds only if the form decodes back to
    // it exactly.
    m_net.passport.setPassword(password.toStdString());
    ASSERT_EQ(m_session.setCredentials(PassportHost::kUserName, password), 0);
    ASSERT_EQ(Login(m_session), 0);
    // The body holds only the encoded form of the password, never its raw text.
    EXPECT_EQ(m_net.passport.log().back().body.find(password.toStdString()), std::string::npos);

    const QString link = QStringLiteral("ed2k://|file|Tom & Jerry=1+1 100%.avi|1|00|/");
    // The log is cleared so that only the add-task is counted.
    m_net.netdisk.clearLog();
    EXPECT_EQ(AddOfflineTask(m_session, link), 0);
    ASSERT_EQ(m_net.netdisk.log().size(), 1u);
    const std::string body = m_net.netdisk.log()[0].body;
    EXPECT_EQ(devnet::FormValue(body, "source_url"), link.toStdString());
    EXPECT_EQ(devnet::FormValue(body, "type"), "4");  // the link did not cut the form in two
}

TEST_F(BaiduSessionTest, MagnetFileChoiceTakesShortExtensions) {
    LogIn();
    const QString link =
        QStringLiteral("magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567");
    // File numbers count from 1. A file is chosen when the text after its last dot has at most
    // three characters: mkv, txt, mp4 and avi qualify, while rmvb has four and readme and noext
    // have none. That gives 1 and 3, joined by a comma that is sent as %2C. An empty list selects
    // "1".
    struct Case {
        std::vector<std::string> files;
        const char* selection;
    } cases[] = {
        {{"one.mkv", "two.rmvb", "three.txt", "readme"}, "1%2C3"},
        {{}, "1"},
        {{"a.b.mp4", "noext", "c.avi"}, "1%2C3"},
    };
    for (const Case& c : cases) {
        // The Netdisk host answers the magnet query with these file names.
        m_net.netdisk.setFileNames(c.files);
        m_net.netdisk.clearLog();
        EXPECT_EQ(AddOfflineTask(m_session, link), 0);
        const auto log = m_net.netdisk.log();
        // There are two requests: the query_magnetinfo post, then the add-task with the selection.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].body, "method=query_magnetinfo&app_id=250528&source_url=" + Encoded(link) +
                                   "&save_path=/&type=4");
        EXPECT_NE(log[1].body.find(std::string("&selected_idx=") + c.selection + "&task_from=1&"),
                  std::string::npos)
            << log[1].body;
        // The session keeps the selection in its encoded form.
        EXPECT_EQ(m_session.selectedIdx(), c.selection);
    }
}

TEST_F(BaiduSessionTest, AnswerTestsDecideTheResult) {
    LogIn();
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:00");
    // vip in the file list: -5 and no add-task request.
    m_net.netdisk.setVip(true);
    EXPECT_EQ(AddOfflineTask(m_session, magnet), -5);
    // Only the query went out. The add-task was never sent.
    EXPECT_EQ(m_net.netdisk.log().size(), 1u);
    m_net.netdisk.setVip(false);

    const std::string path = kCloudDl;
    // error_code 0 followed by a comma is an error; without a comma after it, it is not.
    m_net.netdisk.setOverride(path, 200, R"({"error_code":0,"request_id":1})");
    EXPECT_EQ(AddOfflineTask(m_session, magnet), -1);
    m_net.netdisk.setOverride(path, 200, R"({"request_id":1,"error_code":0})");
    EXPECT_EQ(AddOfflineTask(m_session, magnet), 0);
}

TEST_F(BaiduSessionTest, VipAtTheVeryStartOfTheCookiesDoesNotCount) {
    LogIn();
    const QString link = QStringLiteral("ed2k://|file|a|1|00|/");
    m_net.netdisk.setOverride(kCloudDl, 200, "{}", "vip=1; path=/");
    // The retry applies the same answer tests as an add. Here "vip=" is the very first text of the
    // cookies, so it is ignored.
    EXPECT_EQ(RetryOfflineTask(m_session, link), 0);
    m_net.netdisk.setOverride(kCloudDl, 200, "{}", "a=1; vip=1");
    // With other text before it, "vip=" counts and gives -5.
    EXPECT_EQ(RetryOfflineTask(m_session, link), -5);
}

TEST_F(BaiduSessionTest, VerificationRequestAndRetry) {
    LogIn();
    // Only the next task post is answered with a verification request.
    m_net.netdisk.askCodeOnNextTask();
    const QString link = QStringLiteral("ed2k://|file|a.mkv|1|00|/");
    // The vcode string comes from the answer, and the image address is built on the vcode host
    // with HTTPS.
    ASSERT_EQ(AddOfflineTask(m_session, link), 403);
    EXPECT_EQ(m_session.vcodeString(), "3a1b2c3d4e");
    EXPECT_EQ(m_session.vcodeImageUrl(), QStringLiteral("https://%1/cgi-bin/genimage?3a1b2c3d4e")
                                             .arg(QString::fromStdString(m_net.vcode.hostPort())));
    m_session.setVerifyCode(QStringLiteral("wxyz"));
    // The retry gets through, and its form gains the typed code and the challenge string at the
    // end.
    EXPECT_EQ(RetryOfflineTask(m_session, link), 0);
    EXPECT_EQ(m_net.netdisk.log().back().body,
              "method=add_task&app_id=250528&file_sha1=&save_path=/&selected_idx=&task_from=1&"
              "t=1443970187708&source_url=" +
                  Encoded(link) + "&type=4&input=wxyz&vcode=3a1b2c3d4e");
    // The challenge stays until the next Login, which then takes its verification branch.
    EXPECT_FALSE(m_session.vcodeString().isEmpty());
    m_net.netdisk.clearLog();
    m_net.passport.clearLog();
    // The result is not checked here. Only the shape of the requests matters.
    Login(m_session);
    // This is the verification branch: no Netdisk request and a single passport POST.
    EXPECT_TRUE(m_net.netdisk.log().empty());
    ASSERT_EQ(m_net.passport.log().size(), 1u);
    // The code typed for the task is reused as the login's verifycode.
    EXPECT_NE(m_net.passport.log()[0].body.find("&verifycode=wxyz"), std::string::npos);
}

TEST_F(BaiduSessionTest, AnUnreachableHostRaisesTheLibraryError) {
    ServiceHosts hosts = m_net.hosts();
    // This is port 1 on loopback, where the connect is expected to fail.
    hosts.netdisk = QStringLiteral("127.0.0.1:1");
    BaiduSession session(hosts);
    session.setCredentials("quimb", "s3cret");
    // Waited turns the failed exchange into HttpError.
    EXPECT_THROW(Login(session), HttpError);
    // The add-task on the same unreachable host fails the same way, without a login first.
    EXPECT_THROW(AddOfflineTask(session, QStringLiteral("ed2k://x")), HttpError);
}

// A TLS server with a certificate no authority signed: a Baidu host named without a scheme is
// reached over HTTPS, and the certificate is checked.
TEST_F(BaiduSessionTest, BaiduHostsAreReachedOverVerifiedHttpsByDefault) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                 "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1"}),
              0);
    // The free port is taken just before the server starts on it.
    const quint16 port = FreePort();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // -www makes s_server answer each HTTP request with a page. That is enough for a handshake the
    // session can reach.
    server.start(QStringLiteral("openssl"), {"s_server", "-accept", QString::number(port), "-cert",
                                             certificate, "-key", key, "-www"});
    ASSERT_TRUE(server.waitForStarted());
    // It says ACCEPT once it listens.
    QByteArray said;
    while (!said.contains("ACCEPT") && server.waitForReadyRead(30000)) said += server.readAll();
    ASSERT_TRUE(said.contains("ACCEPT")) << said.toStdString();

    ServiceHosts hosts = m_net.hosts();
    // The host has no scheme, so the session must reach it over HTTPS.
    hosts.netdisk = QStringLiteral("127.0.0.1:%1").arg(port);
    BaiduSession session(hosts);
    session.setCredentials("quimb", "s3cret");
    // The login must fail during the handshake, and the error must mention the certificate.
    try {
        Login(session);
        ADD_FAILURE() << "an unverified certificate was accepted";
    } catch (const HttpError& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("certificate")), -1)
            << error.what();
    }
    // The server is stopped and waited for, so no process outlives the test.
    server.kill();
    server.waitForFinished();
}

// The login form goes where it was typed for, and nowhere else.
TEST_F(BaiduSessionTest, ALoginRedirectedToAnotherHostIsRefusedBeforeAnythingIsSent) {
    devnet::HttpHost other;  // another origin: the same address, another port
    other.start();
    ASSERT_EQ(m_session.setCredentials("quimb", "s3cret"), 0);
    // The passport answers the login POST with a 307 that points to the other origin.
    m_net.passport.redirectLogins(307, other.origin() + "/v2/api/?login");
    try {
        Login(m_session);
        ADD_FAILURE() << "the form followed the redirect";
    } catch (const HttpError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("the redirect to " + other.origin() + " was refused"),
                  std::string::npos)
            << text;
        // The error text does not include the password.
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
    // Nothing at all reached the other host.
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(m_net.passport.log().back().method, "POST");  // the form went to the passport

    // On its own origin, the form is posted again (307 keeps it) and the login goes through.
    m_net.passport.clearLog();
    // A relative target keeps the redirect on the passport's own origin.
    m_net.passport.redirectLogins(307, "/v2/api/?login&moved");
    EXPECT_EQ(Login(m_session), 0);
    const auto passport = m_net.passport.log();
    // There are three requests: getapi, the first POST, and the POST sent again to the new target.
    ASSERT_EQ(passport.size(), 3u);
    EXPECT_EQ(passport[2].target, "/v2/api/?login&moved");
    // The 307 keeps the body, so the resent POST is identical.
    EXPECT_EQ(passport[2].body, passport[1].body);
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(BaiduSessionTest, VcodeImageComesOverHttpsIntoAPrivateFile) {
    const QString url = QString::fromStdString(m_net.vcode.origin() + "/cgi-bin/genimage?abc");
    // The vcode host is served over HTTPS.
    ASSERT_TRUE(url.startsWith(QStringLiteral("https://")));
    // The network's settings make its certificate accepted. Without them, the download fails on
    // the certificate, as the next test shows.
    const VcodeImageResult saved = DownloadVcodeImage(url, m_net.httpSettings());
    ASSERT_TRUE(saved.saved()) << saved.error.toStdString();
    // Every download goes to the same fixed path from VcodeImagePath.
    EXPECT_EQ(saved.path, VcodeImagePath());
    QFile file(saved.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), devnet::VcodeGif());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(saved.path).constData(), &info), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // An empty 200 answer makes an empty file.
    m_net.vcode.setOverride("/cgi-bin/genimage?empty", 200, "");
    // The same path is overwritten rather than a new file being made.
    EXPECT_EQ(DownloadVcodeImage(url.left(url.indexOf(u'?')) + "?empty", m_net.httpSettings()).path,
              saved.path);
    EXPECT_EQ(QFile(saved.path).size(), 0);
    // A plain http address is taken as well, with the settings' User-Agent.
    RawHttpServer plain;
    // This is a raw HTTP/1.0 answer whose body is exactly 3 bytes.
    plain.SetResponse("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nGIF");
    HttpSettings settings = m_net.httpSettings();
    settings.userAgent = "quimb-test";
    EXPECT_EQ(DownloadVcodeImage(
                  QString::fromStdString("http://" + plain.hostPort() + "/cgi-bin/genimage?abc"),
                  settings)
                  .path,
              saved.path);
    EXPECT_EQ(QFile(saved.path).size(), 3);
    // The request went out with the User-Agent from the settings.
    EXPECT_NE(plain.requests().at(0).find("\r\nUser-Agent: quimb-test\r\n"), std::string::npos);
    // The saved image is removed so it does not outlive the test.
    QFile::remove(saved.path);
}

TEST_F(BaiduSessionTest, AVcodeImageThatCannotBeFetchedSaysWhy) {
    const std::string image = m_net.vcode.origin() + "/cgi-bin/genimage?";
    m_net.vcode.setOverride("/cgi-bin/genimage?gone", 404, "gone");
    const struct {
        std::string address;
        // When this is false, empty HttpSettings are used. The vcode host's certificate is then
        // checked against no extra trust and refused.
        bool trustTheNetwork;
        const char* reason;  // a part of the reason
    } cases[] = {
        {image + "gone", true, "HTTP 404"},
        {"", true, "没有图片地址"},
        {"not an address", true, "图片地址无效"},
        {"ftp://127.0.0.1/cgi-bin/genimage?x", true, "http 或 https"},
        {"http://127.0.0.1:1/x", true, "connect"},
        {image + "abc", false, "certificate"},  // HTTPS is checked, not merely spoken
    };
    for (const auto& c : cases) {
        // Each case is given either the network's settings or empty defaults.
        const HttpSettings settings = c.trustTheNetwork ? m_net.httpSettings() : HttpSettings{};
        const VcodeImageResult result =
            DownloadVcodeImage(QString::fromStdString(c.address), settings);
        EXPECT_FALSE(result.saved()) << c.address;
        // The expected text only has to appear somewhere in the error, in any letter case.
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.reason), Qt::CaseInsensitive))
            << c.address << ": " << result.error.toStdString();
    }
}

}  // namespace
