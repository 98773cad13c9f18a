/*
 * Tests the startup path: ParseServerList turning "svr:address:port;" text into a fixed-size
 * ServerTable, and StartupSequence run against DevNet with a RecordingWindow that logs each call
 * made to it. The sequence tests check which pages and questions reach the window, which requests
 * each DevNet service got and in what order, and how many servers end up in the table handed back
 * in the outcome's inputs. Each run waits for the finished signal through Await.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Await.h"
#include "DevNet.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/startup/StartupSequence.h"

namespace {

std::string Address(const ServerEntry& entry) {
    // The address field is read up to its first zero byte.
    return std::string(entry.address);
}

TEST(ParseServerList, FillsEntriesFromWellFormedAndBrokenLists) {
    ServerTable table;
    ParseServerList(
        QStringLiteral("svr:1.2.3.4:4661;\r\nsvr:10.0.0.1:4242;\nsvr:192.168.100.200:80;"), table);
    // Both "\r\n" and "\n" between entries are skipped.
    ASSERT_EQ(table.m_serverCount, 3);
    EXPECT_EQ(Address(table.m_serverTable[0]), "1.2.3.4");
    EXPECT_EQ(table.m_serverTable[0].port, 4661);
    EXPECT_EQ(Address(table.m_serverTable[2]), "192.168.100.200");
    EXPECT_EQ(table.m_serverTable[2].port, 80);
    // The rest of each address field stays zero.
    for (std::size_t i = std::strlen("1.2.3.4"); i < 16; ++i)
        EXPECT_EQ(table.m_serverTable[0].address[i], 0);

    ServerTable broken;
    // The leading "junk " before the first svr is passed over, so still three entries are read.
    ParseServerList(QStringLiteral("junk svr:5.6.7.8:99 x;svr:9.9.9.9:1;svr:4242;"), broken);
    ASSERT_EQ(broken.m_serverCount, 3);
    // The port text runs to the next ";" and is read up to its first non-digit.
    EXPECT_EQ(broken.m_serverTable[0].port, 99);
    // Without ":" the address is empty and the port text is what stands before the next ";".
    EXPECT_EQ(Address(broken.m_serverTable[2]), "");
    EXPECT_EQ(broken.m_serverTable[2].port, 4242);

    ServerTable unterminated;
    ParseServerList(QStringLiteral("svr:1.1.1.1:5;svr:9.9.9.9:1"), unterminated);
    ASSERT_EQ(unterminated.m_serverCount, 2);
    EXPECT_EQ(Address(unterminated.m_serverTable[1]), "9.9.9.9");
    EXPECT_EQ(unterminated.m_serverTable[1].port, 0);  // the last entry lacks its ";"
}

TEST(ParseServerList, NeverWritesPastTheTableOrTheAddressField) {
    QString list;
    // 150 entries with ports 1 to 150: the table keeps only the first 100, so entry 99 has port
    // 100 and the other 50 are dropped.
    for (int i = 0; i < 150; ++i)
        list += QStringLiteral("svr:1.1.1.%1:%2;").arg(i % 256).arg(i + 1);
    ServerTable table;
    ParseServerList(list, table);
    EXPECT_EQ(table.m_serverCount, 100);
    EXPECT_EQ(table.m_serverTable[99].port, 100);

    ServerTable longAddress;
    ParseServerList(QStringLiteral("svr:123456789012345678901234:7;svr:1.1.1.1:8;"), longAddress);
    ASSERT_EQ(longAddress.m_serverCount, 2);
    // A 24-character address keeps its first 15 characters, leaving the sixteenth byte of the
    // field zero, and its port and the next entry are still read.
    EXPECT_EQ(Address(longAddress.m_serverTable[0]), "123456789012345");
    EXPECT_EQ(longAddress.m_serverTable[0].port, 7);
    EXPECT_EQ(Address(longAddress.m_serverTable[1]), "1.1.1.1");
}

TEST(GetOwnVersionText, IsTheProductVersion) {
    EXPECT_EQ(GetOwnVersionText(), "2.0.0.5");
}

// The sequence run through, waited on: whether it stopped early, and the list it made in table.
bool RunStartupSequence(const ServiceHosts& hosts, StartupWindow& window, ServerTable& table) {
    StartupSequence sequence(hosts, window);
    const StartupOutcome outcome =
        Await<StartupOutcome>([&](const std::function<void(const StartupOutcome&)>& done) {
            // Connected before start() so that a finish emitted during start() still reaches done.
            QObject::connect(&sequence, &StartupSequence::finished, done);
            sequence.start();
        });
    // The table comes back as a QVariant under "serverTable"; a missing key gives a
    // default-constructed ServerTable.
    table = outcome.inputs.value(QStringLiteral("serverTable")).value<ServerTable>();
    return outcome.stoppedEarly;
}

// Each override only records its call, so the tests can check what the sequence sent to the window
// and in which order.
class RecordingWindow : public StartupWindow {
public:
    void navigateAdPage(const QString& address) override { m_navigated.push_back(address); }
    bool askUpdate(const QString& published) override {
        m_asked.push_back(published);
        return m_answerYes;
    }
    void openUpdateArchive(const QString& url) override { m_opened.push_back(url); }
    void endDialogOk() override { ++m_ended; }

    // False by default, so the update question is declined.
    bool m_answerYes = false;
    std::vector<QString> m_navigated, m_asked, m_opened;
    int m_ended = 0;
};

class StartupSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_net.start();
        // Two entries, so a full run ends with m_serverCount at 2.
        m_net.service.setServerList("svr:127.0.0.1:4661;\nsvr:127.0.0.1:4662;\n");
    }
    bool Run() { return RunStartupSequence(m_net.hosts(), m_window, m_table); }

    devnet::DevNet m_net;
    RecordingWindow m_window;
    ServerTable m_table;
};

TEST_F(StartupSequenceTest, SameVersionRunsThroughWithoutAQuestion) {
    EXPECT_FALSE(Run());
    ASSERT_EQ(m_window.m_navigated.size(), 1u);
    EXPECT_EQ(m_window.m_navigated[0],
              QString::fromStdString("http://" + m_net.service.hostPort() + "/ad.html"));
    EXPECT_TRUE(m_window.m_asked.empty());
    // Exactly one statistics request, and the service requests in this order: host name, version,
    // server list.
    EXPECT_EQ(m_net.stats.requests(), std::vector<std::string>{"/Statistics.txt"});
    EXPECT_EQ(m_net.service.requests(),
              (std::vector<std::string>{"/hostname.txt", "/version.txt", "/emulesvr.txt"}));
    EXPECT_EQ(m_table.m_serverCount, 2);
}

TEST_F(StartupSequenceTest, AnyDifferenceAsksAndNoGoesOn) {
    // A trailing newline or space counts as a difference, so the published text is compared as it
    // is, not trimmed.
    for (const char* published : {"2.0.0.6", "1.9", "2.0.0.5\n", "2.0.0.5 "}) {
        // A fresh window and table in each round keep one round's records out of the next.
        RecordingWindow window;
        ServerTable table;
        m_net.service.setVersion(published);
        // Declining the update does not stop the run early, and the server list is still read.
        EXPECT_FALSE(RunStartupSequence(m_net.hosts(), window, table));
        ASSERT_EQ(window.m_asked.size(), 1u) << published;
        EXPECT_EQ(window.m_asked[0], QString::fromUtf8(published));
        EXPECT_TRUE(window.m_opened.empty());
        EXPECT_EQ(table.m_serverCount, 2);
    }
}

TEST_F(StartupSequenceTest, YesOpensTheArchiveEndsTheWindowAndStillFinishes) {
    m_net.service.setVersion("3.0.0.0");
    m_window.m_answerYes = true;
    EXPECT_FALSE(Run());
    // The archive address is built on the service host, and the dialog is ended exactly once.
    EXPECT_EQ(m_window.m_opened, std::vector<QString>{QString::fromStdString(
                                     "http://" + m_net.service.hostPort() + "/Quimb.7z")});
    EXPECT_EQ(m_window.m_ended, 1);
    // Saying yes still leaves the statistics request and the server list to be fetched.
    EXPECT_EQ(m_net.stats.requests().size(), 1u);
    EXPECT_EQ(m_table.m_serverCount, 2);
}

TEST_F(StartupSequenceTest, AnEmptyVersionStopsBeforeStatisticsAndServers) {
    // An empty version stops the run before the question, the statistics request and the server
    // list.
    m_net.service.setVersion("");
    EXPECT_TRUE(Run());
    EXPECT_TRUE(m_window.m_asked.empty());
    EXPECT_TRUE(m_net.stats.requests().empty());
    EXPECT_EQ(m_table.m_serverCount, 0);
}

TEST_F(StartupSequenceTest, AnUnreachableServiceHostNavigatesToAnEmptyAddress) {
    // With DevNet stopped, the window is still sent to an address, an empty one, and the run stops
    // early with no servers.
    m_net.stop();
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_window.m_navigated, std::vector<QString>{QString()});
    EXPECT_EQ(m_table.m_serverCount, 0);
}

}  // namespace
