// Rows of the same content from several engines or servers, shown once with their sources
// added up; with merging off, the engines' own duplicate rule.
#include <gtest/gtest.h>

#include <QMap>
#include <QTimer>

#include "DevNet.h"
#include "Ed2kAnswer.h"
#include "SearchProbe.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/results/ContentKey.h"

namespace {

// A stand-in engine whose run answers at once with fixed batches, in order.
class BatchEngine : public Engine {
public:
    explicit BatchEngine(QList<RowBatch> batches) : m_batches(std::move(batches)) {}
    std::unique_ptr<EngineRun> createRun(const SearchQuery&, NetworkThread&) override {
        return std::make_unique<Run>(m_batches);
    }

private:
    class Run : public EngineRun {
    public:
        explicit Run(QList<RowBatch> batches) : m_batches(std::move(batches)) {}
        void start() override {
            QTimer::singleShot(0, this, [this] {
                if (hasFinished()) return;
                emit hostAnswered(QStringLiteral("batches"));
                for (const RowBatch& batch : std::as_const(m_batches)) emit rowsFound(batch);
                finish();
            });
        }
        void cancel() override { finish(); }

    private:
        QList<RowBatch> m_batches;
    };
    QList<RowBatch> m_batches;
};

SearchResult Row(const QString& engine, const QString& link, std::optional<std::uint32_t> sources,
                 std::optional<std::uint32_t> seeders = {}, const QString& infoHash = {}) {
    SearchResult row;
    row.name = QStringLiteral("file of ") + link.left(40);
    row.size = 1234;
    row.sources = sources;
    row.completeSources = sources;
    row.seeders = seeders;
    row.infoHash = infoHash;
    row.link = link;
    row.engine = engine;
    return row;
}

const QString kHex = QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a");
// The same 20 bytes in base32, upper and lower case.
const QString kBase32 = QStringLiteral("YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK");
const QString kEd2k = QStringLiteral("ed2k://|file|a.iso|1234|0123456789ABCDEF0123456789ABCDEF|/");

TEST(ContentKeyTest, ReadsTheHashOfEachKindOfLink) {
    const QString hexKey = QStringLiteral("btih:") + kHex;
    const QString ed2kKey = QStringLiteral("ed2k:0123456789abcdef0123456789abcdef/1234");
    const struct {
        QString link;
        QString infoHash;
        QString key;
    } cases[] = {
        {kEd2k, {}, ed2kKey},
        // A link names its file by hash and size: the size is part of the key, as a number.
        {QStringLiteral("ed2k://|file|b.iso|01234|0123456789ABCDEF0123456789ABCDEF|/"),
         {},
         ed2kKey},
        {QStringLiteral("ed2k://|file|a.iso|1235|0123456789abcdef0123456789abcdef|/"),
         {},
         QStringLiteral("ed2k:0123456789abcdef0123456789abcdef/1235")},
        {QStringLiteral("ed2k://|file|a|b.iso|99|0123456789abcdef0123456789abcdef|h=X|/"),
         {},
         QStringLiteral("ed2k:0123456789abcdef0123456789abcdef/99")},
        {QStringLiteral("ed2k://|server|1.2.3.4|4661|/"), {}, {}},
        {QStringLiteral("ed2k://|file|a.iso|1234|0123|/"), {}, {}},
        {QStringLiteral("magnet:?xt=urn:btih:") + kHex.toUpper() + QStringLiteral("&dn=a"),
         {},
         hexKey},
        {QStringLiteral("magnet:?dn=a&xt=urn:btih:") + kBase32, {}, hexKey},
        {QStringLiteral("magnet:?xt=urn%3Abtih%3A") + kBase32.toLower(), {}, hexKey},
        {QStringLiteral("magnet:?xt=urn:btih:tooshort"), {}, {}},
        // What a source says of a link is no key: only the hash the link itself carries.
        {QStringLiteral("magnet:?xt=urn:btih:tooshort"), kHex, {}},
        {QStringLiteral("http://127.0.0.1/a.torrent"), kHex.toUpper(), {}},
        {QStringLiteral("magnet:?1"), {}, {}},
        {QStringLiteral("table://1"), {}, {}},
    };
    for (const auto& c : cases) {
        SearchResult row;
        row.link = c.link;
        row.infoHash = c.infoHash;
        EXPECT_EQ(ContentKeyOf(row), c.key) << c.link.toStdString();
    }
}

TEST(ContentKeyTest, SumsStopAtTheLargestCountAndUnknownStaysUnknown) {
    SearchResult into = Row(QStringLiteral("a"), kEd2k, 0xFFFFFFF0u);
    into.completeSources.reset();
    SearchResult from = Row(QStringLiteral("b"), kEd2k, 0x20u, 3u);
    from.completeSources.reset();
    AddSourceCounts(into, from);
    EXPECT_EQ(into.sources, 0xFFFFFFFFu);
    EXPECT_FALSE(into.completeSources);
    EXPECT_EQ(into.seeders, 3u);
    EXPECT_FALSE(into.peers);
}

class MergeSearchTest : public ::testing::Test {
protected:
    ~MergeSearchTest() override {
        m_search.reset();
        m_host.reset();
    }

