// quimb-cli against the hostile modes of the simulated network: each search ends, with the rows
// the rules give and the failures named.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>

#include "CliProcess.h"
#include "DevNet.h"
#include "RawHttpServer.h"

namespace {

using devnet::Ed2kMode;
using devnet::MagnetMode;

// Exit code, stdout split into its non-empty lines (one row per line), and stderr.
struct CliRun {
    int exitCode = -1;
    QStringList rows;
    QString err;
};

// One simulated network per test. Each test starts it itself, after adding any ed2k servers.
class HostileTest : public ::testing::Test {
protected:
    // Starts quimb-cli on the simulated network; extra settings override its hosts.
    void Start(QProcess& process, const QStringList& arguments,
               const QProcessEnvironment& extra = {}) {
        StartCli(process, m_net.hosts(), arguments, extra);
    }
    // Waits up to 60 s. exitCode is read without checking the exit status, so the signal tests
    // rely on the CLI exiting normally with 128 + signal.
    CliRun Finish(QProcess& process) {
        EXPECT_TRUE(process.waitForFinished(60000));
        return CliRun{
            process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(process.readAllStandardError())};
    }
    CliRun Run(const QStringList& arguments, const QProcessEnvironment& extra = {}) {
        QProcess process;
        Start(process, arguments, extra);
        return Finish(process);
    }

    devnet::DevNet m_net;
};

// The notice expected on stderr when a search stops at its row limit. The cases here expect it
// exactly when 100000 rows come back.
const QString kFull = QStringLiteral("（结果过多，只显示前 100000 条）");

TEST_F(HostileTest, MagnetSitesThatNeverEnd) {
    // Each mode makes the magnet site misbehave in its own way. BillionPages expects 100 pages of
    // 20 rows, 2000 rows, with no cut notice, and FullPages reaches the 100000 cap and prints it.
    // Rows -1 checks only a lower bound, since the row count in the first 16 MB is not fixed here.
    const struct {
        const char* what;
        MagnetMode mode;
        int rows;
        bool cut;
    } cases[] = {
        {"a page of bare markers", MagnetMode::BareMarkers, 0, false},
        {"10^9 pages: 100 are read", MagnetMode::BillionPages, 100 * 20, false},
        {"pages full of new hits", MagnetMode::FullPages, 100000, true},
        {"an endless body: its first 16 MB", MagnetMode::EndlessBody, -1, false},
    };
    // One started network serves all four cases, and only the magnet site's mode changes between
    // runs.
    m_net.start();
    for (const auto& c : cases) {
        m_net.magnet.setMode(c.mode);
        const CliRun run = Run({QStringLiteral("search"), QStringLiteral("x")});
        EXPECT_EQ(run.exitCode, 0) << c.what;
        if (c.rows >= 0) {
            EXPECT_EQ(run.rows.size(), c.rows) << c.what;
        } else {
            EXPECT_GT(run.rows.size(), 1000) << c.what;
        }
        EXPECT_EQ(run.err.contains(kFull), c.cut) << c.what;
    }
}

// Each case gets its own network of c.servers servers seeded 0..servers-1, so their answers
// differ. The expected counts are 1 row from three nameless-record servers, 10 from three zlib
// bombs, the 100000 cap from 25 tiny-record servers, and 5000 from one 4 GiB frame.
TEST_F(HostileTest, Ed2kServersThatSendTooMuch) {
    const struct {
        const char* what;
        Ed2kMode mode;
        bool packed;
        int servers;
        int rows;
    } cases[] = {
        {"records without names", Ed2kMode::NamelessRecords, false, 3, 1},
        {"a zlib bomb", Ed2kMode::ZlibBomb, true, 3, 10},
        {"more results than a search keeps", Ed2kMode::TinyRecords, true, 25, 100000},
        {"a frame of 4 GiB", Ed2kMode::HugeFrame, false, 1, 5000},
    };
    for (const auto& c : cases) {
        devnet::DevNet net;
        for (int i = 0; i < c.servers; ++i) {
            devnet::Ed2kServerConfig config;
            config.mode = c.mode;
            config.packed = c.packed;
            config.seed = static_cast<std::uint32_t>(i);
            net.addEd2kServer(config);
        }
        net.start();
        // Only the service host is taken from this case's network. The other hosts come from the
        // fixture's network, which this test never starts.
        QProcessEnvironment hosts;
        hosts.insert(QStringLiteral("QUIMB_SERVICE_HOST"), net.hosts().service);
        const CliRun run =
            Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")},
                hosts);
        EXPECT_EQ(run.exitCode, 0) << c.what << run.err.toStdString();
        EXPECT_EQ(run.rows.size(), c.rows) << c.what;
        // The cut notice must appear only in the case that reaches 100000 rows.
        EXPECT_EQ(run.err.contains(kFull), c.rows == 100000) << c.what;
    }
}

