// The aMule EC client against Debian's real amuled on loopback, and against local peers that
// drop, stall or answer garbage.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "engine/downloaders/AmuleEcConnection.h"
#include "engine/downloaders/AmuleEcPacket.h"

namespace {

using quimb::downloaders::AmuleEcConnection;
namespace ec = quimb::downloaders::ec;

const QString kPassword = QStringLiteral("Quimb-ec-Pässwort-7");
constexpr int kTimeoutMs = 5000;
constexpr int kWaitMs = 20000;

// A loopback port nothing listens on (bound once, then freed).
quint16 freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

QString ed2kLink(const QString& name, qint64 size, const QByteArray& hashHex) {
    return QStringLiteral("ed2k://|file|%1|%2|%3|/")
        .arg(name)
        .arg(size)
        .arg(QString::fromLatin1(hashHex));
}

// amuled with EC on 127.0.0.1, eD2k and Kad off, in a home of its own; stopped on destruction.
class AmuleDaemon {
public:
    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("amuled")); }

    bool start() {
        if (!m_home.isValid()) return false;
        m_ecPort = freePort();
        const quint16 ed2kPort = freePort();
        const QString dir = m_home.path() + QStringLiteral("/.aMule");
        if (!QDir().mkpath(dir)) return false;
        const QByteArray passwordMd5 =
            QCryptographicHash::hash(kPassword.toUtf8(), QCryptographicHash::Md5).toHex();
        QFile config(dir + QStringLiteral("/amule.conf"));
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write(QStringLiteral("[eMule]\n"
                                    "Address=127.0.0.1\n"
                                    "Port=%1\n"
                                    "UDPEnable=0\n"
                                    "Autoconnect=0\n"
                                    "Reconnect=0\n"
                                    "ConnectToKad=0\n"
                                    "ConnectToED2K=0\n"
                                    "UPnPEnabled=0\n"
                                    "NewVersionCheck=0\n"
                                    "TempDir=%2/Temp\n"
                                    "IncomingDir=%2/Incoming\n"
                                    "[ExternalConnect]\n"
                                    "AcceptExternalConnections=1\n"
                                    "ECAddress=127.0.0.1\n"
                                    "ECPort=%3\n"
                                    "ECPassword=%4\n"
                                    "UPnPECEnabled=0\n"
                                    "[WebServer]\n"
                                    "Enabled=0\n")
                         .arg(ed2kPort)
                         .arg(dir)
                         .arg(m_ecPort)
                         .arg(QString::fromLatin1(passwordMd5))
                         .toUtf8());
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(executable(), {});
        if (!m_process.waitForStarted(5000)) return false;
        // Ready once its EC port takes connections.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_ecPort);
            if (socket.waitForConnected(200)) return true;
            QTest::qWait(50);
        }
        return false;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ~AmuleDaemon() { stop(); }

    quint16 ecPort() const { return m_ecPort; }
    QByteArray output() { return m_process.readAll(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    quint16 m_ecPort = 0;
};

// Sits between the client and amuled: passes bytes both ways, except that it drops the first
// connections it is told to, either at once or when the client sends its first request (the
// third frame, after the two of the login).
class DroppingProxy : public QObject {
public:
    enum class Drop { AtOnce, OnFirstRequest };

    DroppingProxy(quint16 upstreamPort, int dropCount, Drop how)
        : m_upstreamPort(upstreamPort), m_dropCount(dropCount), m_how(how) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) accept(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    void accept(QTcpSocket* client) {
        const bool drop = ++m_connections <= m_dropCount;
        if (drop && m_how == Drop::AtOnce) {
            client->abort();
            client->deleteLater();
            return;
        }
        auto* upstream = new QTcpSocket(client);
        auto clientBytes = std::make_shared<QByteArray>();
        auto framesSeen = std::make_shared<int>(0);
        upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [=] {
            clientBytes->append(client->readAll());
            // Whole frames are passed on; the third is not: the connection goes instead.
            while (clientBytes->size() >= 8) {
                const auto length = qFromBigEndian<quint32>(clientBytes->constData() + 4);
                if (clientBytes->size() < 8 + static_cast<qsizetype>(length)) break;
                if (drop && ++*framesSeen == 3) {
                    client->abort();
                    return;
                }
                upstream->write(clientBytes->left(8 + length));
                clientBytes->remove(0, 8 + length);
            }
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [=] { client->write(upstream->readAll()); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         &QTcpSocket::disconnectFromHost);
    }

    QTcpServer m_server;
    quint16 m_upstreamPort;
    int m_dropCount;
    Drop m_how;
    int m_connections = 0;
};

// A peer that is no aMule: sends its bytes to each connection (none: stays silent) and
// counts the connections.
class FakePeer : public QObject {
public:
    explicit FakePeer(QByteArray answer, bool closeAfter) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this, answer, closeAfter] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->setParent(this);
                if (!answer.isEmpty()) socket->write(answer);
                if (closeAfter) socket->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// One call's outcome: the result signal's arguments, or the failure.
struct Outcome {
    std::optional<QList<QVariant>> result;
    QString failure;
};

template <typename Signal>
Outcome run(AmuleEcConnection& connection, Signal resultSignal, const std::function<void()>& call) {
    QSignalSpy result(&connection, resultSignal);
    QSignalSpy failed(&connection, &AmuleEcConnection::failed);
    call();
    Outcome outcome;
    if (!QTest::qWaitFor([&] { return result.count() + failed.count() > 0; }, kWaitMs)) {
        ADD_FAILURE() << "no signal";
        return outcome;
    }
    // Exactly one signal per call, even after the loop runs on.
    QTest::qWait(20);
    EXPECT_EQ(result.count() + failed.count(), 1);
    if (result.count() > 0) outcome.result = result.takeFirst();
    if (failed.count() > 0) outcome.failure = failed.takeFirst().at(0).toString();
    EXPECT_FALSE(outcome.failure.contains(kPassword));
    return outcome;
}

Outcome readVersion(AmuleEcConnection& connection) {
    return run(connection, &AmuleEcConnection::versionRead, [&] { connection.readVersion(); });
}
Outcome addLinks(AmuleEcConnection& connection, const QStringList& links) {
    return run(connection, &AmuleEcConnection::linksAdded, [&] { connection.addLinks(links); });
}
Outcome listDownloads(AmuleEcConnection& connection) {
    return run(connection, &AmuleEcConnection::downloadsListed,
               [&] { connection.listDownloads(); });
}

class AmuleEcTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (AmuleDaemon::executable().isEmpty())
            GTEST_SKIP() << "amuled is not installed (Debian package amule-daemon)";
    }
    void startDaemon() {
        m_daemon = std::make_unique<AmuleDaemon>();
        ASSERT_TRUE(m_daemon->start()) << m_daemon->output().toStdString();
    }
    std::unique_ptr<AmuleDaemon> m_daemon;
};

