#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>

#include <chrono>
#include <span>
#include <thread>

#include "DevNet.h"
#include "Ed2kAnswer.h"
#include "SearchProbe.h"
#include "engine/ed2k/Ed2kPackets.h"
#include "engine/ed2k/Ed2kServerSession.h"
#include "engine/ed2k/ServerTable.h"

namespace {

using devnet::Ed2kMode;
using devnet::Ed2kServerConfig;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Short limits keep the silent-server cases quick.
class Ed2kSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_limits.connectMs = 1000;
        m_limits.loginMs = 500;
        m_limits.answerMs = 1500;
    }

    devnet::Ed2kServer& Add(Ed2kServerConfig config) { return m_net.addEd2kServer(config); }

    // Starts the network, reads the server list like the start-up sequence, starts one search.
    void StartSearch(const QString& keyword = QStringLiteral("星际"),
                     const SearchConstraints& constraints = {}) {
        m_net.start();
        ParseServerList(QString::fromStdString(ServerListText()), m_servers);
        SearchSettings settings;
        settings.hosts = m_net.hosts();
        settings.ed2kLimits = m_limits;
        m_probe.start({keyword, SearchEngine::Ed2k}, m_servers, settings, constraints);
    }
    // The same, until the search has finished.
    Clock::duration RunSearch() {
        const auto start = Clock::now();
        StartSearch();
        EXPECT_TRUE(m_probe.waitFinished());
        const auto elapsed = Clock::now() - start;
        // What the receivers were told is what the search holds.
        const auto stored = m_probe.search().results();
        EXPECT_EQ(stored.size(), m_probe.rowCount());
        for (int i = 0; i < m_probe.rowCount() && i < stored.size(); ++i)
            EXPECT_EQ(stored[i].link, m_probe.mirror().at(i)->link);
        return elapsed;
    }

    std::string ServerListText() {
        std::string list;
        for (const auto& server : m_net.ed2kServers) list += server->listEntry() + "\n";
        return list;
    }

    Ed2kLimits m_limits;
    devnet::DevNet m_net;
    ServerTable m_servers;
    SearchProbe m_probe;
};

TEST_F(Ed2kSearchTest, OneServersResultsGoInReversedAndCounted) {
    Ed2kServerConfig config;
    config.hits = 3;
    auto& server = Add(config);
    RunSearch();
    const auto hits = devnet::Ed2kHitsFor("星际", config.seed, 3, true);
    const auto rows = m_probe.rows();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i][0], QString::fromStdString(hits[2 - i].name));
    EXPECT_EQ(rows[0][2], QString::number(hits[2].sources));
    EXPECT_TRUE(rows[0][3].startsWith(QStringLiteral("ed2k://|file|")));
    EXPECT_EQ(m_probe.countText(), "共搜到：3");
    // The typed values behind the texts.
    const SearchResult& first = *m_probe.mirror().at(0);
    EXPECT_EQ(first.engine, SearchEngine::Ed2k);
    EXPECT_EQ(first.size, hits[2].size);
    EXPECT_EQ(first.sources, hits[2].sources);
    EXPECT_EQ(m_probe.outcome()->status, SearchOutcome::Status::Finished);
    EXPECT_EQ(server.keywords(), std::vector<std::string>{"星际"});
    // A plain keyword: the one word, as ever.
    const QByteArray plain = QByteArray::fromHex("010600e6989fe99985");
    EXPECT_EQ(server.requests(), std::vector<std::vector<std::uint8_t>>{
                                     std::vector<std::uint8_t>(plain.begin(), plain.end())});
}

