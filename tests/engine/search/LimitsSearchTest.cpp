// The 高级 limits hold for every engine's rows: those that send them (eD2k servers and Kad
// nodes, which now apply the tree on the simulated network) and those that cannot (magnet,
// Torznab), whose rows the search holds to them as they arrive.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "DevNet.h"
#include "KadNetwork.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/kad/KadEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/RowConstraints.h"
#include "engine/search/Search.h"
#include "engine/torznab/TorznabEndpoint.h"
#include "engine/torznab/TorznabEngine.h"

namespace {

constexpr quint64 kMiB = 1ull << 20;
constexpr quint64 kGiB = 1ull << 30;

SearchResult Row(const QString& name, std::optional<std::uint64_t> size, const QString& sizeText,
                 std::optional<std::uint32_t> sources) {
    SearchResult row;
    row.name = name;
    row.size = size;
    row.siteSizeText = sizeText;
    row.sources = sources;
    return row;
}

SearchConstraints Type(FileType type) {
    SearchConstraints constraints;
    constraints.fileType = type;
    return constraints;
}
SearchConstraints Sizes(std::optional<quint64> min, std::optional<quint64> max) {
    SearchConstraints constraints;
    constraints.minSize = min;
    constraints.maxSize = max;
    return constraints;
}
SearchConstraints Extension(const QString& extension) {
    SearchConstraints constraints;
    constraints.extension = extension;
    return constraints;
}
SearchConstraints Sources(quint32 count) {
    SearchConstraints constraints;
    constraints.minSources = count;
    return constraints;
}

// Each case names the one limit it tests and whether the row passes. The unchecked flags mark a
// limit the row gives nothing to judge by: a name of no known type, a size text that cannot be
// read, no source count. Such a row still passes. The pairs 2 GiB − 1 against 2 GiB and 4 against
// 5 sources show that the minimums include their bound.
TEST(RowConstraintsTest, EachLimitJudgesWhatTheRowTells) {
    const struct {
        const char* what;
        SearchResult row;
        SearchConstraints constraints;
        bool passes;
        UncheckedLimits unchecked;
    } cases[] = {
        {"no limit", Row("a.exe", 1, {}, 0), {}, true, {}},
        {"video takes a film", Row("Film.MKV", 1, {}, {}), Type(FileType::Video), true, {}},
        {"video drops a song", Row("song.flac", 1, {}, {}), Type(FileType::Video), false, {}},
        {"archive takes rar", Row("pack.part1.rar", 1, {}, {}), Type(FileType::Archive), true, {}},
        {"archive drops a CD image",
         Row("disc.iso", 1, {}, {}),
         Type(FileType::Archive),
         false,
         {}},
        {"archive drops a program",
         Row("setup.exe", 1, {}, {}),
         Type(FileType::Archive),
         false,
         {}},
        {"program takes a CD image", Row("disc.nrg", 1, {}, {}), Type(FileType::Program), true, {}},
        {"program drops an archive", Row("a.zip", 1, {}, {}), Type(FileType::Program), false, {}},
        {"document takes epub", Row("书.epub", 1, {}, {}), Type(FileType::Document), true, {}},
        {"a release name has no known type",
         Row("Film.2026.1080p.x264-GRP", 1, {}, {}),
         Type(FileType::Audio),
         true,
         {.type = true}},
        {"a name of words has none",
         Row("Film 2026 FLAC", 1, {}, {}),
         Type(FileType::Video),
         true,
         {.type = true}},
        {"exact bytes under the minimum",
         Row("a.mkv", 2 * kGiB - 1, {}, {}),
         Sizes(2 * kGiB, {}),
         false,
         {}},
        {"exact bytes at the minimum",
         Row("a.mkv", 2 * kGiB, {}, {}),
         Sizes(2 * kGiB, {}),
         true,
         {}},
        {"a size text read as its number",
         Row("a.mkv", {}, "1.2 GB", {}),
         Sizes(2 * kGiB, {}),
         false,
         {}},
        {"a size text above the minimum",
         Row("a.mkv", {}, "3.50 GB", {}),
         Sizes(2 * kGiB, {}),
         true,
         {}},
        {"a size text above the maximum",
         Row("a.mkv", {}, "864.50 MB", {}),
         Sizes({}, 700 * kMiB),
         false,
         {}},
        {"a size text within", Row("a.mkv", {}, "700 KB", {}), Sizes(1, 700 * kMiB), true, {}},
        {"a size text that cannot be read",
         Row("a.mkv", {}, "未知", {}),
         Sizes(1, 2),
         true,
         {.size = true}},
        {"no size at all", Row("a.mkv", {}, {}, {}), Sizes(2 * kGiB, {}), true, {.size = true}},
        {"extension in another case", Row("a.MkV", 1, {}, {}), Extension("mkv"), true, {}},
        {"another extension", Row("a.mkv.avi", 1, {}, {}), Extension("mkv"), false, {}},
        {"no extension", Row("mkv", 1, {}, {}), Extension("mkv"), false, {}},
        {"too few sources", Row("a", 1, {}, 4), Sources(5), false, {}},
        {"enough sources", Row("a", 1, {}, 5), Sources(5), true, {}},
        {"no source count", Row("a", 1, {}, {}), Sources(5), true, {.sources = true}},
    };
    // Both verdicts are checked for every case: whether the row passes, and which limits could not
    // be judged. The case's label tags any failure.
    for (const auto& c : cases) {
        EXPECT_EQ(RowMeetsConstraints(c.row, c.constraints), c.passes) << c.what;
        EXPECT_EQ(UncheckedLimitsOf(c.row, c.constraints), c.unchecked) << c.what;
    }
}

// Every engine on the simulated network, one at a time, with and without the limits.
class LimitsSearchTest : public ::testing::Test {
protected:
    // One network serves every test in the suite and is started once. Each Run builds its engines
    // from its hosts, server list entries and first indexer.
    static void SetUpTestSuite() {
        s_net = new devnet::DevNet;
        // One server: with several, which server's source count a file keeps depends on
        // which answer comes first.
        devnet::Ed2kServerConfig ed2k;
        ed2k.hits = 60;
        s_net->addEd2kServer(ed2k);
        s_net->addTorznabIndexer();
        s_net->start();
    }
    // The pointer is reset after the delete, so no test can reach a freed network.
    static void TearDownTestSuite() {
        delete s_net;
        s_net = nullptr;
    }