TEST_F(AmuleEcTest, ReadsTheVersionOfTheRealDaemon) {
    startDaemon();
    AmuleEcConnection connection(QStringLiteral("127.0.0.1"), m_daemon->ecPort(), kPassword,
                                 kTimeoutMs);
    const Outcome outcome = readVersion(connection);
    ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
    EXPECT_TRUE(outcome.result->at(0).toString().startsWith(QStringLiteral("2.3")))
        << outcome.result->at(0).toString().toStdString();
}

TEST_F(AmuleEcTest, AddsALinkAndFindsItsHashInTheDownloadQueue) {
    startDaemon();
    AmuleEcConnection connection(QStringLiteral("127.0.0.1"), m_daemon->ecPort(), kPassword,
                                 kTimeoutMs);
    Outcome listed = listDownloads(connection);
    ASSERT_TRUE(listed.result) << listed.failure.toStdString();
    EXPECT_TRUE(listed.result->at(0).value<QList<QByteArray>>().isEmpty());

    const QByteArray hashHex = "31D6CFE0D16AE931B73C59D7E0C089C0";
    const Outcome added =
        addLinks(connection, {ed2kLink(QStringLiteral("星际 穿越.mkv"), 734003200, hashHex)});
    ASSERT_TRUE(added.result) << added.failure.toStdString();
    EXPECT_EQ(added.result->at(0).value<QList<QString>>(), QList<QString>{QString()});

    listed = listDownloads(connection);
    ASSERT_TRUE(listed.result) << listed.failure.toStdString();
    EXPECT_EQ(listed.result->at(0).value<QList<QByteArray>>(),
              QList<QByteArray>{QByteArray::fromHex(hashHex)});
}

