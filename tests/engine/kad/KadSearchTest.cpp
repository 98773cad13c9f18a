#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

#include "KadNetwork.h"
#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/kad/KadEngine.h"
#include "engine/kad/NodesDat.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"

namespace {

// Searches through a Kad engine on the simulated network, as a front door makes them.
class KadSearchTest : public ::testing::Test {
protected:
    void StartNetwork(devnet::KadNetworkConfig config) {
        m_net = std::make_unique<devnet::KadNetwork>(std::move(config));
        ASSERT_TRUE(m_net->Start());
        ASSERT_TRUE(m_net->WriteNodesDat(NodesPath().toStdString(), 20));
    }
    QString NodesPath() const { return m_dir.filePath(QStringLiteral("bootstrap.dat")); }
    QString SavePath() const { return m_dir.filePath(QStringLiteral("saved/nodes.dat")); }

    void MakeEngines(const QString& nodesFile) {
        const KadEngineConfig config{nodesFile, SavePath()};
        const QList<EngineRegistration> registrations = {
            {KadEngine::kId, {}, {}, [config](const EngineConfig&) {
                 return std::make_unique<KadEngine>(config);
             }}};
        m_host = std::make_unique<EngineHost>(registrations, HttpSettings{});
    }

    // One search to its end.
    SearchOutcome Run(const QString& keyword, QList<SearchResult>* rows = nullptr,
                      const SearchConstraints& constraints = {}) {
        SearchQuery query{keyword};
        query.constraints = constraints;
        Search search(query, m_host->engines({KadEngine::kId}), m_host->network());
        QEventLoop loop;
        SearchOutcome outcome;
        bool ended = false;
        QObject::connect(&search, &Search::finished, &loop, [&](const SearchOutcome& o) {
            outcome = o;
            ended = true;
            loop.quit();
        });
        search.start();
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!ended) loop.exec();
        EXPECT_TRUE(ended) << "the search did not end";
        if (rows != nullptr) *rows = search.results();
        return outcome;
    }

