// quimb-cli play against a seed on loopback: the address first on stdout, a player that gets
// it as its one argument and reads the seed's bytes, and the end by the player or a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "HttpProbe.h"
#include "LoopbackSeed.h"

namespace {

using devnet::LoopbackSeed;

constexpr std::uint64_t kVideo = (2u << 20) + 999;

// A seed of a torrent with a video in it, and a home of the test's own for the CLI.
class PlayCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_seed.ok()) << m_seed.error();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath("cache"));
        environment.insert(QStringLiteral("QUIMB_DHT_BOOTSTRAP"), QStringLiteral("off"));
        environment.insert(QStringLiteral("QUIMB_BT_LISTEN"), QStringLiteral("127.0.0.1:0"));
        environment.remove(QStringLiteral("QUIMB_PLAYER"));
        m_process.setProcessEnvironment(environment);
    }
    void TearDown() override {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString magnet() const { return QString::fromStdString(m_seed.magnet()); }

    QTemporaryDir m_home;
    LoopbackSeed m_seed{"Clips", {{"readme.txt", 5000}, {"clip.mkv", kVideo}}, 32 * 1024};
    QProcess m_process;
};

TEST_F(PlayCliTest, ThePlayerGetsTheAddressAsItsOneArgumentAndReadsTheSeedsBytes) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) GTEST_SKIP() << "curl is not installed (scripts/install-deps installs it)";
    // The player: notes its arguments, then reads the whole stream.
    const QString player = m_home.filePath(QStringLiteral("player"));
    QFile script(player);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n"
                                "printf '%s\\n' \"$#\" \"$@\" > '%1'\n"
                                "exec '%2' -s -f -o '%3' \"$1\"\n")
                     .arg(m_home.filePath("arguments"), curl, m_home.filePath("received"))
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(QStringLiteral("QUIMB_PLAYER"), player);
    m_process.setProcessEnvironment(environment);

    m_process.start(QStringLiteral(QUIMB_CLI_PATH), {QStringLiteral("play"), magnet()});
    ASSERT_TRUE(m_process.waitForFinished(60000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(m_process.readAllStandardOutput()).split(u'\n');
    const QUrl url(out.first());
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/clip.mkv")));

    QFile arguments(m_home.filePath("arguments"));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), QStringLiteral("1\n") + out.first() + u'\n');
    QFile received(m_home.filePath("received"));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_TRUE(received.readAll().toStdString() == LoopbackSeed::bytes(1, 0, kVideo));
}

TEST_F(PlayCliTest, UrlOnlyServesUntilASignalAndEndsWithItsStatus) {
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        m_process.start(QStringLiteral(QUIMB_CLI_PATH),
                        {QStringLiteral("play"), QStringLiteral("--url-only"),
                         QStringLiteral("--file"), QStringLiteral("1"), magnet()});
        ASSERT_TRUE(m_process.waitForStarted());
        while (!m_process.canReadLine())
            ASSERT_TRUE(m_process.waitForReadyRead(30000))
                << m_process.readAllStandardError().toStdString();
        const QUrl url(QString::fromUtf8(m_process.readLine()).trimmed());
        ASSERT_TRUE(url.isValid());
        {
            HttpProbe probe(static_cast<quint16>(url.port()));
            probe.get(url.path(QUrl::FullyEncoded).toLatin1(), "Range: bytes=-1000\r\n");
            const std::optional<Reply> reply = probe.reply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 206);
            EXPECT_TRUE(reply->body.toStdString() == LoopbackSeed::bytes(1, kVideo - 1000, kVideo));
        }
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        ASSERT_TRUE(m_process.waitForFinished(30000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), status);
        // The port is closed with the stream.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(url.port()));
        EXPECT_FALSE(late.waitForConnected(5000));
    }
}

TEST_F(PlayCliTest, WhatCannotBePlayedIsAUsageErrorOrSaid) {
    struct Case {
        QStringList arguments;
        int status;
    };
    const Case cases[] = {
        {{QStringLiteral("play")}, 2},
        {{QStringLiteral("play"), QStringLiteral("https://example.org/page.html")}, 2},
        {{QStringLiteral("play"), QStringLiteral("--file"), QStringLiteral("x"), magnet()}, 2},
        {{QStringLiteral("play"), magnet(), magnet()}, 2},
        // Found to be wrong once the metadata has come.
        {{QStringLiteral("play"), QStringLiteral("--url-only"), QStringLiteral("--file"),
          QStringLiteral("5"), magnet()},
         2},
    };
    for (const Case& c : cases) {
        m_process.start(QStringLiteral(QUIMB_CLI_PATH), c.arguments);
        ASSERT_TRUE(m_process.waitForFinished(30000));
        EXPECT_EQ(m_process.exitCode(), c.status) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(m_process.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(m_process.readAllStandardError().isEmpty());
    }
}

}  // namespace