TEST_F(AmuleEcTest, AddsABatchWithOneReasonPerLink) {
    startDaemon();
    AmuleEcConnection connection(QStringLiteral("127.0.0.1"), m_daemon->ecPort(), kPassword,
                                 kTimeoutMs);
    // Enough files that amuled packs the queue answer with zlib.
    QStringList links;
    QList<QByteArray> hashes;
    for (int i = 0; i < 8; ++i) {
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md4);
        hashes.append(hash);
        links.append(ed2kLink(QStringLiteral("file %1.avi").arg(i), 1000000 + i, hash.toHex()));
    }
    links.append(QStringLiteral("ed2k://|file|broken|x|zz|/"));
    links.append(links.first());  // amuled takes a file it already downloads as added
    links.append(QString());

    const Outcome added = addLinks(connection, links);
    ASSERT_TRUE(added.result) << added.failure.toStdString();
    const auto reasons = added.result->at(0).value<QList<QString>>();
    ASSERT_EQ(reasons.size(), links.size());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reasons[i], QString()) << i;
    EXPECT_TRUE(reasons[8].contains(QStringLiteral("Invalid link"))) << reasons[8].toStdString();
    EXPECT_EQ(reasons[9], QString());
    EXPECT_EQ(reasons[10], QStringLiteral("an empty link"));

    const Outcome listed = listDownloads(connection);
    ASSERT_TRUE(listed.result) << listed.failure.toStdString();
    auto queue = listed.result->at(0).value<QList<QByteArray>>();
    std::sort(queue.begin(), queue.end());
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(queue, hashes);
}

TEST_F(AmuleEcTest, RunsOnAThreadOfItsOwnAndKeepsTheOrderOfCalls) {
    startDaemon();
    QThread network;
    auto* connection = new AmuleEcConnection(QStringLiteral("127.0.0.1"), m_daemon->ecPort(),
                                             kPassword, kTimeoutMs);
    connection->moveToThread(&network);
    QObject::connect(&network, &QThread::finished, connection, &QObject::deleteLater);
    network.start();
    // Each outcome reaches this thread queued, in the order the signals left.
    QObject receiver;
    QStringList events;
    QObject::connect(
        connection, &AmuleEcConnection::versionRead, &receiver,
        [&](const QString& version) { events << QStringLiteral("version ") + version; });
    QObject::connect(connection, &AmuleEcConnection::linksAdded, &receiver,
                     [&](const QList<QString>& reasons) {
                         events << QStringLiteral("added ") + reasons.join(QLatin1Char(','));
                     });
    QObject::connect(connection, &AmuleEcConnection::downloadsListed, &receiver,
                     [&](const QList<QByteArray>& hashes) {
                         QStringList hex;
                         for (const QByteArray& hash : hashes)
                             hex << QString::fromLatin1(hash.toHex());
                         events << QStringLiteral("listed ") + hex.join(QLatin1Char(','));
                     });
    QObject::connect(connection, &AmuleEcConnection::failed, &receiver,
                     [&](const QString& reason) { events << QStringLiteral("failed ") + reason; });

    // Called from this thread, one after the other without waiting.
    const QByteArray hashHex = "8f14e45fceea167a5a36dedd4bea2543";
    connection->readVersion();
    connection->addLinks({ed2kLink(QStringLiteral("x.iso"), 4096, hashHex)});
    connection->listDownloads();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 3; }, kWaitMs));
    network.quit();
    network.wait();

    ASSERT_EQ(events.size(), 3) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("version 2.3"))) << events[0].toStdString();
    EXPECT_EQ(events[1], QStringLiteral("added "));
    EXPECT_EQ(events[2], QStringLiteral("listed ") + QString::fromLatin1(hashHex));
}

TEST_F(AmuleEcTest, AWrongPasswordIsNamedAndNotRetried) {
    startDaemon();
    DroppingProxy proxy(m_daemon->ecPort(), 0, DroppingProxy::Drop::AtOnce);
    const QString wrong = QStringLiteral("not-the-password");
    AmuleEcConnection connection(QStringLiteral("127.0.0.1"), proxy.port(), wrong, kTimeoutMs);
    const Outcome outcome = readVersion(connection);
    ASSERT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.failure.contains(QStringLiteral("wrong password")))
        << outcome.failure.toStdString();
    EXPECT_FALSE(outcome.failure.contains(wrong));
    EXPECT_EQ(proxy.connections(), 1);
}

