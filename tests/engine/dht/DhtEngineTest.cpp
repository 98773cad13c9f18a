// The dht engine in a search: offered once the index holds a torrent, its rows cut at its
// limit, a missing index named, and a cancel ending a query at once.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "engine/dht/DhtEngine.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"

namespace {

class DhtEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("dht.sqlite"));
    }
    // Stores torrents 0 to n-1 in one call. Each hash is twenty bytes of 7 with the first two set
    // to i's low and high byte; i = 1004 (0x3EC) gives 0xEC and 0x03. Names read "Episode i
    // 1080p", sizes are 1000 + i and peers are i % 50.
    void Fill(int torrents) {
        DhtIndex index;
        ASSERT_TRUE(index.open(m_path));
        QList<DhtTorrent> list;
        for (int i = 0; i < torrents; ++i) {
            DhtTorrent torrent;
            torrent.infoHash = QByteArray(20, 7);
            torrent.infoHash[0] = static_cast<char>(i & 0xFF);
            torrent.infoHash[1] = static_cast<char>(i >> 8);
            torrent.name = QStringLiteral("Episode %1 1080p").arg(i);
            torrent.totalSize = 1000 + i;
            torrent.peers = i % 50;
            list << torrent;
        }
        ASSERT_TRUE(index.store(list));
    }
    // The host registers only the DHT engine. Settings lookups give path for kIndexKey and an
    // empty string for any other key.
    std::unique_ptr<EngineHost> Host(const QString& path) {
        const QList<EngineRegistration> registrations = {DhtEngine::registration()};
        return std::make_unique<EngineHost>(
            registrations, HttpSettings{}, [path](const QString& key) {
                return key == QLatin1String(DhtEngine::kIndexKey) ? path : QString();
            });
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(DhtEngineTest, SearchesGiveTheIndexRowsUpToTheLimit) {
    // No file exists at m_path yet, so the engine must not be offered.
    EXPECT_TRUE(Host(m_path)->offeredIds().isEmpty());  // no index yet
    // All kMaxRows + 5 torrents match "1080p", five more than the limit, so the first case must be
    // cut.
    Fill(DhtEngine::kMaxRows + 5);
    const auto host = Host(m_path);
    EXPECT_EQ(host->offeredIds(), QStringList{DhtEngine::kId});
    const struct {
        const char* keyword;
        int rows;
        bool cut;
        SearchOutcome::Status status;
    } cases[] = {
        {"1080p", DhtEngine::kMaxRows, true, SearchOutcome::Status::Finished},
        {"Episode 1004", 1, false, SearchOutcome::Status::Finished},
        {"2160p", 0, false, SearchOutcome::Status::NoResults},
    };
    // "Episode 1004" matches only torrent 1004, which exists because kMaxRows + 5 is above 1004.
    // "2160p" matches nothing and must end as NoResults rather than Finished.
    for (const auto& test : cases) {
        Search search({QString::fromUtf8(test.keyword)}, host->engines({DhtEngine::kId}),
                      host->network());
        QSignalSpy finished(&search, &Search::finished);
        QSignalSpy progress(&search, &Search::progressChanged);
        search.start();
        ASSERT_TRUE(finished.wait(30000)) << test.keyword;
        const auto outcome = finished.first().first().value<SearchOutcome>();
        EXPECT_EQ(outcome.status, test.status) << test.keyword;
        EXPECT_EQ(search.results().size(), test.rows) << test.keyword;
        // Whether rows were cut is read from the last progress report.
        EXPECT_EQ(progress.last().first().value<SearchProgress>().rowsCut, test.cut)
            << test.keyword;
    }
}

// The rows of a search are those the index ranks; past the first rows' count, the newest
// matches come first and the ranked rest fills up to the limit, each torrent once.
TEST_F(DhtEngineTest, RowsAreTheIndexRowsEachOnce) {
    Fill(DhtEngine::kMaxRows + 5);
    const auto host = Host(m_path);
    DhtIndex index;
    ASSERT_TRUE(index.openForReading(m_path));
    const struct {
        const char* keyword;
        int newest;  // rows that come first, the newest
    } cases[] = {{"Episode 77", 0}, {"1080p", DhtEngine::kFirstRows}};
    for (const auto& test : cases) {
        Search search({QString::fromUtf8(test.keyword)}, host->engines({DhtEngine::kId}),
                      host->network());
        QSignalSpy finished(&search, &Search::finished);
        search.start();
        ASSERT_TRUE(finished.wait(30000)) << test.keyword;
        QStringList rows;
        for (const SearchResult& row : search.results()) rows << row.infoHash;
        DhtIndexQuery query;
        query.expression = QString::fromUtf8(test.keyword);
        // The query asks for kFirstRows more than kMaxRows. After skipping up to kFirstRows hashes
        // already placed first, at least kMaxRows ranked hashes remain to fill the list.
        query.limit = DhtEngine::kMaxRows + DhtEngine::kFirstRows;
        QStringList ranked;
        for (const DhtIndexRow& row : index.search(query))
            ranked << QString::fromLatin1(row.infoHash.toHex());
        // A set of the hashes has the same size as the list only if no torrent appears twice.
        EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()).size(), rows.size()) << test.keyword;
        QStringList expected;
        // The expected newest are the last entries of Fill's list, counting down. i = 0 gives
        // torrent kMaxRows + 4, i = 1 gives kMaxRows + 3, and so on.
        for (int i = 0; i < test.newest; ++i) {  // Fill's torrent i has hash bytes i, i >> 8
            const int episode = DhtEngine::kMaxRows + 4 - i;
            QByteArray hash(20, 7);
            hash[0] = static_cast<char>(episode & 0xFF);
            hash[1] = static_cast<char>(episode >> 8);
            expected << QString::fromLatin1(hash.toHex());
        }
        // The index's ranked order fills the rest up to kMaxRows, skipping hashes already in the
        // newest group.
        for (const QString& hash : std::as_const(ranked))
            if (expected.size() < DhtEngine::kMaxRows && !expected.contains(hash)) expected << hash;
        EXPECT_EQ(rows, expected) << test.keyword;
    }
}

TEST_F(DhtEngineTest, MissingIndexIsNamedAndCancelEndsAtOnce) {
    {
        // none.sqlite is never created, so the engine has no index to read.
        const auto host = Host(m_dir.filePath(QStringLiteral("none.sqlite")));
        Search search({QStringLiteral("x")}, host->engines({DhtEngine::kId}), host->network());
        QSignalSpy finished(&search, &Search::finished);
        search.start();
        ASSERT_TRUE(finished.wait(10000));
        const auto outcome = finished.first().first().value<SearchOutcome>();
        EXPECT_EQ(outcome.status, SearchOutcome::Status::Failed);
        ASSERT_EQ(outcome.failures.size(), 1);
        // The one failure's message, its second member, must name the empty index.
        EXPECT_TRUE(outcome.failures.first().second.contains(QStringLiteral("DHT index is empty")));
    }
    // 2000 torrents match "episode", so the query is still running when cancel comes straight
    // after start.
    Fill(2000);
    const auto host = Host(m_path);
    Search search({QStringLiteral("episode")}, host->engines({DhtEngine::kId}), host->network());
    QSignalSpy finished(&search, &Search::finished);
    search.start();
    // Cancel is called right after start, and finished must still arrive, with status Cancelled.
    search.cancel();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.first().first().value<SearchOutcome>().status,
              SearchOutcome::Status::Cancelled);
}

}  // namespace
