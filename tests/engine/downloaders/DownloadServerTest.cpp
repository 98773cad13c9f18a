// Sending links to download servers: the addresses, the plan, and sends to the real clients
// (aria2c, qbittorrent-nox, transmission-daemon) started on loopback.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include "DownloadClient.h"
#include "HttpHost.h"
#include "RawHttpServer.h"
#include "TlsIdentity.h"
#include "engine/downloaders/AmuleServer.h"
#include "engine/downloaders/DownloadLink.h"
#include "engine/downloaders/DownloadSender.h"
#include "engine/downloaders/DownloadServerSettings.h"
#include "engine/downloaders/SendPlan.h"
#include "engine/net/NetworkThread.h"

namespace {

using devnet::DownloadClient;

const QString kMagnetA =
    QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a");
// A base32 btih: the server lists it as the hex of the same 20 bytes.
const QString kMagnetB =
    QStringLiteral("magnet:?xt=urn:btih:VIVKVIVKVIVKVIVKVIVKVIVKVIVKVIVK&dn=b");
const QString kEd2k = QStringLiteral("ed2k://|file|a.iso|1000|0123456789ABCDEF0123456789ABCDEF|/");

DownloadServerAddress Address(const QString& name, const QString& text) {
    QString why;
    const auto address = DownloadServerAddress::parse(name, text, &why);
    EXPECT_TRUE(address) << why.toStdString();
    return address.value_or(DownloadServerAddress{});
}

// Sends links to servers on a network thread of its own and waits for every outcome.
QList<SendOutcome> Send(const QList<DownloadServerAddress>& servers, const QStringList& links,
                        int timeoutMs = 10000) {
    NetworkThread network;
    DownloadSender sender(network);
    sender.setTimeoutMs(timeoutMs);
    QSignalSpy sent(&sender, &DownloadSender::sent);
    const SendPlan plan = PlanSend(links, servers);
    EXPECT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    sender.send(servers, plan);
    EXPECT_TRUE(sent.wait(timeoutMs + 10000));
    return sent.isEmpty() ? QList<SendOutcome>{} : sent.first().first().value<QList<SendOutcome>>();
}

std::pair<QString, QString> TestConnection(const DownloadServerAddress& server,
                                           int timeoutMs = 10000) {
    NetworkThread network;
    DownloadSender sender(network);
    sender.setTimeoutMs(timeoutMs);
    QSignalSpy tested(&sender, &DownloadSender::tested);
    sender.test(server);
    EXPECT_TRUE(tested.wait(timeoutMs + 10000));
    if (tested.isEmpty()) return {};
    return {tested.first()[1].toString(), tested.first()[2].toString()};
}

std::string Describe(const QList<SendOutcome>& outcomes) {
    std::string text;
    for (const SendOutcome& outcome : outcomes)
        text += (outcome.link + u' ' + outcome.server + u' ' +
                 (outcome.sent ? QStringLiteral("sent") : outcome.reason) + u'\n')
                    .toStdString();
    return text;
}

// A .torrent file served on loopback, as an indexer serves one.
struct TorrentHost {
    explicit TorrentHost(const QString& name) : torrent(devnet::SmallTorrent(name)) {
        server.SetResponse(
            "HTTP/1.0 200 OK\r\nContent-Type: application/x-bittorrent\r\n"
            "Content-Length: " +
            std::to_string(torrent.size()) + "\r\n\r\n" + torrent.toStdString());
    }
    QString url() const {
        return QStringLiteral("http://%1/t/file.torrent")
            .arg(QString::fromStdString(server.hostPort()));
    }
    QByteArray torrent;
    RawHttpServer server;
};

TEST(DownloadServerAddress, ReadsEachKindAndNamesWhatIsWrong) {
    const struct {
        const char* address;
        bool ok;
        DownloadServerKind kind;
        const char* display;  // without the password; or a word of the reason
        const char* password;
    } cases[] = {
        {"aria2+http://token:s%2Cx%3Dy@127.0.0.1:6800/jsonrpc", true, DownloadServerKind::Aria2,
         "aria2+http://token@127.0.0.1:6800/jsonrpc", "s,x=y"},
        {"aria2+https://nas.lan", true, DownloadServerKind::Aria2,
         "aria2+https://nas.lan:6800/jsonrpc", ""},
        {"qbittorrent+http://admin:pw@[::1]:8080", true, DownloadServerKind::QBittorrent,
         "qbittorrent+http://admin@[::1]:8080", "pw"},
        {"transmission+http://127.0.0.1:9091/transmission/rpc", true,
         DownloadServerKind::Transmission, "transmission+http://127.0.0.1:9091/transmission/rpc",
         ""},
        {"amule+ec://:secret@box:4712", true, DownloadServerKind::Amule, "amule+ec://box:4712",
         "secret"},
        {"qbittorrent+http://127.0.0.1:8080", false, {}, "USER:PASS", ""},
        {"aria2+http://me:pw@h:1/jsonrpc", false, {}, "token:SECRET", ""},
        {"amule+ec://box:4712", false, {}, "password", ""},
        {"amule+http://:x@box:4712", false, {}, "amule+ec", ""},
        {"deluge+http://h:1", false, {}, "unknown", ""},
        {"http://h:1", false, {}, "must begin", ""},
        {"aria2+ftp://h:1", false, {}, "http or https", ""},
    };
    for (const auto& c : cases) {
        QString why;
        const auto server =
            DownloadServerAddress::parse(QStringLiteral("n"), QString::fromUtf8(c.address), &why);
        ASSERT_EQ(server.has_value(), c.ok) << c.address << ": " << why.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.display))) << why.toStdString();
            continue;
        }
        EXPECT_EQ(server->kind, c.kind) << c.address;
        EXPECT_EQ(server->displayAddress().toStdString(), c.display);
        EXPECT_EQ(server->password.toStdString(), c.password);
        // Written back and read again, it is the same server.
        const auto again = DownloadServerAddress::parse(QStringLiteral("n"), server->toString());
        ASSERT_TRUE(again) << server->toString().toStdString();
        EXPECT_EQ(again->displayAddress(), server->displayAddress());
        EXPECT_EQ(again->password, server->password);
    }
}

