#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "KadNetwork.h"
#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/kad/KadEngine.h"
#include "engine/kad/NodesDat.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Searches through a Kad engine on the simulated network, as a front door makes them.
class KadSearchTest : public ::testing::Test {
protected:
    void StartNetwork(devnet::KadNetworkConfig config) {
        m_net = std::make_unique<devnet::KadNetwork>(std::move(config));
        ASSERT_TRUE(m_net->start());
        ASSERT_TRUE(m_net->writeNodesDat(NodesPath().toStdString(), 20));
    }
    QString NodesPath() const { return m_dir.filePath(QStringLiteral("bootstrap.dat")); }
    QString SavePath() const { return m_dir.filePath(QStringLiteral("saved/nodes.dat")); }

    void MakeEngines(const QString& nodesFile, qint64 runLimitMs = 20000) {
        const KadEngineConfig config{nodesFile, SavePath(), runLimitMs};
        const QList<EngineRegistration> registrations = {
            {KadEngine::kId, {}, {}, [config](const EngineConfig&) {
                 return std::make_unique<KadEngine>(config);
             }}};
        m_host = std::make_unique<EngineHost>(registrations, HttpSettings{});
    }

    KadEngine& Engine() const { return *static_cast<KadEngine*>(m_host->engine(KadEngine::kId)); }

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
        EXPECT_EQ(links, LinksOf(m_net->pool(keyword.toLower().toStdString())))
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
    for (const devnet::KadFile& file : m_net->pool("ubuntu"))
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
    for (const devnet::KadFile& file : m_net->pool("ubuntu"))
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

// Five searches of one keyword within a minute: past three keyword searches and ten REQs a
// minute the nodes nearest it are asked no more, and every search still says what it found or
// why it found nothing.
TEST_F(KadSearchTest, SearchesRepeatedWithinAMinuteNeverEndSilent) {
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    MakeEngines(NodesPath());
    const qsizetype pool = static_cast<qsizetype>(m_net->pool("ubuntu").size());
    enum class Expect { Pool, TooRecently };
    // Other limits make other queries of the same keyword; sizes that every file of the pool
    // is under keep the whole pool in each answer.
    const struct {
        int maxSizeShift;  // 0: no limit, else a largest size of 2^shift bytes
        Expect expect;
    } cases[] = {
        {0, Expect::Pool},          // asked
        {60, Expect::Pool},         // asked
        {61, Expect::Pool},         // asked: the third keyword search of the minute
        {62, Expect::TooRecently},  // nothing received for it yet: says when to ask again
        {0, Expect::Pool},          // what the first search received
    };
    int i = 0;
    for (const auto& c : cases) {
        SearchConstraints constraints;
        if (c.maxSizeShift > 0) constraints.maxSize = quint64(1) << c.maxSizeShift;
        QList<SearchResult> rows;
        const SearchOutcome outcome = Run(QStringLiteral("ubuntu"), &rows, constraints);
        if (c.expect == Expect::Pool) {
            EXPECT_EQ(outcome.status, SearchOutcome::Status::Finished) << i;
            EXPECT_EQ(rows.size(), pool) << i;
        } else {
            // The nodes on the way answered: nothing found, and the reason named.
            EXPECT_EQ(outcome.status, SearchOutcome::Status::NoResults) << i;
            ASSERT_EQ(outcome.failures.size(), 1) << i;
            EXPECT_EQ(outcome.failures[0].first, QStringLiteral("Kad"));
            EXPECT_TRUE(outcome.failures[0].second.contains(
                QRegularExpression(QStringLiteral("^asked these nodes too recently, try again "
                                                  "in [1-6]?[0-9] s$"))))
                << outcome.failures[0].second.toStdString();
        }
        ++i;
    }
    EXPECT_EQ(m_net->violations(), 0);
}

// Index nodes that answer a keyword search again and again, as fast as they can send: the
// search still ends at its limit with the answer's rows, and a cancel ends it at once.
TEST_F(KadSearchTest, AFloodingNodeIsHeldToTheClockAndToCancel) {
    const struct {
        const char* name;
        qint64 runLimitMs;
        bool cancel;
    } cases[] = {
        {"to its limit", 1500, false},
        {"cancelled", 60000, true},
    };
    for (const auto& c : cases) {
        devnet::KadNetworkConfig config;
        config.nodes = 60;
        config.keywords = {"ubuntu"};
        config.floodSearch = true;
        StartNetwork(config);
        MakeEngines(NodesPath(), c.runLimitMs);
        Search search(SearchQuery{QStringLiteral("ubuntu")}, m_host->engines({KadEngine::kId}),
                      m_host->network());
        QEventLoop loop;
        std::optional<SearchOutcome> outcome;
        Clock::time_point endedAt;
        QObject::connect(&search, &Search::finished, &loop, [&](const SearchOutcome& o) {
            endedAt = Clock::now();
            outcome = o;
            loop.quit();
        });
        const auto start = Clock::now();
        search.start();
        // Once the flood is under way: many times the answer has come.
        std::optional<Clock::time_point> cancelledAt;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!c.cancel || cancelledAt || m_net->floodSent() < 20000) return;
            cancelledAt = Clock::now();
            search.cancel();
        });
        watch.start(10);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        m_net->stop();
        ASSERT_TRUE(outcome.has_value()) << c.name;
        EXPECT_GT(m_net->floodSent(), 20000) << c.name;
        EXPECT_EQ(search.results().size(), static_cast<qsizetype>(m_net->pool("ubuntu").size()))
            << c.name;
        if (c.cancel) {
            ASSERT_TRUE(cancelledAt.has_value()) << c.name;
            EXPECT_EQ(outcome->status, SearchOutcome::Status::Cancelled) << c.name;
            const auto took = std::chrono::duration_cast<milliseconds>(endedAt - *cancelledAt);
            std::printf("[ info ] Kad under a flood: cancel took %lld ms\n",
                        static_cast<long long>(took.count()));
            // Held by the flood, it would end at its 60 s limit; how soon it ends is a figure
            // for the benchmark, not a bound for a loaded or instrumented machine.
            EXPECT_LT(took, milliseconds(c.runLimitMs / 6)) << c.name;
        } else {
            EXPECT_EQ(outcome->status, SearchOutcome::Status::Finished) << c.name;
            const auto took = endedAt - start;
            EXPECT_GE(took, milliseconds(c.runLimitMs)) << c.name;
            // Generous for a loaded machine; without the limit the flood would hold it for ever.
            EXPECT_LT(took, milliseconds(c.runLimitMs + 5000)) << c.name;
        }
        m_host.reset();
        m_net.reset();
    }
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