    // A Kad network of its own for each keyword: nodes answer a keyword search only a few times
    // a minute, and a REQ ten times.
    void StartKad(const std::string& keyword) {
        // The previous keyword's Kad network is destroyed before the next one is built, so only
        // one runs at a time.
        m_kad.reset();
        devnet::KadNetworkConfig config;
        config.nodes = 100;
        config.keywords = {keyword};
        m_kad = std::make_unique<devnet::KadNetwork>(config);
        ASSERT_TRUE(m_kad->start());
        // The nodes file, holding 20 of the 100 nodes, is what KadEngineConfig in Run points the
        // engine at. ASSERT_TRUE in this void method only returns from StartKad; the test then
        // goes on and its own checks fail.
        ASSERT_TRUE(m_kad->writeNodesDat(NodesPath(keyword).toStdString(), 20));
    }
    // Each keyword has its own file in the per-test temporary directory. Run adds a "-saved.dat"
    // beside it for the same keyword.
    QString NodesPath(const std::string& keyword) const {
        return m_dir.filePath(QString::fromStdString(keyword) + QStringLiteral(".dat"));
    }

    // The keyword is per case, so each Kad run gets a network seeded with exactly that keyword.
    struct Case {
        std::string keyword;
        SearchConstraints constraints;
        std::function<bool(const SearchResult&)> keeps;  // the rule, said for this network's rows
    };