TEST(DownloadServerSettings, EnvironmentListTakesEncodedCommasAndEquals) {
    QStringList problems;
    const auto servers = ParseDownloadServers(
        QStringLiteral("NAS=aria2+http://token:a%2Cb%3Dc@10.0.0.2:6800/jsonrpc,"
                       "seedbox=qbittorrent+https://me:p@seed.example:443,broken,"
                       "bad=transmission+ftp://x"),
        &problems);
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers[0].name, QStringLiteral("NAS"));
    EXPECT_EQ(servers[0].password, QStringLiteral("a,b=c"));
    EXPECT_TRUE(servers[1].tls);
    ASSERT_EQ(problems.size(), 2);
    for (const QString& problem : problems) EXPECT_FALSE(problem.contains(QStringLiteral("a,b")));
    // Round trip through QUIMB_DOWNLOADERS's own form.
    QStringList entries;
    for (const auto& server : servers) entries << server.name + u'=' + server.toString();
    const auto again = ParseDownloadServers(entries.join(u','));
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].password, QStringLiteral("a,b=c"));
}

TEST(DownloadServerSettings, FileKeepsOrderAndIsReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    {
        QSettings file(path, QSettings::NativeFormat);
        WriteDownloadServers(
            file,
            {Address(QStringLiteral("z-first"), QStringLiteral("aria2+http://token:x@h:1/jsonrpc")),
             Address(QStringLiteral("a-second"), QStringLiteral("amule+ec://:y@h:2"))});
    }
    QSettings file(path, QSettings::NativeFormat);
    const auto servers = ReadDownloadServers(file);
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers[0].name, QStringLiteral("z-first"));
    EXPECT_EQ(servers[1].password, QStringLiteral("y"));
}

TEST(DownloadLink, TorrentInfoHashIsTheTopLevelInfoDictionarysOnly) {
    const QByteArray torrent = devnet::SmallTorrent(QStringLiteral("x"));
    const qsizetype info = torrent.indexOf("4:infod") + 6;
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(torrent.mid(info, torrent.size() - 1 - info),
                                                     QCryptographicHash::Sha1)
                                .toHex());
    const struct {
        QByteArray bytes;
        QString hash;
    } cases[] = {
        {torrent, expected},
        {torrent.left(torrent.size() - 5), {}},  // cut short
        {"d4:infoi3ee", {}},                     // info is no dictionary
        {"d1:xd4:infod1:ai1eee4:infod1:bi2eee",  // a nested "info" first
         QString::fromLatin1(
             QCryptographicHash::hash("d1:bi2ee", QCryptographicHash::Sha1).toHex())},
        {QByteArray(100000, 'l'), {}},  // nested past any torrent
        {"<html>not found</html>", {}},
        {"d4:info99999999999:", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TorrentInfoHash(c.bytes), c.hash) << c.bytes.left(40).toStdString();
}