TEST_F(AmuleEcTest, ADroppedConnectionIsMadeOnceMore) {
    startDaemon();
    struct Case {
        const char* name;
        DroppingProxy::Drop how;
        int drops;
        bool succeeds;
        const char* failure;
    };
    const Case cases[] = {
        {"closed during the login, once", DroppingProxy::Drop::AtOnce, 1, true, ""},
        {"reset on the first request, once", DroppingProxy::Drop::OnFirstRequest, 1, true, ""},
        {"closed during the login, always", DroppingProxy::Drop::AtOnce, 2, false,
         "closed the connection during the login"},
        {"reset on the first request, always", DroppingProxy::Drop::OnFirstRequest, 2, false,
         "closed the connection before answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppingProxy proxy(m_daemon->ecPort(), c.drops, c.how);
        AmuleEcConnection connection(QStringLiteral("127.0.0.1"), proxy.port(), kPassword,
                                     kTimeoutMs);
        const Outcome outcome = readVersion(connection);
        EXPECT_EQ(outcome.result.has_value(), c.succeeds) << outcome.failure.toStdString();
        EXPECT_TRUE(outcome.failure.contains(QLatin1String(c.failure)))
            << outcome.failure.toStdString();
        EXPECT_EQ(proxy.connections(), 2);
    }
}

TEST_F(AmuleEcTest, AStoppedDaemonRefusesTheConnection) {
    startDaemon();
    const quint16 port = m_daemon->ecPort();
    m_daemon->stop();
    AmuleEcConnection connection(QStringLiteral("127.0.0.1"), port, kPassword, kTimeoutMs);
    const Outcome outcome = addLinks(connection, {ed2kLink(QStringLiteral("a"), 1, "00")});
    ASSERT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.failure.contains(QStringLiteral("connection refused")))
        << outcome.failure.toStdString();
}

// Peers that speak no EC, or EC that cannot be read: each named, none retried but a drop.
TEST(AmuleEcPeerTest, GarbageAndSilenceAreNamed) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool closeAfter;
        const char* failure;
        int connections;
    };
    const Case cases[] = {
        {"an HTTP server", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false,
         "not an aMule EC answer", 1},
        {"a frame longer than the limit", QByteArray::fromHex("00000020ffffffff"), false,
         "more than 16 MiB", 1},
        {"a packed frame that does not unpack", QByteArray::fromHex("0000002100000004deadbeef"),
         false, "does not unpack", 1},
        {"a tag longer than the packet",
         QByteArray::fromHex("000000200000000a4f0001001605000000ff"), false,
         "a tag longer than the packet", 1},
        {"a login answer with no salt", QByteArray::fromHex("0000002000000003010000"), false,
         "no salt", 1},
        {"a peer that closes at once", {}, true, "closed the connection during the login", 2},
        {"a silent peer", {}, false, "timed out logging in", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer peer(c.answer, c.closeAfter);
        AmuleEcConnection connection(QStringLiteral("127.0.0.1"), peer.port(), kPassword, 1000);
        const Outcome outcome = listDownloads(connection);
        EXPECT_FALSE(outcome.result);
        EXPECT_TRUE(outcome.failure.contains(QLatin1String(c.failure)))
            << outcome.failure.toStdString();
        EXPECT_EQ(peer.connections(), c.connections);
    }
}