// The answering server is added before the 10000 listed ones. Four rows plus 99 refusals mean 100
// servers were asked: the one that answers and 99 that refuse.
TEST_F(HostileTest, AListOfTenThousandServersAsksTheFirstHundred) {
    devnet::Ed2kServerConfig answering;
    answering.hits = 4;
    m_net.addEd2kServer(answering);
    m_net.listManyServers(10000);
    m_net.start();
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.rows.size(), 4);
    EXPECT_EQ(run.err.count(QStringLiteral(": Connection refused")), 99);
}

// Start-up files that come a byte a second: one time limit, and the host is not asked again.
TEST_F(HostileTest, ATricklingServiceHostCostsOneStartupLimit) {
    // All three start-up files trickle. The 25 s bound checks that the three slow files do not
    // each add a wait of their own.
    for (const char* file : {"/hostname.txt", "/version.txt", "/emulesvr.txt"})
        m_net.service.setEndless(file, "2", 1000);
    m_net.start();
    const auto start = std::chrono::steady_clock::now();
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(run.exitCode, 3);  // nothing reached: no servers without the service host
    EXPECT_TRUE(run.err.contains(m_net.hosts().service + QStringLiteral(": Operation timed out")))
        << run.err.toStdString();
}

// Port 1 on loopback stands for a host that cannot be reached. With the magnet host there, nothing
// gives rows, so the run exits 3 and names the host.
TEST_F(HostileTest, UnreachableHostsAreNamedAndExitThree) {
    m_net.start();
    QProcessEnvironment noMagnet;
    noMagnet.insert(QStringLiteral("QUIMB_MAGNET_HOST"), QStringLiteral("127.0.0.1:1"));
    CliRun run = Run({QStringLiteral("search"), QStringLiteral("x")}, noMagnet);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains(QStringLiteral("quimb-cli: 127.0.0.1:1: ")));

    // Some servers answer: the search ran, and the others are named.
    devnet::Ed2kServerConfig answering, refusing;
    answering.hits = 2;
    refusing.mode = Ed2kMode::Refuse;
    // Both servers are added to the network already started above, before the second run.
    m_net.addEd2kServer(answering);
    // The reference is kept so the expected message can name this server's own port.
    auto& refused = m_net.addEd2kServer(refusing);
    run = Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.rows.size(), 2);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("127.0.0.1:%1: Connection refused").arg(refused.port())))
        << run.err.toStdString();
}

// The version text holds an ESC sequence and 20000 'v' characters. The first stderr line must keep
// the printable "[31m" with the ESC dropped and stay under 260 characters, and no ESC may appear
// anywhere on stderr.
TEST_F(HostileTest, AServersTextIsPrintedCutAndWithoutControlCharacters) {
    m_net.service.setVersion("9.9\x1b[31m" + std::string(20000, 'v'));
    m_net.start();
    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("x")});
    const QString line = run.err.section(u'\n', 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral("有新版本：9.9[31m"))) << line.toStdString();
    EXPECT_LT(line.size(), 260);
    EXPECT_FALSE(run.err.contains(QChar(0x1b)));
}