TEST(SendPlan, EachLinkGoesToTheFirstServerThatTakesItsKind) {
    const QList<DownloadServerAddress> servers{
        Address(QStringLiteral("mule"), QStringLiteral("amule+ec://:p@h:1")),
        Address(QStringLiteral("NAS"), QStringLiteral("aria2+http://h:2/jsonrpc")),
        Address(QStringLiteral("seed"), QStringLiteral("qbittorrent+http://u:p@h:3"))};
    const struct {
        QStringList links;
        QString to;
        QList<int> servers;  // per link; empty: a usage error
        const char* error;
    } cases[] = {
        {{kMagnetA, kEd2k, QStringLiteral("https://x/a.torrent")}, {}, {1, 0, 1}, ""},
        {{kMagnetA}, QStringLiteral("seed"), {2}, ""},
        {{kEd2k}, QStringLiteral("seed"), {}, "seed does not take ed2k links"},
        {{kMagnetA}, QStringLiteral("nope"), {}, "no download server is named \"nope\""},
        {{QStringLiteral("ftp://x/y")}, {}, {}, "not a magnet"},
    };
    for (const auto& c : cases) {
        const SendPlan plan = PlanSend(c.links, servers, c.to);
        EXPECT_EQ(plan.error.left(QString::fromUtf8(c.error).size()).toStdString(), c.error);
        if (*c.error == '\0') {
            EXPECT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
        }
        QList<int> chosen;
        for (const auto& entry : plan.entries) chosen << entry.server;
        EXPECT_EQ(chosen, plan.error.isEmpty() ? c.servers : QList<int>{});
    }
    EXPECT_EQ(PlanSend({kEd2k}, servers.mid(1)).error,
              QStringLiteral("no download server takes ed2k links"));
    EXPECT_EQ(ServersTaking({kMagnetA}, servers), (QList<int>{1, 2}));
    EXPECT_EQ(ServersTaking({kMagnetA, kEd2k}, servers), QList<int>{});
}

// Answers that are no client's, from a real local server: each named, none waited on past
// the time limit.
TEST(DownloadServer, BadAnswersAreNamedWithinTheTimeLimit) {
    const struct {
        const char* kind;
        std::string answer;
        const char* reason;
    } cases[] = {
        {"aria2+http", "HTTP/1.0 200 OK\r\n\r\n<html>router login</html>", "not aria2's"},
        {"qbittorrent+http", "HTTP/1.0 200 OK\r\n\r\n<html>router login</html>",
         "not qBittorrent's"},
        {"transmission+http", "HTTP/1.0 200 OK\r\n\r\n<html>router login</html>",
         "not Transmission's"},
        {"transmission+http", "HTTP/1.0 409 Conflict\r\n\r\n", "without a session id"},
        {"transmission+http", "HTTP/1.0 401 Unauthorized\r\n\r\n", "wrong user name or password"},
        // Accepts everything, lists nothing.
        {"aria2+http",
         "HTTP/1.0 200 OK\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":\"quimb\",\"result\":[]}",
         "accepted, but not in the client's list within 1 s"},
        {"aria2+http", "HTTP/1.0 500 Oops\r\n\r\n", "HTTP 500"},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        server.SetResponse(c.answer);
        const QString address =
            QStringLiteral("%1://u:hunter2@%2/rpc")
                .arg(QLatin1String(c.kind), QString::fromStdString(server.hostPort()))
                .replace(QStringLiteral("u:hunter2"), QLatin1String(c.kind).startsWith(u'a')
                                                          ? QStringLiteral("token:hunter2")
                                                          : QStringLiteral("u:hunter2"));
        const auto outcomes = Send({Address(QStringLiteral("box"), address)}, {kMagnetA}, 1000);
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_FALSE(outcomes[0].sent);
        EXPECT_TRUE(outcomes[0].reason.contains(QLatin1String(c.reason)))
            << c.kind << ": " << outcomes[0].reason.toStdString();
        EXPECT_FALSE(outcomes[0].reason.contains(QStringLiteral("hunter2")));
    }
}