    static QSet<QString> LinksOf(const std::vector<devnet::KadFile>& files) {
        QSet<QString> links;
        for (const devnet::KadFile& file : files)
            links << ed2k::FileRow(QString::fromStdString(file.name), file.size, file.hash.data(),
                                   0, 0, QString())
                         .link;
        return links;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<devnet::KadNetwork> m_net;
    std::unique_ptr<EngineHost> m_host;
};

TEST_F(KadSearchTest, FindsEveryPoolFileWithinThePerAddressLimits) {
    devnet::KadNetworkConfig config;
    config.nodes = 200;
    config.keywords = {"ubuntu", "星际穿越"};
    config.loss = 0.02;
    config.liarsPercent = 5;
    StartNetwork(config);
    MakeEngines(NodesPath());
    for (const QString& keyword : {QStringLiteral("Ubuntu"), QStringLiteral("星际穿越")}) {
        QList<SearchResult> rows;
        const SearchOutcome outcome = Run(keyword, &rows);
        EXPECT_EQ(outcome.status, SearchOutcome::Status::Finished);
        QSet<QString> links;
        for (const SearchResult& row : rows) {
            links << row.link;
            EXPECT_EQ(row.engine, KadEngine::kId);
            ASSERT_TRUE(row.sources.has_value());
            EXPECT_LE(*row.sources, 65500u);
        }
        EXPECT_EQ(rows.size(), links.size());
        EXPECT_EQ(links, LinksOf(m_net->Pool(keyword.toLower().toStdString())))
            << keyword.toStdString();
    }
    EXPECT_EQ(m_net->violations(), 0);
    EXPECT_GT(m_net->searches(), 0);
}

TEST_F(KadSearchTest, OtherWordsNarrowTheAnswer) {
    devnet::KadNetworkConfig config;
    config.nodes = 100;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    MakeEngines(NodesPath());
    QList<SearchResult> rows;
    Run(QStringLiteral("remux ubuntu"), &rows);
    std::vector<devnet::KadFile> expected;
    for (const devnet::KadFile& file : m_net->Pool("ubuntu"))
        if (file.name.find("remux") != std::string::npos) expected.push_back(file);
    ASSERT_FALSE(expected.empty());
    QSet<QString> links;
    for (const SearchResult& row : rows) links << row.link;
    EXPECT_EQ(links, LinksOf(expected));
}

// An expression with limits: the first word is the target, the nodes get the whole tree and
// answer the files that meet it.
TEST_F(KadSearchTest, AnExpressionWithLimitsTravelsAsTheTree) {
    devnet::KadNetworkConfig config;
    config.nodes = 100;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    MakeEngines(NodesPath());
    SearchConstraints constraints;
    constraints.fileType = FileType::Archive;
    constraints.minSources = 1;
    QList<SearchResult> rows;
    Run(QStringLiteral("Ubuntu OR \"debian live\""), &rows, constraints);
    // Servers and nodes take archives for programs ("Pro"): the nodes answer the CD images
    // too, and the search keeps the archives. A count past 65,500 sources reads as none.
    std::vector<devnet::KadFile> archives;
    for (const devnet::KadFile& file : m_net->Pool("ubuntu"))
        if (file.name.ends_with(".rar") && file.sources <= 65500) archives.push_back(file);
    ASSERT_FALSE(archives.empty());
    QSet<QString> links;
    for (const SearchResult& row : rows) links << row.link;
    EXPECT_EQ(links, LinksOf(archives));
    const QByteArray tree = QByteArray::fromHex(
        "0000"                          // the expression AND the limits
        "0001"                          // OR
        "0106005562756e7475"            // Ubuntu
        "010b0064656269616e206c697665"  // debian live (the phrase, without its quotes)
        "0000"                          //
        "02030050726f010003"            // type Pro
        "030000000001010015");          // sources > 0
    const auto trees = m_net->trees();
    ASSERT_FALSE(trees.empty());
    for (const auto& each : trees)
        EXPECT_EQ(each, std::vector<std::uint8_t>(tree.begin(), tree.end()));
}

TEST_F(KadSearchTest, RepeatedSearchesStayWithinThePerAddressLimits) {
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    MakeEngines(NodesPath());
    // The same nodes are nearest every time: past three keyword searches and ten REQs a
    // minute, the engine asks them no more, whichever search it is.
    for (int i = 0; i < 5; ++i) {
        QList<SearchResult> rows;
        const SearchOutcome outcome = Run(QStringLiteral("ubuntu"), &rows);
        if (i < 3) {
            EXPECT_EQ(rows.size(), static_cast<qsizetype>(m_net->Pool("ubuntu").size())) << i;
        }
        EXPECT_NE(outcome.status, SearchOutcome::Status::Cancelled);
    }
    EXPECT_EQ(m_net->violations(), 0);
}

TEST_F(KadSearchTest, EndsAtThreeHundredResults) {
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    config.poolSize = 400;
    StartNetwork(config);
    MakeEngines(NodesPath());
    QList<SearchResult> rows;
    EXPECT_EQ(Run(QStringLiteral("ubuntu"), &rows).status, SearchOutcome::Status::Finished);
    EXPECT_EQ(rows.size(), 300);
}

TEST_F(KadSearchTest, CancelEndsTheSearchAtOnce) {
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    config.delayMs = 200;
    StartNetwork(config);
    MakeEngines(NodesPath());
    Search search(SearchQuery{QStringLiteral("ubuntu")}, m_host->engines({KadEngine::kId}),
                  m_host->network());
    QEventLoop loop;
    std::optional<SearchOutcome> outcome;
    QObject::connect(&search, &Search::finished, &loop, [&](const SearchOutcome& o) {
        outcome = o;
        loop.quit();
    });
    search.start();
    // At the first answer: the lookup has the keyword searches still ahead of it.
    QObject::connect(&search, &Search::progressChanged, &loop, [&search] {
        if (search.isRunning()) search.cancel();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, SearchOutcome::Status::Cancelled);
}

TEST_F(KadSearchTest, RoutingTableIsSavedAndReadAtTheNextStart) {
    devnet::KadNetworkConfig config;
    config.nodes = 100;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    MakeEngines(NodesPath());
    Run(QStringLiteral("ubuntu"));
    const std::size_t known = m_host->find<KadEngine>()->contacts().size();
    // More than the bootstrap file gave: the nodes the lookup met.
    EXPECT_GT(known, kad::ReadNodesDatFile(NodesPath()).contacts.size());
    m_host.reset();  // the program ends
    const kad::NodesDat saved = kad::ReadNodesDatFile(SavePath());
    EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
    EXPECT_EQ(saved.version, 2);
    EXPECT_EQ(saved.contacts.size(), known);
    // The next start, with no file named: the saved table, and the search works.
    MakeEngines(QString());
    EXPECT_TRUE(m_host->find<KadEngine>()->startError().isEmpty());
    EXPECT_EQ(m_host->find<KadEngine>()->contacts().size(), known);
    QList<SearchResult> rows;
    EXPECT_EQ(Run(QStringLiteral("ubuntu"), &rows).status, SearchOutcome::Status::Finished);
    EXPECT_EQ(rows.size(), static_cast<qsizetype>(m_net->Pool("ubuntu").size()));
}

TEST_F(KadSearchTest, MissingOrDamagedNodesFileFailsWithTheReason) {
    QFile damaged(m_dir.filePath(QStringLiteral("damaged.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("000000000100000005000000aabb"));
    damaged.close();
    for (const QString& path :
         {m_dir.filePath(QStringLiteral("missing.dat")), damaged.fileName()}) {
        MakeEngines(path);
        EXPECT_FALSE(m_host->find<KadEngine>()->startError().isEmpty());
        const SearchOutcome outcome = Run(QStringLiteral("ubuntu"));
        EXPECT_EQ(outcome.status, SearchOutcome::Status::Failed);
        ASSERT_EQ(outcome.failures.size(), 1);
        EXPECT_EQ(outcome.failures[0].first, QStringLiteral("Kad"));
        EXPECT_TRUE(outcome.failures[0].second.contains(path))
            << outcome.failures[0].second.toStdString();
        m_host.reset();
    }
    EXPECT_FALSE(QFile::exists(SavePath()));  // nothing learned, nothing written
}

TEST_F(KadSearchTest, SilentNetworkFails) {
    // Contacts where nothing listens.
    std::vector<kad::Contact> contacts;
    for (std::uint32_t i = 0; i < 5; ++i)
        contacts.push_back({KadId::OfKeyword(QString::number(i)), 0x7F00FD01u + i, 9, 9, 8});
    QString error;
    ASSERT_TRUE(kad::WriteNodesDatFile(NodesPath(), contacts, &error));
    MakeEngines(NodesPath());
    const SearchOutcome outcome = Run(QStringLiteral("ubuntu"));
    EXPECT_EQ(outcome.status, SearchOutcome::Status::Failed);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0].first, QStringLiteral("Kad"));
}

}  // namespace