    // Runs one search on engines that answer with these batches, each engine named by its key.
    void RunSearch(const QMap<QString, QList<RowBatch>>& engines, bool merge) {
        QList<EngineRegistration> registrations;
        for (auto it = engines.cbegin(); it != engines.cend(); ++it) {
            const QList<RowBatch> batches = it.value();
            registrations.append({it.key(), it.key(), {}, [batches](const EngineConfig&) {
                                      return std::make_unique<BatchEngine>(batches);
                                  }});
        }
        m_host = std::make_unique<EngineHost>(registrations, HttpSettings{});
        m_search = std::make_unique<Search>(SearchQuery{QStringLiteral("x")},
                                            m_host->engines(engines.keys()), m_host->network());
        m_search->setMergeSameContent(merge);
        QObject::connect(m_search.get(), &Search::rowsAppended, &m_context,
                         [this](int first, int count) {
                             EXPECT_EQ(first, m_mirror.size());
                             for (int row = first; row < first + count; ++row)
                                 m_mirror.append(*m_search->store().at(row));
                         });
        QObject::connect(m_search.get(), &Search::rowChanged, &m_context,
                         [this](int index, const SearchResult& row) {
                             ++m_changes;
                             m_mirror.replace(index, row);
                         });
        bool ended = false;
        QObject::connect(m_search.get(), &Search::finished, &m_context, [&ended] { ended = true; });
        m_search->start();
        ASSERT_TRUE(SearchProbe::waitFor([&] { return ended; }));
        // The receivers were told what the search holds.
        const QList<SearchResult> rows = m_search->results();
        ASSERT_EQ(rows.size(), m_mirror.size());
        for (int i = 0; i < m_mirror.size(); ++i) {
            EXPECT_EQ(rows[i].link, m_mirror.at(i)->link);
            EXPECT_EQ(rows[i].sources, m_mirror.at(i)->sources);
        }
    }
    QList<SearchResult> rows() const { return m_search->results(); }

