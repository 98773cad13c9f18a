// Metadata of magnet and .torrent links from a real swarm on loopback: through the DHT alone,
// a tracker alone and the link's own peers alone; nothing written; the time limit and cancel.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include "DevNet.h"
#include "engine/bittorrent/MetadataFetcher.h"
#include "engine/bittorrent/TorrentSession.h"
#include "engine/net/NetworkThread.h"

namespace {

using devnet::SwarmTorrent;
using devnet::TorrentSwarm;

class MetadataFetch : public ::testing::Test {
protected:
    // One swarm serves the whole suite and is started once. Its start error is kept, so each test
    // fails in SetUp instead of running against a broken swarm.
    static void SetUpTestSuite() {
        s_swarm = new TorrentSwarm();
        std::string error;
        if (!s_swarm->start(&error)) s_error = error;
    }
    static void TearDownTestSuite() {
        delete s_swarm;
        s_swarm = nullptr;
    }
    // Every test stops here with the swarm's start error, if there was one.
    void SetUp() override { ASSERT_TRUE(s_error.empty()) << s_error; }

    // Settings for a session of this test alone on loopback: the swarm's DHT or none.
    static TorrentSessionSettings Settings(bool dht) {
        TorrentSessionSettings settings;
        if (dht) settings.bootstrap = QString::fromStdString(s_swarm->bootstrap()).split(u',');
        settings.listen = {QStringLiteral("127.0.0.1:0")};
        return settings;
    }

    // The torrents in network's session, asked on the network thread.
    static int TorrentsInSession(NetworkThread& network, const TorrentSessionSettings& settings) {
        // The count stays -1 if the call never ran.
        int count = -1;
        // The torrent session lives on the network thread, so it is asked there. The blocking
        // connection holds the test thread until count has been written.
        QMetaObject::invokeMethod(
            network.context(),
            [&] {
                count = static_cast<int>(
                    TorrentSession::on(network, settings)->native().get_torrents().size());
            },
            Qt::BlockingQueuedConnection);
        return count;
    }