    // Returns the lower-cased text after the last dot. "a.MkV" gives "mkv", "a.mkv.avi" gives
    // "avi", and a name with no dot gives an empty string.
    static QString Suffix(const SearchResult& row) {
        const qsizetype dot = row.name.lastIndexOf(u'.');
        return dot < 0 ? QString() : row.name.mid(dot + 1).toLower();
    }
    // The extensions the simulated network's names end in.
    static bool KnownSuffix(const SearchResult& row) {
        static const QSet<QString> known = {"mkv",  "mp4", "avi", "rmvb",
                                            "flac", "mp3", "iso", "rar"};
        return known.contains(Suffix(row));
    }

    // The size rules dereference ResultBytes. They hold only if every row this network sends reads
    // as a byte count, either exact or from its size text.
    static std::vector<Case> Cases() {
        std::vector<Case> cases;
        cases.push_back({"limitsbig", Sizes(2 * kGiB, {}),
                         [](const SearchResult& row) { return *ResultBytes(row) >= 2 * kGiB; }});
        cases.push_back({"limitssmall", Sizes(1, 500 * kMiB),
                         [](const SearchResult& row) { return *ResultBytes(row) <= 500 * kMiB; }});
        // Audio keeps flac and mp3 and drops the known video, iso and rar names.
        cases.push_back({"limitsaudio", Type(FileType::Audio), [](const SearchResult& row) {
                             const QString suffix = Suffix(row);
                             return suffix == "flac" || suffix == "mp3" || !KnownSuffix(row);
                         }});
        // Archive keeps rar only. An iso counts as a program, as the table test's disc cases show.
        cases.push_back({"limitsarchive", Type(FileType::Archive), [](const SearchResult& row) {
                             return Suffix(row) == "rar" || !KnownSuffix(row);
                         }});
        // The limit is given in upper case and the rule compares the lower-cased suffix, so the
        // match is tested as case-insensitive.
        cases.push_back({"limitsmkv", Extension("MKV"),
                         [](const SearchResult& row) { return Suffix(row) == "mkv"; }});
        // A row with no source count is kept, as in the table test's "no source count" case.
        cases.push_back({"limitssources", Sources(1000), [](const SearchResult& row) {
                             return !row.sources || *row.sources >= 1000;
                         }});
        return cases;
    }

    // The engine's rows for keyword without the limits, then with them, on one set of engines.
    std::pair<QList<SearchResult>, QList<SearchResult>> Run(const QString& engine,
                                                            const std::string& keyword,
                                                            const SearchConstraints& constraints) {
        // Every call builds a fresh set of engines from the shared network. Each call gets a new
        // EngineHost, so nothing carries over between cases.
        const ServiceHosts hosts = s_net->hosts();
        ServerTable servers;
        for (const auto& server : s_net->ed2kServers)
            ParseServerList(QString::fromStdString(server->listEntry()), servers);
        const TorznabEndpoint indexer{QString::fromStdString(s_net->torznab[0]->apiUrl()),
                                      QString::fromStdString(s_net->torznab[0]->key())};
        const KadEngineConfig kad{NodesPath(keyword),
                                  m_dir.filePath(QString::fromStdString(keyword) + "-saved.dat")};
        // All four engines are registered. host.engines({engine}) picks only the one under test
        // for the search.
        const QList<EngineRegistration> registrations = {
            {MagnetEngine::kId,
             {},
             {},
             [hosts](const EngineConfig& config) {
                 return std::make_unique<MagnetEngine>(hosts.magnet, config.http);
             }},
            {Ed2kEngine::kId,
             {},
             {},
             [servers](const EngineConfig&) {
                 auto engine = std::make_unique<Ed2kEngine>();
                 engine->setServers(servers);
                 return engine;
             }},
            {TorznabEngine::kId,
             {},
             {},
             [indexer](const EngineConfig& config) {
                 return std::make_unique<TorznabEngine>(QList<TorznabEndpoint>{indexer},
                                                        config.http);
             }},
            {KadEngine::kId,
             {},
             {},
             [kad](const EngineConfig&) { return std::make_unique<KadEngine>(kad); }},
        };
        // One host serves both searches in the lambda below, so the run with limits and the run
        // without them use the same engines.
        EngineHost host(registrations, s_net->httpSettings());
        // Runs one search for the keyword with the given limits. It waits until the search
        // finishes or 60 seconds pass, and returns whatever rows it holds.
        const auto rows = [&](const SearchConstraints& limits) {
            SearchQuery query(QString::fromStdString(keyword));
            query.constraints = limits;
            Search search(query, host.engines({engine}), host.network());
            QEventLoop loop;
            bool ended = false;
            QObject::connect(&search, &Search::finished, &loop, [&] {
                ended = true;
                loop.quit();
            });
            search.start();
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            // finished may already have fired inside start(). Checking ended first avoids entering
            // a loop whose quit was already spent, which would only end on the 60 s timer.
            if (!ended) loop.exec();
            // If the timer ended the wait, this fails the test. The rows gathered so far are still
            // returned.
            EXPECT_TRUE(ended) << engine.toStdString() << " did not end";
            return search.results();
        };
        // The search without limits runs first, and its rows are the reference the limited rows
        // are checked against.
        QList<SearchResult> all = rows({});
        return {all, rows(constraints)};
    }