// A search stopped by a signal prints the rows it has, and says so.
TEST_F(HostileTest, AnInterruptedSearchPrintsItsRows) {
    // One server answers with 3 hits and the silent one keeps the search waiting, so the signal
    // lands mid-search with 3 rows in hand.
    devnet::Ed2kServerConfig answering, silent;
    answering.hits = 3;
    silent.mode = Ed2kMode::Silent;
    auto& server = m_net.addEd2kServer(answering);
    m_net.addEd2kServer(silent);
    m_net.start();
    for (const int signal : {SIGINT, SIGTERM}) {
        QProcess process;
        // The count is taken before each run, so the wait below sees this run's closed connection,
        // not one from the previous signal's run.
        const int ended = server.connectionsEnded();
        Start(process,
              {QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")});
        ASSERT_TRUE(process.waitForStarted());
        // The client closes a server's connection once it has read the answer; the silent
        // server holds the search open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionsEnded() > ended; }, 30000));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        const CliRun run = Finish(process);
        // 128 + signal gives 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(run.exitCode, 128 + signal);
        EXPECT_EQ(run.rows.size(), 3);
        EXPECT_TRUE(run.err.contains(QStringLiteral("search interrupted")));
    }
}

// Exit 3 only when no host answered and no row was found; rows with some hosts failed are a
// search that ran, with the failures named.
TEST_F(HostileTest, TheExitCodeTellsWhetherAnythingWasFound) {
    // One result page in the magnet site's markup carrying a single hit. RawHttpServer sends it
    // byte for byte, so each case can frame it differently.
    const std::string page =
        "<script>x({totalPages: 1, visiblePages: 5});</script>"
        "<span><a href=\"/d\" target=\"_blank\">one.mkv</a></span>"
        "<span>大小：</span><span class=\"s\">1 GB</span>"
        "<a href=\"magnet:?xt=urn:btih:1\">磁力链接</a>\n";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[16];
    // The chunk-size line is the page length in hex followed by CRLF, so a 300-byte page would
    // give "12c\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", page.size());
    // In the first two cases the framing breaks only after the whole page has arrived, so its one
    // row is kept and the run exits 0 while the host is still named. A 503 or no host leaves no
    // rows and exit 3.
    const struct {
        const char* what;
        std::string magnetAnswer;  // empty: no magnet host at all
        int exitCode;
        int rows;
    } cases[] = {
        {"a body shorter than its length",
         "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + page, 0, 1},
        {"a bad chunk size", chunked + size + page + "\r\nZZZ\r\n", 0, 1},
        {"a status other than 200", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", 3, 0},
        {"no host", "", 3, 0},
    };
    // The network supplies the other hosts, and each case replaces only the magnet host.
    m_net.start();
    for (const auto& c : cases) {
        RawHttpServer site;
        site.SetResponse(c.magnetAnswer);
        QProcessEnvironment magnet;
        magnet.insert(QStringLiteral("QUIMB_MAGNET_HOST"),
                      c.magnetAnswer.empty() ? QStringLiteral("127.0.0.1:1")
                                             : QString::fromStdString(site.hostPort()));
        const CliRun run = Run({QStringLiteral("search"), QStringLiteral("x")}, magnet);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err.toStdString();
        EXPECT_EQ(run.rows.size(), c.rows) << c.what;
        // Every case names a loopback host on stderr, including the two that still exit 0.
        EXPECT_TRUE(run.err.contains(QStringLiteral("quimb-cli: 127.0.0.1:"))) << c.what;
    }
}

// Servers that have nothing for the keyword answered: no failure is named, and the exit is 0.
// A flooding server is held to its limits and named with the reason.
TEST_F(HostileTest, EmptyAnswersAreNoFailureAndFloodsEndInTime) {
    // Two servers with no hits, one plain and one packed, and one that floods in place of an
    // answer.
    devnet::Ed2kServerConfig empty, packedEmpty, flood;
    empty.mode = packedEmpty.mode = Ed2kMode::NoHits;
    packedEmpty.packed = true;
    flood.mode = Ed2kMode::FloodInsteadOfAnswer;
    m_net.addEd2kServer(empty);
    m_net.addEd2kServer(packedEmpty);
    auto& flooding = m_net.addEd2kServer(flood);
    m_net.start();
    const auto start = std::chrono::steady_clock::now();
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")});
    // All of this must end within 25 s, so the flood cannot hold the search open.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.rows.isEmpty());
    EXPECT_FALSE(run.err.contains(QStringLiteral("search answer of"))) << run.err.toStdString();
    // Exactly one host may be named, the flooding one, for a timed-out answer. The two empty
    // servers count as having answered.
    EXPECT_EQ(run.err.count(QStringLiteral("quimb-cli: 127.0.0.1:")), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("127.0.0.1:%1: no search answer: timed out").arg(flooding.port())))
        << run.err.toStdString();
}

// A flood holds no search past a stop signal.
TEST_F(HostileTest, AStopSignalEndsASearchUnderAFlood) {
    // The flood starts after login, so the client is reading it when the signal comes.
    devnet::Ed2kServerConfig flood;
    flood.mode = Ed2kMode::FloodAfterLogin;
    auto& server = m_net.addEd2kServer(flood);
    m_net.start();
    QProcess process;
    Start(process,
          {QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")});
    ASSERT_TRUE(process.waitForStarted());
    // Well into the flood: the client has taken a MiB of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.floodedBytes() >= (1 << 20); }, 30000));
    const auto start = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const CliRun run = Finish(process);
    // The process must exit within 2 s of SIGINT, with 130, that is 128 + 2.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
}

}  // namespace
