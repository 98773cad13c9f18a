/*
 * Tests the magnet engine from the page parser up to a whole search. Two unit tests cover reading
 * the page count and encoding the keyword for the path. The search tests serve pages from a local
 * HTTP host, with fixed bodies and statuses per path, or from the network's own magnet site. Each
 * search runs through a fresh SearchProbe and waits for it to finish. Each test then checks the
 * rows, the count texts, the outcome and failures, and the exact list of paths requested.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "HttpHost.h"
#include "MagnetSite.h"
#include "SearchProbe.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/magnet/MagnetPage.h"
#include "engine/text/KeywordEncoding.h"

namespace {

// The number is read from one character past the colon, so "totalPages:13" yields 3. The field
// runs to the comma before the next marker. A missing marker, a missing comma, zero or a negative
// value gives 0.
TEST(MagnetPageCount, ReadsTheFieldOneCharacterPastTheColon) {
    const struct {
        const char16_t* page;
        int pages;
    } cases[] = {
        {u"totalPages: 3, visiblePages: 7", 3},
        {u"totalPages:13, visiblePages: 7", 3},  // the first digit is skipped
        {u"totalPages: 3, no end marker", 0},
        {u"visiblePages: 7, totalPages: 3,", 0},  // end marker before the start: empty field
        {u"totalPages: 3 visiblePages", 0},       // no comma
        {u"totalPages: 0, visiblePages", 0},
        {u"totalPages: -2, visiblePages", 0},
        {u"nothing here", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MagnetPageCount(c.page), c.pages) << QString::fromUtf16(c.page).toStdString();
}

// Unreserved characters stay as they are, and space, slash, hash, question mark and percent are
// percent-encoded. A non-ASCII character is encoded as its UTF-8 bytes in upper-case hex.
TEST(KeywordEncoding, OnlyWhatTheRequestLineCannotCarryIsEncoded) {
    EXPECT_EQ(EncodeKeywordForPath(QStringLiteral("abc-1.2_x")), "abc-1.2_x");
    EXPECT_EQ(EncodeKeywordForPath(QStringLiteral("a b/c#d?e%f")), "a%20b%2Fc%23d%3Fe%25f");
    EXPECT_EQ(EncodeKeywordForPath(QStringLiteral("中")), "%E4%B8%AD");
}

// Builds one hit in the order the parser looks for it: the name inside a target="_blank" link, the
// size label, the size span, then the magnet link. The name is passed through as given, markup and
// all.
std::string Hit(const std::string& name, const std::string& size, const std::string& link) {
    return "<span><a href=\"/d\" target=\"_blank\">" + name +
           "</a></span><span>大小：</span>"
           "<span class=\"s\">" +
           size + "</span><a href=\"" + link + "\">磁力链接</a>\n";
}

// Builds the page-count script that MagnetPageCount reads, ending in the ", visiblePages" marker.
std::string Script(int pages) {
    return "<script>x({totalPages: " + std::to_string(pages) + ", visiblePages: 5});</script>";
}

class MagnetSearchTest : public ::testing::Test {
protected:
    // Each test gets its own started site. m_host holds its host:port, which Run uses and failures
    // are checked against.
    void SetUp() override {
        m_site.start();
        m_host = QString::fromStdString(m_site.hostPort());
    }
    // One whole search on host; the probe holds what it reported.
    void Run(const QString& keyword = QStringLiteral("kw"), const QString& host = {},
             SearchSettings settings = {}) {
        settings.hosts.magnet = host.isEmpty() ? m_host : host;
        m_probe = std::make_unique<SearchProbe>();
        m_probe->start({keyword, SearchEngine::Magnet}, ServerTable{}, settings);
        ASSERT_TRUE(m_probe->waitFinished());
    }
    // In each row, column 0 is the name, column 1 the size text and column 3 the link, as the
    // tests below read them.
    std::vector<SearchProbe::Row> rows() const { return m_probe->rows(); }

    devnet::HttpHost m_site;
    QString m_host;
    std::unique_ptr<SearchProbe> m_probe;
};

// A count of 2 pages means pages 1 and 2 are read, and page 3 is still requested. The highlight
// span is stripped from the name, while the entity and the other tags are kept.
TEST_F(MagnetSearchTest, CutsNameSizeAndLinkOfEveryHitOnEveryPage) {
    m_site.setOverride("/search/kw", 200,
                       Script(2) +
                           Hit("<span class='highlight'>kw</span> a &amp; <b>b</b>.mkv", "1.2 GB",
                               "magnet:?xt=urn:btih:AAA") +
                           Hit("two", "3 MB", "magnet:?xt=urn:btih:BBB&dn=two"));
    m_site.setOverride("/search/kw/2", 200, Hit("three", "4 KB", "magnet:?xt=urn:btih:CCC"));
    m_site.setOverride("/search/kw/3", 200, Hit("never read", "1", "magnet:?x"));
    Run();

    const auto rows = this->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "kw a &amp; <b>b</b>.mkv");
    EXPECT_EQ(rows[0][1], "1.2 GB");
    EXPECT_EQ(rows[0][2], "");
    EXPECT_EQ(rows[0][3], "magnet:?xt=urn:btih:AAA");
    EXPECT_EQ(rows[1][3], "magnet:?xt=urn:btih:BBB&dn=two");
    EXPECT_EQ(rows[2][0], "three");
    // Page 1, page 2, and the page after the last one, whose text is not used.
    EXPECT_EQ(m_site.requests(),
              (std::vector<std::string>{"/search/kw", "/search/kw/2", "/search/kw/3"}));
    EXPECT_EQ(m_probe->countText(), "共搜到：3");
    // The site gives a text, not bytes; sorting reads the bytes from it.
    EXPECT_FALSE(m_probe->mirror().at(0)->size);
    // "1.2 GB" reads as 1.2 × 2^30 = 1288490188.8 bytes, which gives 1288490189. "4 KB" reads as 4
    // × 1024 = 4096.
    EXPECT_EQ(ResultBytes(*m_probe->mirror().at(0)), 1288490189u);
    EXPECT_EQ(ResultBytes(*m_probe->mirror().at(2)), 4096u);
}

// Page 2 returns a 500 and adds no rows, page 3 is still read, and one more request follows the
// last page. So there are 4 requests and 2 rows. The count text repeats at 1 across the failed
// page.
TEST_F(MagnetSearchTest, AFailedLaterPageAddsNothingAndTheSearchGoesOn) {
    m_site.setOverride("/search/kw", 200, Script(3) + Hit("one", "1", "magnet:?1"));
    m_site.setOverride("/search/kw/2", 500, "oops");
    m_site.setOverride("/search/kw/3", 200, Hit("three", "3", "magnet:?3"));
    Run();
    EXPECT_EQ(m_probe->rowCount(), 2);
    EXPECT_EQ(m_probe->countTexts(),
              (std::vector<QString>{"共搜到条目：0", "共搜到：1", "共搜到：1", "共搜到：2"}));
    EXPECT_EQ(m_site.requests().size(), 4u);
}

// With no page count, the page's hit is never read. The search ends as NoResults after one
// request.
TEST_F(MagnetSearchTest, AFirstPageWithoutPageCountEndsWithNoRows) {
    m_site.setOverride("/search/kw", 200,
                       "totalPages: 3, but no end marker" + Hit("x", "1", "magnet:?1"));
    Run();
    EXPECT_EQ(m_probe->rowCount(), 0);
    EXPECT_EQ(m_probe->countText(), "共搜到条目：0");
    EXPECT_EQ(m_probe->outcome()->status, SearchOutcome::Status::NoResults);
    EXPECT_EQ(m_site.requests().size(), 1u);
}

// A hit whose markers are not all in the rest of the page ends the page's hits; the rows
// before it stay, and the next page is read as usual.
TEST_F(MagnetSearchTest, AHitWithMissingMarkersEndsThePagesHits) {
    const std::string good = Hit("a", "1 GB", "magnet:?xt=a");
    const struct {
        const char* what;
        std::string broken;
    } cases[] = {
        {"no name end", "<a target=\"_blank\">broken <a href=\"magnet:?xt=1\">磁力链接"},
        {"no size label", "<a target=\"_blank\">b</a></span><a href=\"magnet:?xt=1\">磁力链接"},
        {"no link end", "<a target=\"_blank\">b</a></span>大小：<x\">1</span><a href=\"magnet:?1"},
        {"bare markers", std::string(50, 'x') + "target=\"_blank\">target=\"_blank\">"},
    };
    // The same site and paths serve every case. Each override replaces the last, and Run starts a
    // fresh probe.
    for (const auto& c : cases) {
        m_site.setOverride("/search/kw", 200, Script(2) + good + c.broken);
        m_site.setOverride("/search/kw/2", 200, Hit("b", "2 GB", "magnet:?xt=b"));
        Run();
        const auto rows = this->rows();
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[0][3], "magnet:?xt=a") << c.what;
        EXPECT_EQ(rows[1][3], "magnet:?xt=b") << c.what;
    }
}

// With the site stopped, the search ends as Failed with no rows.
TEST_F(MagnetSearchTest, TheSiteBeingDownEndsAsFailedWithNoRows) {
    m_site.stop();
    Run();
    EXPECT_EQ(m_probe->rowCount(), 0);
    EXPECT_EQ(m_probe->outcome()->status, SearchOutcome::Status::Failed);
}

// The keyword has a space and non-ASCII text, which exercises the path encoding. Each link is the
// 20-character "magnet:?xt=urn:btih:" prefix plus 40 hash characters.
TEST_F(MagnetSearchTest, ReadsTheDevnetSitesPages) {
    devnet::MagnetSite site;
    site.setTotalHits(45);
    site.start();
    Run(QStringLiteral("电影 x"), QString::fromStdString(site.hostPort()));
    const auto rows = this->rows();
    ASSERT_EQ(rows.size(), 45u);
    for (const auto& row : rows) {
        EXPECT_TRUE(row[0].contains(QStringLiteral("电影 x"))) << row[0].toStdString();
        EXPECT_FALSE(row[0].contains(u'<'));
        EXPECT_TRUE(row[1].endsWith(QStringLiteral("B")));
        EXPECT_TRUE(row[3].startsWith(QStringLiteral("magnet:?xt=urn:btih:")));
        EXPECT_EQ(row[3].size(), 20 + 40);
    }
    EXPECT_EQ(site.requests().size(), 4u);  // 3 pages and one more
}

// A site that breaks or goes silent after page 1: the search ends within its bounds, page 1's
// rows stay, and the site is named with the reason.
TEST_F(MagnetSearchTest, ASiteThatFailsAfterPageOneEndsWithinBounds) {
    // 500s: pages 2, 3 and 4 fail, so 4 requests in all. A byte each 1000 ms against a 200 ms
    // stall limit makes pages 2 to 4 fail the same way. A byte each 100 ms never stalls, but the 1
    // s time limit ends the search during page 2, after 2 requests.
    const struct {
        const char* name;
        int failingStatus;  // 0: the pages trickle a byte now and then instead
        int tricklePauseMs;
        long stallMs, timeLimitMs;
        std::size_t requests;  // pages asked for
        const char16_t* reason;
    } cases[] = {
        {"pages that fail", 500, 0, 20000, 60000, 4, u"gave up after 3 failed pages in a row"},
        {"pages that stall", 0, 1000, 200, 60000, 4, u"gave up after 3 failed pages in a row"},
        {"pages that trickle", 0, 100, 20000, 1000, 2, u"time limit of 1 s reached at page 2"},
    };
    // The site is shared across cases, so its overrides and request log are cleared before each
    // one.
    for (const auto& c : cases) {
        m_site.clearOverrides();
        m_site.clearRequests();
        m_site.setOverride("/search/kw", 200, Script(9) + Hit("one", "1", "magnet:?1"));
        // Every later page of the 9 the script announces fails or trickles, so page 1's single row
        // is the only one.
        for (int page = 2; page <= 9; ++page) {
            const std::string target = "/search/kw/" + std::to_string(page);
            if (c.failingStatus != 0)
                m_site.setOverride(target, c.failingStatus, "down");
            else
                m_site.setEndless(target, " ", c.tricklePauseMs);
        }
        SearchSettings settings;
        settings.http.stallTimeoutMs = c.stallMs;
        settings.magnetLimits.timeLimitMs = c.timeLimitMs;
        const auto start = std::chrono::steady_clock::now();
        Run(QStringLiteral("kw"), {}, settings);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Each case must end well inside 5 s, showing the stall and time limits cut the wait
        // short.
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(m_site.requests().size(), c.requests) << c.name;
        EXPECT_EQ(m_probe->rowCount(), 1) << c.name;
        EXPECT_EQ(m_probe->outcome()->status, SearchOutcome::Status::Finished) << c.name;
        ASSERT_EQ(m_probe->outcome()->failures.size(), 1) << c.name;
        // The single failure names the site's host:port and gives the reason the case expects.
        EXPECT_EQ(m_probe->outcome()->failures[0].first, m_host) << c.name;
        EXPECT_TRUE(m_probe->outcome()->failures[0].second.contains(QStringView(c.reason)))
            << c.name << ": " << m_probe->outcome()->failures[0].second.toStdString();
    }
}

}  // namespace