// The server gets the expression and the limits as one tree and answers the files that meet
// them; a plain keyword next to it goes as the one word it always was.
TEST_F(Ed2kSearchTest, TheServerGetsTheExpressionTreeWithTheLimits) {
    Ed2kServerConfig config;
    config.hits = 60;
    auto& server = Add(config);
    SearchConstraints constraints;
    constraints.fileType = FileType::Video;
    constraints.minSize = 700ull << 20;
    constraints.maxSize = 5ull << 30;
    constraints.minSources = 2;
    constraints.extension = QStringLiteral("mkv");
    StartSearch(QStringLiteral("星际 OR \"穿越 1080p\" NOT cam"), constraints);
    ASSERT_TRUE(m_probe.waitFinished());
    EXPECT_GT(m_probe.rowCount(), 0);
    EXPECT_LT(m_probe.rowCount(), 60);
    for (const SearchResult& row : m_probe.search().results()) {
        EXPECT_TRUE(row.name.endsWith(QStringLiteral(".mkv"))) << row.name.toStdString();
        EXPECT_GE(*row.size, 700ull << 20);
        EXPECT_LE(*row.size, 5ull << 30);
        EXPECT_GE(*row.sources, 2u);
    }
    ASSERT_EQ(server.requests().size(), 1u);
    const QByteArray expected = QByteArray::fromHex(
        "0000"                            // the expression AND the limits
        "0001"                            // OR
        "010600e6989fe99985"              // 星际
        "0002"                            // NOT
        "010c00e7a9bfe8b68a203130383070"  // 穿越 1080p (the phrase, without its quotes)
        "01030063616d"                    // cam
        "0000"
        "020500566964656f010003"  // type Video
        "0000"
        "03ffffbf2b01010002"  // size > 700 MiB - 1
        "0000"
        "08010000400100000002010002"  // size < 5 GiB + 1
        "0000"
        "030100000001010015"    // sources > 1
        "0203006d6b76010004");  // extension mkv
    EXPECT_EQ(server.requests()[0], std::vector<std::uint8_t>(expected.begin(), expected.end()));
    // The devnet answered the first word.
    EXPECT_EQ(server.keywords(), std::vector<std::string>{"星际"});
}

TEST_F(Ed2kSearchTest, RefusingSilentEmptyAndAnsweringServersAllCountThemselvesFinished) {
    Ed2kServerConfig refuse, silent, closing, empty, garbage, packed, pieces;
    refuse.mode = Ed2kMode::Refuse;
    silent.mode = Ed2kMode::Silent;
    closing.mode = Ed2kMode::CloseAtOnce;
    empty.mode = Ed2kMode::NoHits;
    garbage.mode = Ed2kMode::Garbage;
    packed.packed = true;
    packed.hits = 10;
    packed.seed = 2;
    pieces.segments = 5;
    pieces.hits = 10;
    pieces.seed = 30;  // another part of the keyword's pool
    for (const auto& config : {refuse, silent, closing, empty, garbage, packed, pieces})
        Add(config);
    const auto elapsed = RunSearch();
    // The silent server costs its login wait and its answer limit, no more.
    EXPECT_LT(elapsed, milliseconds(500 + 1500 + 1200));
    EXPECT_EQ(m_probe.rowCount(), 20);
    EXPECT_EQ(m_probe.countText(), "共搜到：20");
    EXPECT_EQ(m_probe.outcome()->rows, 20);
    EXPECT_GE(m_probe.outcome()->failures.size(), 3);  // refused, closed, silent
}

TEST_F(Ed2kSearchTest, TheSameFileFromTwoServersGivesOneRow) {
    Ed2kServerConfig a, b;
    a.hits = b.hits = 5;
    a.seed = b.seed = 9;  // the same five files
    b.packed = true;
    Add(a);
    Add(b);
    RunSearch();
    EXPECT_EQ(m_probe.rowCount(), 5);
}