    QObject m_context;
    std::unique_ptr<EngineHost> m_host;
    std::unique_ptr<Search> m_search;
    ResultStore m_mirror;
    int m_changes = 0;
};

RowBatch Batch(QList<SearchResult> rows, bool uniqueLinks = false) {
    RowBatch batch;
    batch.rows = std::move(rows);
    batch.uniqueLinks = uniqueLinks;
    return batch;
}

TEST_F(MergeSearchTest, ABtihInBase32AndInHexIsOneRowWithTheCountsAddedUp) {
    const QString hexLink = QStringLiteral("magnet:?xt=urn:btih:") + kHex + QStringLiteral("&tr=a");
    const QString base32Link = QStringLiteral("magnet:?xt=urn:btih:") + kBase32;
    RunSearch({{QStringLiteral("a"), {Batch({Row(QStringLiteral("a"), hexLink, 5u, 5u)})}},
               {QStringLiteral("b"), {Batch({Row(QStringLiteral("b"), base32Link, 7u, 7u)})}}},
              true);
    const QList<SearchResult> all = rows();
    ASSERT_EQ(all.size(), 1);
    const SearchResult& row = all[0];
    EXPECT_EQ(row.link, hexLink);
    EXPECT_EQ(row.otherLinks, QStringList{base32Link});
    EXPECT_EQ(row.engine, "a");
    EXPECT_EQ(row.sources, 12u);
    EXPECT_EQ(row.seeders, 12u);
    EXPECT_FALSE(row.peers);
    EXPECT_EQ(m_changes, 1);
}

// Which rows are one file: an eD2k link names its file by hash and size, a magnet link by the
// btih it carries; an indexer's info hash beside an http link is a claim nothing checks, so
// that row stays apart whichever comes first. A row that takes in another keeps its own link
// first and the other's among its other links.
TEST_F(MergeSearchTest, RowsMergeOnlyOnWhatTheirLinksName) {
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + kHex + QStringLiteral("&dn=a");
    const QString indexerMagnet =
        QStringLiteral("magnet:?xt=urn:btih:") + kBase32 + QStringLiteral("&tr=udp://t");
    const QString evil = QStringLiteral("http://127.0.0.1/evil.exe");
    const QString ed2kOther =
        QStringLiteral("ed2k://|file|b.iso|1234|0123456789ABCDEF0123456789ABCDEF|/");
    const QString ed2kBigger =
        QStringLiteral("ed2k://|file|a.iso|99999|0123456789ABCDEF0123456789ABCDEF|/");
    const auto ed2k = [](const QString& link, std::uint32_t sources) {
        return Row(QStringLiteral("ed2k"), link, sources);
    };
    const auto indexer = [](const QString& link, std::uint32_t seeders, const QString& hash) {
        return Row(QStringLiteral("torznab"), link, seeders, seeders, hash);
    };
    struct Shown {
        QString link;
        QStringList otherLinks;
        std::uint32_t sources;
    };
    const struct {
        const char* name;
        QList<SearchResult> first;   // engine "a"
        QList<SearchResult> second;  // engine "b", after it
        QList<Shown> shown;
    } cases[] = {
        {"one eD2k hash, two sizes: two files",
         {ed2k(kEd2k, 4u)},
         {ed2k(ed2kBigger, 6u)},
         {{kEd2k, {}, 4u}, {ed2kBigger, {}, 6u}}},
        {"one eD2k hash and size under two names: one file, both links",
         {ed2k(kEd2k, 4u)},
         {ed2k(ed2kOther, 6u)},
         {{kEd2k, {ed2kOther}, 10u}}},
        {"an indexer's info hash with an http link first: the magnet row stays",
         {indexer(evil, 50u, kHex)},
         {Row(QStringLiteral("magnet"), magnet, 3u)},
         {{evil, {}, 50u}, {magnet, {}, 3u}}},
        {"an indexer's info hash with an http link after a magnet: its own row",
         {Row(QStringLiteral("magnet"), magnet, 3u)},
         {indexer(evil, 50u, kHex)},
         {{magnet, {}, 3u}, {evil, {}, 50u}}},
        {"a magnet and an indexer's magnet of one btih: one row, both links",
         {Row(QStringLiteral("magnet"), magnet, 3u)},
         {indexer(indexerMagnet, 50u, kHex)},
         {{magnet, {indexerMagnet}, 53u}}},
        {"the same link twice: one row, one link",
         {Row(QStringLiteral("magnet"), magnet, 3u)},
         {Row(QStringLiteral("magnet"), magnet, 2u)},
         {{magnet, {}, 5u}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_search.reset();
        m_host.reset();
        m_mirror.clear();
        RunSearch(
            {{QStringLiteral("a"), {Batch(c.first)}}, {QStringLiteral("b"), {Batch(c.second)}}},
            true);
        const QList<SearchResult> all = rows();
        ASSERT_EQ(all.size(), c.shown.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].link, c.shown[i].link) << i;
            EXPECT_EQ(all[i].otherLinks, c.shown[i].otherLinks) << i;
            EXPECT_EQ(all[i].sources, c.shown[i].sources) << i;
            EXPECT_EQ(m_mirror.at(static_cast<int>(i))->otherLinks, c.shown[i].otherLinks) << i;
        }
    }
}

// A source that sends one file under thousands of links: the row keeps a bounded few.
TEST_F(MergeSearchTest, ARowKeepsABoundedNumberOfOtherLinks) {
    QList<SearchResult> many;
    for (int i = 0; i < 5000; ++i)
        many << Row(QStringLiteral("a"),
                    QStringLiteral("magnet:?xt=urn:btih:%1&dn=%2").arg(kHex).arg(i), 1u);
    RunSearch({{QStringLiteral("a"), {Batch(many)}}}, true);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].sources, 5000u);
    EXPECT_EQ(rows()[0].otherLinks.size(), kMaxOtherLinks);
    EXPECT_EQ(rows()[0].otherLinks.constFirst(), many[1].link);
}