    // Rows are compared by link after sorting, so the order in which engines or nodes answer does
    // not matter.
    static QStringList Links(const QList<SearchResult>& rows) {
        QStringList links;
        for (const SearchResult& row : rows) links << row.link;
        links.sort();
        return links;
    }

    // s_net is shared by the whole suite. m_dir and m_kad belong to each test's fixture.
    static devnet::DevNet* s_net;
    QTemporaryDir m_dir;
    std::unique_ptr<devnet::KadNetwork> m_kad;
};

devnet::DevNet* LimitsSearchTest::s_net = nullptr;

// With the limits, an engine's list is exactly its list without them, less the rows the rule
// leaves out: magnet rows by their size texts, Torznab rows by their seeders, eD2k and Kad
// rows already by the servers and nodes, which apply the tree they receive.
TEST_F(LimitsSearchTest, EveryEngineKeepsExactlyTheRowsThatMeetTheLimits) {
    for (const QString& engine :
         {MagnetEngine::kId, TorznabEngine::kId, Ed2kEngine::kId, KadEngine::kId}) {
        // These are summed over all cases of one engine. The checks after the loop require that
        // the limits both removed and kept rows somewhere, so an empty or unfiltered list cannot
        // pass by accident.
        int dropped = 0;
        int kept = 0;
        for (const Case& c : Cases()) {
            SCOPED_TRACE(engine.toStdString() + " " + c.keyword);
            // Only Kad needs a network per keyword. The other engines use the suite's shared
            // network.
            if (engine == KadEngine::kId) StartKad(c.keyword);
            const auto [all, limited] = Run(engine, c.keyword, c.constraints);
            // Without rows from the search without limits, the comparison below would prove
            // nothing.
            ASSERT_FALSE(all.isEmpty());
            QList<SearchResult> meeting;
            for (const SearchResult& row : all)
                if (c.keeps(row)) meeting << row;
            // meeting holds the rows without limits that the rule keeps. Equality means the engine
            // dropped exactly the rows the rule rejects: none more, none fewer.
            EXPECT_EQ(Links(limited), Links(meeting));
            dropped += static_cast<int>(all.size() - limited.size());
            kept += static_cast<int>(limited.size());
        }
        SCOPED_TRACE(engine.toStdString());
        EXPECT_GT(dropped, 0);
        EXPECT_GT(kept, 0);
    }
}

}  // namespace