// As a mature client talks to a server: login, its list of shared files, then several searches
// on the one connection. Every search is answered.
TEST_F(Ed2kSearchTest, SimulatedServersAnswerEverySearchOfAConnection) {
    Ed2kServerConfig config;
    config.hits = 4;
    auto& server = Add(config);
    m_net.start();
    QTcpSocket connection;
    connection.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
    ASSERT_TRUE(connection.waitForConnected(5000));
    const auto& login = ed2k::LoginPacket();
    const std::vector<std::uint8_t> offerFiles = devnet::Frame(0xE3, 0x15, {0, 0, 0, 0});
    const std::vector<std::uint8_t> packedNoise = devnet::Frame(0xD4, 0x15, {1, 2, 3});
    std::vector<std::uint8_t> out(login.begin(), login.end());
    for (const auto* packet : {&offerFiles, &packedNoise})
        out.insert(out.end(), packet->begin(), packet->end());
    for (const char* keyword : {"一", "二"}) {
        const auto search = ed2k::SearchRequestPacket(QString::fromUtf8(keyword));
        out.insert(out.end(), search.begin(), search.end());
    }
    connection.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
    ASSERT_TRUE(connection.waitForBytesWritten(5000));

    // Read packets until both search answers are in.
    ed2k::PacketReader reader;
    int answers = 0;
    while (answers < 2) {
        ASSERT_TRUE(connection.waitForReadyRead(5000)) << answers << " answers before it stopped";
        const QByteArray chunk = connection.readAll();
        reader.append(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                      static_cast<std::size_t>(chunk.size()));
        std::span<const std::uint8_t> packet;
        while (reader.next(1 << 21, false, packet))
            if (packet.size() >= 6 && packet[5] == ed2k::kOpSearchResult) ++answers;
    }
    EXPECT_EQ(server.keywords(), (std::vector<std::string>{"一", "二"}));
}

TEST_F(Ed2kSearchTest, ASessionWithoutAServerAddressFailsAtOnce) {
    // Neither "any address" (this machine) nor broadcast is ever dialled.
    for (const char* address : {"1.2.3.256", "", "0.0.0.0", "255.255.255.255", "0"}) {
        Ed2kServerSession session(QString::fromLatin1(address), 4661, QStringLiteral("k"), {});
        QSignalSpy finished(&session, &Ed2kServerSession::finished);
        session.start();
        ASSERT_EQ(finished.size(), 1) << address;
        EXPECT_EQ(finished[0][0].toInt(), -1) << address;
        EXPECT_FALSE(finished[0][2].toString().isEmpty()) << address;
    }
}

TEST_F(Ed2kSearchTest, CancelEndsSessionsWaitingOnASilentServer) {
    m_limits.answerMs = 20000;
    m_limits.loginMs = 20000;
    Ed2kServerConfig silent;
    silent.mode = Ed2kMode::Silent;
    auto& server = Add(silent);
    StartSearch();
    ASSERT_TRUE(SearchProbe::waitFor([&] { return server.connections() > 0; }));
    const auto start = Clock::now();
    m_probe.search().cancel();
    ASSERT_TRUE(m_probe.waitFinished());
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    EXPECT_EQ(m_probe.outcome()->status, SearchOutcome::Status::Cancelled);
}

// Servers that never stop sending the smallest messages: after the login, and in place of the
// search answer. Every limit is measured by the clock, whatever arrives meanwhile.
TEST_F(Ed2kSearchTest, AFloodingServerIsHeldToTheClock) {
    const struct {
        const char* name;
        Ed2kMode mode;
        long loginMs, answerMs, sessionMs;
        milliseconds ends;  // when the limits say the session ends
    } cases[] = {
        {"flood after login", Ed2kMode::FloodAfterLogin, 300, 600, 20000, milliseconds(900)},
        {"flood for the answer", Ed2kMode::FloodInsteadOfAnswer, 300, 600, 20000,
         milliseconds(600)},
        {"the whole session", Ed2kMode::FloodAfterLogin, 20000, 20000, 700, milliseconds(700)},
        {"silent", Ed2kMode::Silent, 300, 600, 20000, milliseconds(900)},
    };
    for (const auto& c : cases) {
        devnet::DevNet net;
        Ed2kServerConfig config;
        config.mode = c.mode;
        net.addEd2kServer(config);
        Ed2kServerConfig answering;
        answering.hits = 3;
        net.addEd2kServer(answering);
        net.start();
        ServerTable servers;
        std::string list;
        for (const auto& server : net.ed2kServers) list += server->listEntry() + "\n";
        ParseServerList(QString::fromStdString(list), servers);
        SearchSettings settings;
        settings.hosts = net.hosts();
        settings.ed2kLimits = m_limits;
        settings.ed2kLimits.loginMs = c.loginMs;
        settings.ed2kLimits.answerMs = c.answerMs;
        settings.ed2kLimits.sessionMs = c.sessionMs;
        SearchProbe probe;
        const auto start = Clock::now();
        probe.start({QStringLiteral("星际"), SearchEngine::Ed2k}, servers, settings);
        ASSERT_TRUE(probe.waitFinished(30000)) << c.name;
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, c.ends) << c.name;
        // Generous: sanitizer builds on a loaded machine take apart floods slowly; the other
        // limits are 20 s, so this still tells which limit ended the session.
        EXPECT_LT(elapsed, c.ends + milliseconds(5000)) << c.name;
        // The other server's rows stay; the flooding one is named with its reason.
        EXPECT_EQ(probe.rowCount(), 3) << c.name;
        ASSERT_EQ(probe.outcome()->failures.size(), 1) << c.name;
        EXPECT_TRUE(probe.outcome()->failures[0].second.contains(u"timed out"))
            << c.name << ": " << probe.outcome()->failures[0].second.toStdString();
    }
}