TEST_F(MergeSearchTest, TheSameFileOnTwoNetworksIsTwoRows) {
    // One torrent of the file, and the file on eD2k: nothing ties the two hashes together.
    RunSearch({{QStringLiteral("ed2k"), {Batch({Row(QStringLiteral("ed2k"), kEd2k, 4u)}, true)}},
               {QStringLiteral("magnet"),
                {Batch({Row(QStringLiteral("magnet"), QStringLiteral("magnet:?xt=urn:btih:") + kHex,
                            {})})}}},
              true);
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[0].engine, "ed2k");
    EXPECT_EQ(rows()[0].sources, 4u);
    EXPECT_EQ(rows()[1].engine, "magnet");
    EXPECT_EQ(m_changes, 0);
}

// Rows without a readable hash: the same link is shown once (its counts not added, as nothing
// says it is one file on two hosts rather than one listing seen twice); other rows stay.
TEST_F(MergeSearchTest, RowsWithoutAHashAreShownOncePerLink) {
    RunSearch({{QStringLiteral("a"),
                {Batch({Row(QStringLiteral("a"), QStringLiteral("magnet:?1"), 1u),
                        Row(QStringLiteral("a"), QStringLiteral("magnet:?2"), 2u),
                        Row(QStringLiteral("a"), QStringLiteral("magnet:?1"), 3u)})}},
               {QStringLiteral("b"),
                {Batch({Row(QStringLiteral("b"), QStringLiteral("magnet:?2"), 4u),
                        Row(QStringLiteral("b"), QStringLiteral("magnet:?3"), 5u)})}}},
              true);
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(rows()[0].sources, 1u);
    EXPECT_EQ(rows()[1].sources, 2u);
    EXPECT_EQ(rows()[2].link, "magnet:?3");
    EXPECT_EQ(m_changes, 0);
}

// Merging off: each batch as today, the duplicate rule only where the batch asks for it.
TEST_F(MergeSearchTest, WithMergingOffEveryBatchKeepsTheDuplicateRuleItAsksFor) {
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + kHex;
    RunSearch(
        {{QStringLiteral("a"),
          {Batch({Row(QStringLiteral("a"), kEd2k, 4u)}, true),
           Batch({Row(QStringLiteral("a"), kEd2k, 6u)}, true),
           Batch({Row(QStringLiteral("a"), magnet, 1u), Row(QStringLiteral("a"), magnet, 2u)})}}},
        false);
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(rows()[0].sources, 4u);
    EXPECT_EQ(rows()[1].sources, 1u);
    EXPECT_EQ(rows()[2].sources, 2u);
    EXPECT_EQ(m_changes, 0);
}

// The list's limit counts rows shown: merged rows take no room.
TEST_F(MergeSearchTest, MergedRowsTakeNoRoomInTheList) {
    QList<SearchResult> many;
    for (int i = 0; i < search_limits::kMaxRows + 10; ++i)
        many << Row(QStringLiteral("a"), QStringLiteral("magnet:?%1").arg(i), 1u);
    RunSearch({{QStringLiteral("a"),
                {Batch({Row(QStringLiteral("a"), kEd2k, 4u)}, true), Batch(many),
                 Batch({Row(QStringLiteral("a"), kEd2k, 6u)}, true)}}},
              true);
    ASSERT_EQ(rows().size(), search_limits::kMaxRows);
    EXPECT_EQ(rows()[0].sources, 10u);
    EXPECT_TRUE(m_search->progress().rowsCut);
}