// Contacts where nothing listens, as a test network's file or a stale list gives them.
std::vector<kad::Contact> SilentContacts(int count) {
    std::vector<kad::Contact> contacts;
    for (int i = 0; i < count; ++i)
        contacts.push_back({KadId::ofKeyword(QString::number(i)),
                            0x7F00FD01u + static_cast<std::uint32_t>(i), 9, 9, 8});
    return contacts;
}

bool Holds(const std::vector<kad::Contact>& contacts, const kad::Contact& contact) {
    return std::find(contacts.begin(), contacts.end(), contact) != contacts.end();
}

TEST_F(KadSearchTest, ContactsThatAnsweredAreSavedAndReadAtTheNextStart) {
    devnet::KadNetworkConfig config;
    config.nodes = 100;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    // The network's contacts and some that never answer: only those that answered are kept.
    std::vector<kad::Contact> given = kad::ReadNodesDatFile(NodesPath()).contacts;
    const std::vector<kad::Contact> silent = SilentContacts(5);
    given.insert(given.end(), silent.begin(), silent.end());
    QString error;
    ASSERT_TRUE(kad::WriteNodesDatFile(NodesPath(), given, &error));
    MakeEngines(NodesPath());
    Run(QStringLiteral("ubuntu"));
    // The lookup met more nodes than it asked; those it did not ask stay unsaved.
    const std::vector<kad::Contact> answering = Engine().contacts().answering();
    EXPECT_LT(answering.size(), Engine().contacts().size());
    EXPECT_TRUE(m_host->saveState().isEmpty());
    m_host.reset();  // the program ends
    const kad::NodesDat saved = kad::ReadNodesDatFile(SavePath());
    EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
    EXPECT_EQ(saved.version, 2);
    EXPECT_EQ(saved.contacts, answering);
    for (const kad::Contact& contact : silent) EXPECT_FALSE(Holds(saved.contacts, contact));
    // The next start, with no file named: the saved table, and the search works.
    MakeEngines(QString());
    EXPECT_TRUE(Engine().startError().isEmpty());
    EXPECT_EQ(Engine().contacts().size(), answering.size());
    QList<SearchResult> rows;
    EXPECT_EQ(Run(QStringLiteral("ubuntu"), &rows).status, SearchOutcome::Status::Finished);
    EXPECT_EQ(rows.size(), static_cast<qsizetype>(m_net->pool("ubuntu").size()));
}

