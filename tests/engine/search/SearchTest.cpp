/*
 * Runs whole searches through SearchProbe against DevNet's local services and checks the rows, the
 * count text, the outcome and how many requests the services saw. Each fixture test starts DevNet,
 * gives the magnet service 25 hits and points the probe's hosts at it before any search starts.
 * m_probe is declared last, so it and its search are destroyed before the services. A separate
 * table-driven test checks CountTextFollower on its own.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "DevNet.h"
#include "SearchProbe.h"
#include "engine/ed2k/ServerTable.h"

namespace {

using Clock = std::chrono::steady_clock;
using Status = SearchOutcome::Status;

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_net.start();
        m_net.magnet.setTotalHits(25);
        m_settings.hosts = m_net.hosts();
    }

    devnet::DevNet m_net;
    ServerTable m_servers;
    SearchSettings m_settings;
    SearchProbe m_probe;
};

TEST_F(SearchTest, AMagnetSearchReadsEveryPage) {
    m_probe.start({QStringLiteral("abc"), SearchEngine::Magnet}, m_servers, m_settings);
    EXPECT_TRUE(m_probe.search().isRunning());
    ASSERT_TRUE(m_probe.waitFinished());
    EXPECT_FALSE(m_probe.search().isRunning());
    EXPECT_EQ(m_probe.rowCount(), 25);
    EXPECT_EQ(m_probe.countText(), "共搜到：25");
    // Twenty-five hits take exactly three page requests here, so any change in how the engine
    // pages shows up in this count.
    EXPECT_EQ(m_net.magnet.requests().size(), 3u);
    EXPECT_EQ(m_probe.outcome()->status, Status::Finished);
    EXPECT_EQ(m_probe.outcome()->rows, 25);
    const SearchResult& first = *m_probe.mirror().at(0);
    EXPECT_EQ(first.engine, SearchEngine::Magnet);
    // A magnet row carries no source count, and its sources text is then empty rather than a zero.
    EXPECT_FALSE(first.sources);
    EXPECT_EQ(ResultSourcesText(first), "");
}

TEST_F(SearchTest, Ed2kWithAnEmptyServerTableEndsAtOnce) {
    const auto start = Clock::now();
    m_probe.start({QStringLiteral("abc"), SearchEngine::Ed2k}, m_servers, m_settings);
    ASSERT_TRUE(m_probe.waitFinished());
    // With no servers to ask, the ed2k engine has nothing to wait on, and 400 ms bounds any
    // timeout that would creep in.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(m_probe.countText(), "共收到：0");
    EXPECT_EQ(m_probe.rowCount(), 0);
    EXPECT_EQ(m_probe.outcome()->status, Status::NoResults);
}

TEST_F(SearchTest, AnUnreachableMagnetSiteEndsAsFailedWithTheHostAndTheReason) {
    // Port 1 on loopback refuses the connection, so the failure comes at once instead of after a
    // timeout.
    m_settings.hosts.magnet = QStringLiteral("127.0.0.1:1");
    m_probe.start({QStringLiteral("abc"), SearchEngine::Magnet}, m_servers, m_settings);
    ASSERT_TRUE(m_probe.waitFinished());
    ASSERT_EQ(m_probe.outcome()->status, Status::Failed);
    ASSERT_EQ(m_probe.outcome()->failures.size(), 1);
    // The failure names the host exactly as it was given in the settings.
    EXPECT_EQ(m_probe.outcome()->failures[0].first, "127.0.0.1:1");
    EXPECT_FALSE(m_probe.outcome()->failures[0].second.isEmpty());
    EXPECT_EQ(m_probe.countText(), "共搜到条目：0");
}

TEST_F(SearchTest, CancelEndsARunningSearchPromptlyAndKeepsItsRows) {
    m_net.magnet.setTotalHits(2000);  // 100 pages
    m_net.magnet.setDelayMs(100);
    m_probe.start({QStringLiteral("abc"), SearchEngine::Magnet}, m_servers, m_settings);
    // Cancelling only after a first row has arrived gives the kept-rows checks below something to
    // keep.
    ASSERT_TRUE(SearchProbe::waitFor([&] { return m_probe.rowCount() > 0; }));
    const auto start = Clock::now();
    m_probe.search().cancel();
    ASSERT_TRUE(m_probe.waitFinished());
    // At 100 ms per page, cancel must not wait for the remaining pages to come in.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(m_probe.outcome()->status, Status::Cancelled);
    EXPECT_GT(m_probe.outcome()->rows, 0);
    // The outcome's row count equals the mirror, so every rowsAppended was delivered before
    // finished.
    EXPECT_EQ(m_probe.outcome()->rows, m_probe.rowCount());
    EXPECT_LT(m_net.magnet.requests().size(), 100u);
}

TEST_F(SearchTest, DestroyingARunningSearchCancelsIt) {
    // With a 5 s reply delay, returning from the destruction within 2 s shows the pending request
    // is dropped, not waited for.
    m_net.magnet.setDelayMs(5000);
    auto probe = std::make_unique<SearchProbe>();
    probe->start({QStringLiteral("abc")}, m_servers, m_settings);
    const auto start = Clock::now();
    probe.reset();  // the search, then its engines and their thread
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

// The count text follows the batches taken, empty ones too, and stays on a host's answer alone.
TEST(CountTextFollower, MovesOnWithEachBatchTaken) {
    const struct {
        const char* step;
        SearchProgress progress;
        const char* text;  // the new text; nullptr when the text stays
    } steps[] = {
        {"a host answered", {1, 0, 0, false, 0}, nullptr},
        {"a first batch", {1, 0, 12, false, 1}, "共搜到：12"},
        {"a host failed", {1, 1, 12, false, 1}, nullptr},
        {"an empty batch", {2, 1, 12, false, 2}, "共搜到：12"},
        {"the list cut", {3, 1, 100000, true, 3}, "共搜到：100000（结果过多，只显示前 100000 条）"},
        {"the same progress again", {3, 1, 100000, true, 3}, nullptr},
    };
    // take returns true only when a new text is due: the last field moving on, as in the empty
    // batch, yields true even with the same 12, while a host answering or failing, or the same
    // progress twice, yields false.
    search_texts::CountTextFollower count;
    for (const auto& s : steps) {
        ASSERT_EQ(count.take(s.progress), s.text != nullptr) << s.step;
        if (s.text != nullptr) {
            EXPECT_EQ(count.text(), QString::fromUtf8(s.text)) << s.step;
        }
    }
}

}  // namespace