TEST(DownloadServer, SilentAndClosedPortsAreNamed) {
    QTcpServer silent;  // takes the connection, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const struct {
        quint16 port;
        const char* reason;
    } cases[] = {{silent.serverPort(), "no answer within 1 s"}, {closedPort, "cannot reach"}};
    for (const auto& c : cases) {
        const auto server =
            Address(QStringLiteral("box"),
                    QStringLiteral("qbittorrent+http://u:hunter2@127.0.0.1:%1").arg(c.port));
        const auto outcomes = Send({server}, {kMagnetA, kMagnetB}, 1000);
        ASSERT_EQ(outcomes.size(), 2);
        for (const auto& outcome : outcomes) {
            EXPECT_FALSE(outcome.sent);
            EXPECT_TRUE(outcome.reason.contains(QLatin1String(c.reason)))
                << outcome.reason.toStdString();
        }
        const auto [version, error] = TestConnection(server, 1000);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(DownloadServer, HttpsCertificateThatDoesNotVerifyIsNamed) {
    devnet::TlsIdentity tls;
    devnet::HttpHost host(&tls);
    host.setOverride("/jsonrpc", 200,
                     R"({"jsonrpc":"2.0","id":"quimb","result":{"version":"1.36.0"}})");
    host.start();
    const auto server = Address(
        QStringLiteral("NAS"),
        QStringLiteral("aria2+https://token:hunter2@127.0.0.1:%1/jsonrpc").arg(host.port()));
    qunsetenv("QUIMB_CA_FILE");
    auto [version, error] = TestConnection(server, 3000);
    EXPECT_TRUE(error.startsWith(QStringLiteral("the HTTPS certificate does not verify")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("hunter2")));
    // Trusted once its authority is given.
    qputenv("QUIMB_CA_FILE", QByteArray::fromStdString(tls.certificateFile()));
    std::tie(version, error) = TestConnection(server, 3000);
    qunsetenv("QUIMB_CA_FILE");
    EXPECT_EQ(version, QStringLiteral("aria2 1.36.0")) << error.toStdString();
}

TEST(DownloadServer, TorrentAddressThatServesNoTorrentIsNamed) {
    RawHttpServer page;
    page.SetResponse("HTTP/1.0 200 OK\r\n\r\n<html>login first</html>");
    const auto outcomes = Send(
        {Address(QStringLiteral("NAS"), QStringLiteral("aria2+http://127.0.0.1:9/jsonrpc"))},
        {QStringLiteral("http://%1/x.torrent").arg(QString::fromStdString(page.hostPort()))}, 2000);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].reason, QStringLiteral("the address serves no .torrent file"));
}

// The real clients: started here on loopback with a password of the test's own.
class RealClient : public ::testing::TestWithParam<DownloadClient::Kind> {
protected:
    void SetUp() override {
        if (DownloadClient::program(GetParam()).isEmpty())
            GTEST_SKIP() << "the client is not installed (scripts/install-deps installs it)";
        client = std::make_unique<DownloadClient>(GetParam(), kPassword);
        const QString failed = client->start();
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
    DownloadServerAddress server(const QString& password = {}) const {
        return Address(QStringLiteral("home"), client->address(password));
    }
    QStringList links(TorrentHost& host) const {
        if (GetParam() == DownloadClient::Kind::Amule)
            return {kEd2k,
                    QStringLiteral("ed2k://|file|b.iso|2000|FEDCBA9876543210FEDCBA9876543210|/")};
        return {kMagnetA, host.url(), kMagnetB};
    }

    static inline const QString kPassword = QStringLiteral("Qu1mb,pass=word");
    std::unique_ptr<DownloadClient> client;
};

TEST_P(RealClient, BatchIsSentAndFoundInTheClientsListByHash) {
    TorrentHost host(QStringLiteral("batch"));
    const auto outcomes = Send({server()}, links(host));
    ASSERT_EQ(outcomes.size(), links(host).size());
    for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.sent) << Describe(outcomes);
    const auto [version, error] = TestConnection(server());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(version.isEmpty());
}

TEST_P(RealClient, WrongPasswordIsNamedAndNeverQuoted) {
    TorrentHost host(QStringLiteral("wrong"));
    const QString wrong = QStringLiteral("not-the-password");
    const auto outcomes = Send({server(wrong)}, links(host));
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome.sent);
        EXPECT_TRUE(outcome.reason.contains(QStringLiteral("wrong"), Qt::CaseInsensitive))
            << Describe(outcomes);
        EXPECT_FALSE(outcome.reason.contains(wrong));
        EXPECT_FALSE(outcome.reason.contains(kPassword));
    }
    const auto [version, error] = TestConnection(server(wrong));
    EXPECT_TRUE(error.contains(QStringLiteral("wrong"), Qt::CaseInsensitive))
        << error.toStdString();
}

TEST_P(RealClient, StoppedClientIsNamed) {
    TorrentHost host(QStringLiteral("stopped"));
    client->stop();
    const auto outcomes = Send({server()}, links(host), 3000);
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome.sent);
        EXPECT_TRUE(
            outcome.reason.contains(QRegularExpression(QStringLiteral("cannot (reach|connect)"))))
            << Describe(outcomes);
    }
}

std::string ClientName(const ::testing::TestParamInfo<DownloadClient::Kind>& info) {
    static const char* const names[] = {"Aria2", "QBittorrent", "Transmission", "Amule"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Clients, RealClient,
                         ::testing::Values(DownloadClient::Kind::Aria2,
                                           DownloadClient::Kind::QBittorrent,
                                           DownloadClient::Kind::Transmission,
                                           DownloadClient::Kind::Amule),
                         ClientName);

}  // namespace