// A file named for one run (a test network) is used as it is: the saved table is not mixed in,
// and stays as it was.
TEST_F(KadSearchTest, ANamedFileIsUsedNotMergedIntoTheSavedTable) {
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    QString error;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SavePath()).absolutePath()));
    ASSERT_TRUE(kad::WriteNodesDatFile(SavePath(), SilentContacts(3), &error));
    QFile savedFile(SavePath());
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray before = savedFile.readAll();
    savedFile.close();
    MakeEngines(NodesPath());
    for (const kad::Contact& contact : SilentContacts(3))
        EXPECT_FALSE(Holds(Engine().contacts().all(), contact));
    QList<SearchResult> rows;
    EXPECT_EQ(Run(QStringLiteral("ubuntu"), &rows).status, SearchOutcome::Status::Finished);
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_TRUE(m_host->saveState().isEmpty());
    m_host.reset();
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(savedFile.readAll(), before);
}

// A save that cannot be made is said, with the place and the reason; so is a file that could
// be read only in part, with how much was read.
TEST_F(KadSearchTest, FailuresToReadOrKeepTheContactsAreSaid) {
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    StartNetwork(config);
    QFile blocker(m_dir.filePath(QStringLiteral("saved")));  // the data folder is a file
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MakeEngines(NodesPath());
    Run(QStringLiteral("ubuntu"));
    QStringList notices = m_host->saveState();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices[0].startsWith(u"Kad: the contacts that answered were not saved: "))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(SavePath())) << notices[0].toStdString();
    EXPECT_TRUE(m_host->saveState().isEmpty());  // said once
    m_host.reset();
    QFile::remove(blocker.fileName());

    // A file that announces 1,000 contacts and holds 10: the 10 are used, and the cut named.
    const std::vector<kad::Contact> network = kad::ReadNodesDatFile(NodesPath()).contacts;
    ASSERT_GT(network.size(), 10u);
    std::vector<std::uint8_t> cut = kad::WriteNodesDat(network);
    const std::size_t contactBytes = (cut.size() - 12) / network.size();
    cut.resize(12 + 10 * contactBytes);
    cut[8] = 0xE8, cut[9] = 0x03;  // 1,000
    const QString cutPath = m_dir.filePath(QStringLiteral("cut.dat"));
    QFile cutFile(cutPath);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(reinterpret_cast<const char*>(cut.data()), static_cast<qint64>(cut.size()));
    cutFile.close();
    MakeEngines(cutPath);
    EXPECT_TRUE(Engine().startError().isEmpty());
    EXPECT_EQ(Engine().contacts().size(), 10u);
    QList<SearchResult> rows;
    EXPECT_EQ(Run(QStringLiteral("ubuntu"), &rows).status, SearchOutcome::Status::Finished);
    notices = m_host->saveState();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_EQ(notices[0], QStringLiteral("Kad: %1: nodes.dat is cut short after 10 of 1000 "
                                         "contacts; the 10 contacts read are used")
                              .arg(cutPath));
}

TEST_F(KadSearchTest, MissingOrDamagedNodesFileFailsWithTheReason) {
    QFile damaged(m_dir.filePath(QStringLiteral("damaged.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("000000000100000005000000aabb"));
    damaged.close();
    for (const QString& path :
         {m_dir.filePath(QStringLiteral("missing.dat")), damaged.fileName()}) {
        MakeEngines(path);
        EXPECT_FALSE(
            static_cast<KadEngine*>(m_host->engine(KadEngine::kId))->startError().isEmpty());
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
    QString error;
    ASSERT_TRUE(kad::WriteNodesDatFile(NodesPath(), SilentContacts(5), &error));
    MakeEngines(NodesPath());
    const SearchOutcome outcome = Run(QStringLiteral("ubuntu"));
    EXPECT_EQ(outcome.status, SearchOutcome::Status::Failed);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0].first, QStringLiteral("Kad"));
}

}  // namespace
