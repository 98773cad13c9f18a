// quimb-cli info against a swarm on loopback: the exit statuses, the file lines and the JSON.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <csignal>

#include "CliProcess.h"
#include "DevNet.h"
#include "TorrentSwarm.h"

namespace {

// Status is -1 when info did not exit normally, as in the other e2e helpers.
struct InfoRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs info with the system environment plus two settings. One is the DHT bootstrap, a host or
// "off". The other is a BitTorrent listen address on loopback with port 0, so the system picks a
// free port on each run.
InfoRun RunInfo(const QStringList& arguments, const QString& bootstrap) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIMB_DHT_BOOTSTRAP"), bootstrap);
    environment.insert(QStringLiteral("QUIMB_BT_LISTEN"), QStringLiteral("127.0.0.1:0"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUIMB_CLI_PATH), QStringList{QStringLiteral("info")} + arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

class InfoCli : public ::testing::Test {
protected:
    // One swarm is started for the whole suite and shared by its tests. A start failure is kept in
    // s_error, and each test's SetUp then fails with that message.
    static void SetUpTestSuite() {
        s_swarm = new devnet::TorrentSwarm();
        std::string error;
        if (!s_swarm->start(&error)) s_error = error;
    }
    // Deleting the swarm at suite end stops it. The pointer is reset so no later test sees a freed
    // swarm.
    static void TearDownTestSuite() {
        delete s_swarm;
        s_swarm = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_error.empty()) << s_error; }

    static inline devnet::TorrentSwarm* s_swarm = nullptr;
    static inline std::string s_error;
};

// The cases tell three statuses apart. 0 means metadata was fetched. 3 means a fetch ended without
// metadata: an unknown hash with bootstrap off and a 0.5 s timeout, or a .torrent URL on port 1. 2
// means input the command refuses: a web page, an ed2k link, no link or an unknown format.
TEST_F(InfoCli, ExitStatusSaysWhetherMetadataCame) {
    const QString bootstrap = QString::fromStdString(s_swarm->bootstrap());
    const QString multi = QString::fromStdString(s_swarm->magnet(1, false, false));
    const struct {
        QStringList arguments;
        QString bootstrap;
        int status;
    } cases[] = {
        {{multi}, bootstrap, 0},
        {{QStringLiteral("--timeout"), QStringLiteral("0.5"),
          QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567")},
         QStringLiteral("off"),
         3},
        {{QStringLiteral("http://127.0.0.1:1/page.html")}, bootstrap, 2},
        {{QStringLiteral("ed2k://|file|a.iso|1000|0123456789ABCDEF0123456789ABCDEF|/")},
         bootstrap,
         2},
        {{QStringLiteral("--timeout"), QStringLiteral("5"),
          QStringLiteral("http://127.0.0.1:1/gone.torrent")},
         bootstrap,
         3},
        {{}, bootstrap, 2},
        {{QStringLiteral("--format"), QStringLiteral("xml"), multi}, bootstrap, 2},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE attaches the arguments to every failure in this iteration.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const InfoRun run = RunInfo(c.arguments, c.bootstrap);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    }
}

// The TSV form is one line per file, in file order: index, size, path. files holds (path, size)
// pairs, so a 100-byte file a.txt at index 0 would give "0\t100\ta.txt\n". The JSON form must
// carry the same name, hash, sizes and files, plus at least one peer and one seed.
TEST_F(InfoCli, PrintsOneLinePerFileOrOneJsonObject) {
    const devnet::SwarmTorrent& torrent = s_swarm->torrents()[1];
    const QString link = QString::fromStdString(s_swarm->magnet(1, false, true));
    const InfoRun tsv = RunInfo({link}, QStringLiteral("off"));
    ASSERT_EQ(tsv.status, 0) << tsv.err.toStdString();
    QString expected;
    for (std::size_t i = 0; i < torrent.files.size(); ++i)
        expected += QStringLiteral("%1\t%2\t%3\n")
                        .arg(i)
                        .arg(torrent.files[i].second)
                        .arg(QString::fromStdString(torrent.files[i].first));
    EXPECT_EQ(tsv.out, expected);

    const InfoRun json =
        RunInfo({QStringLiteral("--format"), QStringLiteral("json"), link}, QStringLiteral("off"));
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(object[QStringLiteral("name")].toString().toStdString(), torrent.name);
    EXPECT_EQ(object[QStringLiteral("info_hash")].toString().toStdString(), torrent.infoHash);
    EXPECT_EQ(object[QStringLiteral("size")].toInteger(), static_cast<qint64>(torrent.size));
    EXPECT_EQ(object[QStringLiteral("piece_size")].toInt(), torrent.pieceSize);
    EXPECT_GE(object[QStringLiteral("peers")].toInt(), 1);
    EXPECT_GE(object[QStringLiteral("seeds")].toInt(), 1);
    const QJsonArray files = object[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), static_cast<qsizetype>(torrent.files.size()));
    EXPECT_EQ(files[1].toObject()[QStringLiteral("path")].toString().toStdString(),
              torrent.files[1].first);
    EXPECT_EQ(files[1].toObject()[QStringLiteral("size")].toInteger(),
              static_cast<qint64>(torrent.files[1].second));
}

// Each of the three lines must hold exactly two tabs, its separators, and no other character below
// 0x20. Any tab, newline or control character in a name therefore has to appear escaped.
TEST_F(InfoCli, HostileNamesAreEscapedOnTheirLine) {
    const InfoRun run =
        RunInfo({QString::fromStdString(s_swarm->magnet(2, false, true))}, QStringLiteral("off"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3);
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(line.count(u'\t'), 2);
        for (const QChar c : line) EXPECT_TRUE(c == u'\t' || c.unicode() >= 0x20);
    }
}

// Whether process has its handler for SIGINT in place (the caught signals in /proc).
bool CatchesSigint(const QProcess& process) {
    // /proc is Linux's. An unreadable file or a missing SigCgt line gives false, so the polling
    // caller simply tries again.
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
}

// An unknown hash with bootstrap off leaves info waiting. The signal is sent only once the SIGINT
// handler shows as caught, since the default action would kill the process with no exit code. A
// normal exit with 130 = 128 + 2 is then required.
TEST(InfoCliSignals, SigintEndsAWaitingFetchWith130) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIMB_DHT_BOOTSTRAP"), QStringLiteral("off"));
    environment.insert(QStringLiteral("QUIMB_BT_LISTEN"), QStringLiteral("127.0.0.1:0"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUIMB_CLI_PATH),
                  {QStringLiteral("info"),
                   QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567")});
    ASSERT_TRUE(process.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(CatchesSigint(process), 10000);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
}

// The simulated network with its swarm: the magnet site and a Torznab indexer list the swarm's
// magnets, and the settings it exports take quimb-cli info to the swarm.
TEST(DevnetSwarm, ListedMagnetsLeadToTheirMetadata) {
    devnet::DevNet net;
    net.addTorznabIndexer();
    net.addSwarm();
    net.start();
    ASSERT_NE(net.swarm(), nullptr);
    // The exported settings must hold the swarm's bootstrap as a complete export line ending in a
    // newline.
    const std::string environment = net.environmentText();
    EXPECT_NE(environment.find("export QUIMB_DHT_BOOTSTRAP=" + net.swarm()->bootstrap() + "\n"),
              std::string::npos);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QUIMB_TORZNAB"), QString::fromStdString(net.torznabEndpoints()));
    extra.insert(QStringLiteral("QUIMB_DHT_BOOTSTRAP"),
                 QString::fromStdString(net.swarm()->bootstrap()));
    extra.insert(QStringLiteral("QUIMB_BT_LISTEN"), QStringLiteral("127.0.0.1:0"));
    // For each listing engine, the first JSON row's link must be the swarm's first magnet. info on
    // that link must then print the single file line: index 0, kVideoSize, quimb-sample.mp4.
    for (const char* engine : {"magnet", "torznab"}) {
        SCOPED_TRACE(engine);
        QProcess search;
        StartCli(search, net.hosts(),
                 {QStringLiteral("search"), QStringLiteral("--engine"), QString::fromLatin1(engine),
                  QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("sample")},
                 extra);
        ASSERT_TRUE(search.waitForFinished(30000));
        const QList<QByteArray> rows = search.readAllStandardOutput().split('\n');
        ASSERT_FALSE(rows.isEmpty());
        const QString link =
            QJsonDocument::fromJson(rows.first()).object()[QStringLiteral("link")].toString();
        EXPECT_EQ(link.toStdString(), net.swarm()->magnet(0));
        QProcess info;
        StartCli(info, net.hosts(), {QStringLiteral("info"), link}, extra);
        ASSERT_TRUE(info.waitForFinished(30000));
        EXPECT_EQ(info.exitCode(), 0);
        EXPECT_EQ(
            QString::fromUtf8(info.readAllStandardOutput()),
            QStringLiteral("0\t%1\tquimb-sample.mp4\n").arg(devnet::TorrentSwarm::kVideoSize));
    }
}

}  // namespace