// Frames as amuled writes them: numbers as UTF-8 sequences, payloads packed with zlib.
TEST(AmuleEcPacketTest, ReadsFramesAsAmuledWritesThem) {
    // The salt answer amuled 2.3.3 sent: UTF-8 numbers, an eight-byte salt.
    ec::FrameReader reader;
    const QByteArray salt = QByteArray::fromHex("000000220000000d4f01160508c804818e1585bcdd");
    // Byte by byte, as a slow connection may bring it.
    ec::Packet packet;
    QString error;
    for (qsizetype i = 0; i < salt.size() - 1; ++i) {
        reader.append(salt.constData() + i, 1);
        ASSERT_EQ(reader.next(packet, error), ec::FrameReader::Result::NeedMore) << i;
    }
    reader.append(salt.constData() + salt.size() - 1, 1);
    ASSERT_EQ(reader.next(packet, error), ec::FrameReader::Result::Frame) << error.toStdString();
    EXPECT_EQ(packet.opcode, ec::kOpAuthSalt);
    ASSERT_NE(packet.tag(ec::kTagPasswordSalt), nullptr);
    EXPECT_EQ(packet.tag(ec::kTagPasswordSalt)->number(), 0xc804818e1585bcddull);

    // A parent whose length counts its child's header at full width, whatever the wire
    // width: the parent's own data follows the child.
    ec::Packet queue{ec::kOpDownloadQueue, {}};
    ec::Tag file = ec::numberTag(ec::kTagPartFile, 2);
    file.children.append(ec::hashTag(ec::kTagPartFileHash, QByteArray(16, '\x5a')));
    queue.tags.append(file);
    const QByteArray plain = ec::encodeFrame(queue);
    ec::Packet decoded;
    ASSERT_TRUE(ec::decodePayload(ec::kFlagsBase, plain.mid(8), decoded, error))
        << error.toStdString();
    ASSERT_EQ(decoded.tags.size(), 1);
    EXPECT_EQ(decoded.tags[0].data, QByteArray(1, '\x02'));
    ASSERT_NE(decoded.tags[0].child(ec::kTagPartFileHash), nullptr);
    EXPECT_EQ(decoded.tags[0].child(ec::kTagPartFileHash)->data, QByteArray(16, '\x5a'));

    // The same packet with UTF-8 numbers (names 0x601 and 0x63c take two bytes each), and
    // packed with zlib.
    const QByteArray utf8 = QByteArray::fromHex("1f01d881021801d8bc0910") + QByteArray(16, '\x5a') +
                            QByteArray::fromHex("02");
    const QByteArray packed = qCompress(plain.mid(8)).mid(4);  // without Qt's length prefix
    const struct {
        const char* name;
        std::uint32_t flags;
        QByteArray payload;
    } forms[] = {
        {"UTF-8 numbers", ec::kFlagsBase | ec::kFlagUtf8Numbers, utf8},
        {"zlib", ec::kFlagsBase | ec::kFlagZlib, packed},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        ec::Packet other;
        ASSERT_TRUE(ec::decodePayload(form.flags, form.payload, other, error))
            << error.toStdString();
        ASSERT_EQ(other.tags.size(), 1);
        EXPECT_EQ(other.tags[0].data, decoded.tags[0].data);
        ASSERT_NE(other.tags[0].child(ec::kTagPartFileHash), nullptr);
        EXPECT_EQ(other.tags[0].child(ec::kTagPartFileHash)->data, QByteArray(16, '\x5a'));
    }
}

// Payloads that must not be read: each refused with a reason, never read past its end.
TEST(AmuleEcPacketTest, RefusesBrokenPayloads) {
    const struct {
        const char* name;
        std::uint32_t flags;
        QByteArray payload;
    } cases[] = {
        {"empty", ec::kFlagsBase, {}},
        {"count cut short", ec::kFlagsBase, QByteArray::fromHex("1f00")},
        {"more tags than bytes", ec::kFlagsBase, QByteArray::fromHex("1fffff")},
        {"children longer than the parent", ec::kFlagsBase,
         QByteArray::fromHex("1f0001060102000000010001063c0900000010") + QByteArray(16, 'x')},
        {"a UTF-8 number not in its shortest form", ec::kFlagsBase | ec::kFlagUtf8Numbers,
         QByteArray::fromHex("c09f00")},
        {"a UTF-8 number too wide for its field", ec::kFlagsBase | ec::kFlagUtf8Numbers,
         QByteArray::fromHex("1ff0908080")},
        {"a UTF-8 sequence cut short", ec::kFlagsBase | ec::kFlagUtf8Numbers,
         QByteArray::fromHex("1f01d8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ec::Packet packet;
        QString error;
        EXPECT_FALSE(ec::decodePayload(c.flags, c.payload, packet, error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Nesting deeper than the limit is refused before the stack is.
    QByteArray deep = QByteArray::fromHex("1f0001");
    for (int i = 0; i <= ec::kMaxTagDepth; ++i) deep += QByteArray::fromHex("060102000000000001");
    ec::Packet packet;
    QString error;
    EXPECT_FALSE(ec::decodePayload(ec::kFlagsBase, deep, packet, error));
    EXPECT_TRUE(error.contains(QStringLiteral("deeper"))) << error.toStdString();
}

}  // namespace