    // These are static, so they are shared by every test of the suite and set in SetUpTestSuite.
    static inline TorrentSwarm* s_swarm = nullptr;
    static inline std::string s_error;
};

// This is a hash no peer in the swarm has, so a fetch of it never finds metadata.
const QString kUnknownMagnet =
    QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=nobody");

TEST_F(MetadataFetch, NamesEveryFileThroughEachWayOfFindingPeers) {
    enum class Way { Dht, Tracker, LinkPeers };
    const struct {
        Way way;
        int torrent;
    } cases[] = {
        {Way::Dht, 0},     {Way::Dht, 1},       {Way::Tracker, 0},
        {Way::Tracker, 1}, {Way::LinkPeers, 0}, {Way::LinkPeers, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "way " << static_cast<int>(c.way) << ", torrent " << c.torrent);
        const SwarmTorrent& expected = s_swarm->torrents()[static_cast<std::size_t>(c.torrent)];
        // The flags decide what the link names: a tracker for Tracker, the swarm's peers for
        // LinkPeers. Only Dht gets bootstrap nodes, through Settings.
        const QString link = QString::fromStdString(
            s_swarm->magnet(c.torrent, c.way == Way::Tracker, c.way == Way::LinkPeers));
        QTemporaryDir save;
        NetworkThread network;
        MetadataFetcher fetcher(network, Settings(c.way == Way::Dht));
        fetcher.setSavePath(save.path());
        fetcher.setTimeoutMs(30000);
        QSignalSpy fetched(&fetcher, &MetadataFetcher::fetched);
        QSignalSpy failed(&fetcher, &MetadataFetcher::failed);
        fetcher.fetch(link);
        // If the fetch does not succeed, the first failure's message is printed.
        ASSERT_TRUE(fetched.wait(30000))
            << (failed.isEmpty() ? std::string("no answer")
                                 : failed[0][0].toString().toStdString());
        // This is the first argument of the first emission.
        const auto metadata = fetched[0][0].value<TorrentMetadata>();
        EXPECT_EQ(metadata.name.toStdString(), expected.name);
        EXPECT_EQ(metadata.infoHashV1.toStdString(), expected.infoHash);
        EXPECT_EQ(static_cast<std::uint64_t>(metadata.totalSize), expected.size);
        EXPECT_EQ(metadata.pieceSize, expected.pieceSize);
        std::vector<std::pair<std::string, std::uint64_t>> files;
        for (const TorrentFile& file : metadata.files)
            files.emplace_back(file.path.toStdString(), static_cast<std::uint64_t>(file.size));
        EXPECT_EQ(files, expected.files);
        EXPECT_EQ(metadata.fileCount, static_cast<int>(expected.files.size()));
        EXPECT_TRUE(metadata.swarmSeen);
        EXPECT_GE(metadata.peers, 1);
        EXPECT_GE(metadata.seeds, 1);
        // Metadata only: no file or folder appears where content would go, and the torrent
        // has left the session.
        EXPECT_TRUE(QDir(save.path()).isEmpty());
        // The torrent leaves the session after fetched is sent, so the count is polled until it
        // reaches zero.
        QTRY_COMPARE(TorrentsInSession(network, Settings(false)), 0);
    }
}

TEST_F(MetadataFetch, HostilePathsComeOutAsRelativePathsWithoutParentSteps) {
    NetworkThread network;
    QTemporaryDir save;
    MetadataFetcher fetcher(network, Settings(false));
    fetcher.setSavePath(save.path());
    QSignalSpy fetched(&fetcher, &MetadataFetcher::fetched);
    // Torrent 2 is reached through the link's peers, with no DHT or tracker.
    fetcher.fetch(QString::fromStdString(s_swarm->magnet(2, false, true)));
    ASSERT_TRUE(fetched.wait(30000));
    const auto metadata = fetched[0][0].value<TorrentMetadata>();
    ASSERT_EQ(metadata.files.size(), 3);
    for (const TorrentFile& file : metadata.files) {
        SCOPED_TRACE(file.path.toStdString());
        EXPECT_FALSE(file.path.startsWith(u'/'));
        // No path may start at the root or contain a ".." step.
        EXPECT_FALSE(file.path.split(u'/').contains(QStringLiteral("..")));
    }
    EXPECT_TRUE(QDir(save.path()).isEmpty());
}

TEST_F(MetadataFetch, TorrentFileLinkIsReadWithoutTheSwarm) {
    devnet::HttpHost host;
    // The host serves torrent 1's real .torrent file and an HTML page under a .torrent name. The
    // third path is not set.
    host.setOverride("/multi.torrent", 200, s_swarm->torrents()[1].torrentFile);
    host.setOverride("/page.torrent", 200, "<html>not a torrent</html>");
    host.start();
    const struct {
        const char* path;
        bool fetched;
    } cases[] = {{"/multi.torrent", true}, {"/page.torrent", false}, {"/missing.torrent", false}};
    NetworkThread network;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MetadataFetcher fetcher(network, Settings(false));
        QSignalSpy fetched(&fetcher, &MetadataFetcher::fetched);
        QSignalSpy failed(&fetcher, &MetadataFetcher::failed);
        fetcher.fetch(QString::fromStdString(host.origin() + c.path));
        // The loop waits for either signal, up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!fetched.isEmpty() || !failed.isEmpty(), 10000);
        ASSERT_EQ(fetched.size(), c.fetched ? 1 : 0);
        if (c.fetched) {
            const auto metadata = fetched[0][0].value<TorrentMetadata>();
            EXPECT_EQ(metadata.name.toStdString(), s_swarm->torrents()[1].name);
            EXPECT_EQ(metadata.files.size(), 3);
            EXPECT_FALSE(metadata.swarmSeen);
        } else {
            // The failed signal's second argument tells whether the time limit ended the fetch.
            EXPECT_FALSE(failed[0][1].toBool());  // a failure, not the time limit
        }
    }
    // A .torrent file needs no session: nothing was made, nothing listens.
    TorrentSession* session = nullptr;
    // A TorrentSession is looked for among the direct children of the network context, on its own
    // thread.
    QMetaObject::invokeMethod(
        network.context(),
        [&] {
            session = network.context()->findChild<TorrentSession*>(QString(),
                                                                    Qt::FindDirectChildrenOnly);
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(session, nullptr);
}

TEST_F(MetadataFetch, TimeLimitEndsAFetchNoPeerAnswers) {
    NetworkThread network;
    MetadataFetcher fetcher(network, Settings(false));
    // The limit is 300 ms, so the unknown magnet ends well within the ten-second wait.
    fetcher.setTimeoutMs(300);
    QSignalSpy failed(&fetcher, &MetadataFetcher::failed);
    fetcher.fetch(kUnknownMagnet);
    ASSERT_TRUE(failed.wait(10000));
    // This time the flag is true, meaning the time limit ended the fetch.
    EXPECT_TRUE(failed[0][1].toBool());
    QTRY_COMPARE(TorrentsInSession(network, Settings(false)), 0);
}

TEST_F(MetadataFetch, CancelRemovesTheTorrentAndReportsNothing) {
    NetworkThread network;
    MetadataFetcher fetcher(network, Settings(false));
    QSignalSpy fetched(&fetcher, &MetadataFetcher::fetched);
    QSignalSpy failed(&fetcher, &MetadataFetcher::failed);
    fetcher.fetch(kUnknownMagnet);
    // The torrent must be in the session before cancel, so the cancel has something to remove.
    QTRY_COMPARE(TorrentsInSession(network, Settings(false)), 1);
    fetcher.cancel();
    QTRY_COMPARE(TorrentsInSession(network, Settings(false)), 0);
    // Cancel sends neither signal.
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
}

TEST(TorrentSessionSettings, EndpointListsAreReadOrRefusedWhole) {
    const struct {
        const char* text;
        QStringList entries;
    } cases[] = {
        {"127.0.0.1:6881", {QStringLiteral("127.0.0.1:6881")}},
        {" a.example:1 , [::1]:2 ", {QStringLiteral("a.example:1"), QStringLiteral("[::1]:2")}},
        {"127.0.0.1", {}},
        {"host:99999", {}},
        {"::1:6881", {}},
        {"[nonsense]:1", {}},
        {",", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString problem;
        // An entry without a port, a port above 65535, an unbracketed IPv6 address, a bracket that
        // holds no address, or a list of empty entries makes the whole result empty. A problem
        // text is set exactly when nothing is returned.
        EXPECT_EQ(ParseEndpointList(QString::fromUtf8(c.text), &problem), c.entries);
        EXPECT_EQ(problem.isEmpty(), !c.entries.isEmpty());
    }
}

TEST(TorrentSessionSettings, DhtRulesForThePublicInternetAreLiftedOnlyOnALocalNetwork) {
    const struct {
        const char* bootstrap;
        bool local;
    } cases[] = {
        {"127.0.0.1:6881", true},
        {"192.168.1.5:6881", true},
        {"10.1.2.3:1", true},
        {"11.0.0.7:6881", true},
        {"[::1]:6881", true},
        {"[fd00::1]:1", true},
        {"localhost:1", true},
        {"8.8.8.8:6881", false},
        {"router.bittorrent.com:6881", false},
        {"[2001:db8::1]:1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bootstrap);
        // Each case starts from the defaults, and only the bootstrap list is changed.
        TorrentSessionSettings settings = TorrentSessionSettings::defaults();
        settings.bootstrap = {QString::fromUtf8(c.bootstrap)};
        const lt::settings_pack pack = SessionSettingsPack(settings);
        // The three public-internet DHT rules are all on exactly when the bootstrap node is not
        // local.
        EXPECT_EQ(pack.get_bool(lt::settings_pack::dht_restrict_routing_ips), !c.local);
        EXPECT_EQ(pack.get_bool(lt::settings_pack::dht_restrict_search_ips), !c.local);
        EXPECT_EQ(pack.get_bool(lt::settings_pack::dht_ignore_dark_internet), !c.local);
        // Answers from many nodes of one address would otherwise get that address blocked.
        if (c.local) {
            EXPECT_GE(pack.get_int(lt::settings_pack::dht_block_ratelimit), 1000);
        }
        // Local service discovery stays off in every case.
        EXPECT_FALSE(pack.get_bool(lt::settings_pack::enable_lsd));
    }
}

}  // namespace