// Without merging, a batch that asks for the duplicate rule drops rows with an empty column
// and links already in the list or earlier in the batch; a row it skips does not block its link
// later. At the limit, the rows it drops are only new ones: duplicates before them take no room.
TEST_F(MergeSearchTest, TheDuplicateRuleDropsKnownLinksAndRowsWithAnEmptyColumn) {
    const auto row = [](const char* link, std::optional<std::uint32_t> sources = 1u) {
        return Row(QStringLiteral("ed2k"), QString::fromLatin1(link), sources);
    };
    SearchResult unnamed = row("L4");
    unnamed.name.clear();
    QList<SearchResult> fill;
    for (int i = 0; i < search_limits::kMaxRows - 6; ++i)
        fill << row(QStringLiteral("F%1").arg(i).toLatin1().constData());
    RunSearch(
        {{QStringLiteral("ed2k"),
          {Batch({row("L1")}, true),
           Batch({row("L2"), row("L1"), row("L3"), row("L2"), unnamed, row("L5", {}), row("L6")},
                 true),
           Batch({row("L4")}, true), Batch(fill),
           Batch({row("L1"), row("L2"), row("L7"), row("L8"), row("L9")}, true)}}},
        false);
    const QList<SearchResult> all = rows();
    ASSERT_EQ(all.size(), search_limits::kMaxRows);
    QStringList links;
    for (int i = 0; i < 5; ++i) links << all[i].link;
    EXPECT_EQ(links, (QStringList{"L1", "L2", "L3", "L6", "L4"}));
    EXPECT_EQ(all[all.size() - 1].link, "L7");
    EXPECT_TRUE(m_search->progress().rowsCut);
}

// The same files on two real servers, some on both: each file once, its sources those of every
// server that lists it added up. Without merging, each once with one server's count.
TEST(MergeSearchOnServersTest, AFileOnTwoServersIsOneRowWithTheSourcesAddedUp) {
    for (const bool merge : {true, false}) {
        devnet::DevNet net;
        devnet::Ed2kServerConfig first, second;
        first.hits = 40;  // of a pool of 60: some files are on both
        second.hits = 40;
        second.seed = 7;
        second.packed = true;
        net.addEd2kServer(first);
        net.addEd2kServer(second);
        net.start();
        ServerTable servers;
        std::string list;
        for (const auto& server : net.ed2kServers) list += server->listEntry() + "\n";
        ParseServerList(QString::fromStdString(list), servers);

        QHash<QString, std::uint32_t> sum;         // lower-case hash -> sources on every server
        QHash<QString, QSet<std::uint32_t>> each;  // lower-case hash -> each server's count
        QHash<QString, int> listings;              // lower-case hash -> servers that list it
        for (const auto& config : {first, second})
            for (const auto& hit : devnet::Ed2kHitsFor("星际", config.seed, config.hits, true)) {
                const QString hash = QString::fromStdString(devnet::HashHex(hit)).toLower();
                sum[hash] += hit.sources;
                each[hash].insert(hit.sources);
                ++listings[hash];
            }
        int shared = 0;
        for (const int count : listings) shared += count > 1 ? 1 : 0;
        ASSERT_GT(shared, 0);

        SearchSettings settings;
        settings.hosts = net.hosts();
        SearchProbe probe;
        probe.start({QStringLiteral("星际"), SearchEngine::Ed2k, merge}, servers, settings);
        ASSERT_TRUE(probe.waitFinished());
        ASSERT_EQ(probe.rowCount(), sum.size());
        for (const SearchResult& row : probe.search().results()) {
            const QString hash = ContentKeyOf(row).mid(5, 32);
            ASSERT_TRUE(sum.contains(hash)) << row.link.toStdString();
            if (merge) {
                EXPECT_EQ(row.sources, sum[hash]) << row.link.toStdString();
            } else {
                EXPECT_TRUE(each[hash].contains(*row.sources)) << row.link.toStdString();
            }
        }
        for (int i = 0; i < probe.rowCount(); ++i)
            EXPECT_EQ(probe.mirror().at(i)->sources, probe.search().results()[i].sources);
    }
}

}  // namespace