// A stop ends a session at once in each state it can be in: waiting for the login replies or
// for the answer, from a silent server or under a flood.
TEST_F(Ed2kSearchTest, CancelEndsASessionAtOnceInEveryState) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const milliseconds bound(500);  // instrumented builds run several times slower
#else
    const milliseconds bound(100);
#endif
    Ed2kServerConfig silent, slowAnswer, floodLogin, floodAnswer;
    silent.mode = Ed2kMode::Silent;
    slowAnswer.answerDelayMs = 60000;
    floodLogin.mode = Ed2kMode::FloodAfterLogin;
    floodAnswer.mode = Ed2kMode::FloodInsteadOfAnswer;
    const struct {
        const char* name;
        Ed2kServerConfig config;
        // The session is in its state once the server has seen this many searches (and has
        // flooded it with a MiB, when it floods).
        int searchesSeen;
        bool floods;
    } cases[] = {
        {"silent at login", silent, 0, false},
        {"waiting for the answer", slowAnswer, 1, false},
        {"flooded at login", floodLogin, 0, true},
        {"flooded for the answer", floodAnswer, 1, true},
    };
    for (const auto& c : cases) {
        devnet::DevNet net;
        auto& server = net.addEd2kServer(c.config);
        net.start();
        ServerTable servers;
        ParseServerList(QString::fromStdString(server.listEntry()), servers);
        SearchSettings settings;
        settings.hosts = net.hosts();
        settings.ed2kLimits.loginMs = 60000;
        settings.ed2kLimits.answerMs = 60000;
        settings.ed2kLimits.sessionMs = 60000;
        SearchProbe probe;
        probe.start({QStringLiteral("星际"), SearchEngine::Ed2k}, servers, settings);
        ASSERT_TRUE(SearchProbe::waitFor([&] {
            return server.logins() > 0 &&
                   static_cast<int>(server.keywords().size()) >= c.searchesSeen &&
                   (!c.floods || server.floodedBytes() >= (1 << 20));
        })) << c.name;
        const auto start = Clock::now();
        probe.search().cancel();
        ASSERT_TRUE(probe.waitFinished(5000)) << c.name;
        const auto elapsed = Clock::now() - start;
        EXPECT_LT(elapsed, bound) << c.name << ": "
                                  << std::chrono::duration_cast<milliseconds>(elapsed).count()
                                  << " ms";
        EXPECT_EQ(probe.outcome()->status, SearchOutcome::Status::Cancelled) << c.name;
    }
}

// A server with nothing for the keyword has answered: no failure is reported for it.
TEST_F(Ed2kSearchTest, AnAnswerWithNoResultsIsNoFailure) {
    Ed2kServerConfig plain, packed;
    plain.mode = packed.mode = Ed2kMode::NoHits;
    packed.packed = true;
    Add(plain);
    Add(packed);
    RunSearch();
    EXPECT_EQ(m_probe.outcome()->status, SearchOutcome::Status::NoResults);
    EXPECT_TRUE(m_probe.outcome()->failures.isEmpty())
        << m_probe.outcome()->failures[0].second.toStdString();
}

}  // namespace
