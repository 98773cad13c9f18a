/*
 * Tests TorrentPlay end to end against seeds on loopback. A fixture builds a four-file torrent
 * with a local seed, a temporary cache folder and a network thread. Its startPlay helper starts a
 * play and waits until started or failed arrives, then hands back the stream's URL and the chosen
 * file. The tests fetch from that URL with HttpProbe and compare the bytes with the seed's own
 * content, check what lands in the cache, and check that stop closes the port. A second fixture
 * shares one simulated swarm across its tests and finds torrents through bootstrap nodes alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

#include "HttpProbe.h"
#include "LoopbackSeed.h"
#include "TorrentSwarm.h"
#include "engine/bittorrent/TorrentPlay.h"
#include "engine/net/NetworkThread.h"

namespace {

using devnet::LoopbackSeed;

// A multi-file torrent seeded on loopback whose largest video is not its largest file, and a
// play of it on a session of the test's own, its cache in a folder of the test's own.
class TorrentStreamTest : public ::testing::Test {
protected:
    // 3150049 bytes, which is not a multiple of the 64 KiB piece size given to the seed below. It
    // is larger than sample.mkv (700000) and smaller than disc.iso (4 MiB + 1), so the largest
    // video is not the largest file.
    static constexpr std::uint64_t kFilm = (3u << 20) + 4321;  // file 1, 64 KiB pieces

    void SetUp() override {
        ASSERT_TRUE(m_cache.isValid());
        // A seed that could not start reports why through error(), so a broken loopback setup
        // shows as that message rather than as a later timeout.
        ASSERT_TRUE(m_seed.ok()) << m_seed.error();
    }

    TorrentStreamRequest request(int fileIndex = -1) const {
        TorrentStreamRequest request;
        request.link = QString::fromStdString(m_seed.magnet());
        request.fileIndex = fileIndex;
        request.timeoutMs = kWaitMs;
        request.cache.folder = m_cache.path();
        request.session.listen = {QStringLiteral("127.0.0.1:0")};
        return request;
    }

    // Starts a play and waits for its address.
    std::optional<std::pair<QUrl, TorrentStreamFile>> startPlay(TorrentPlay& play,
                                                                int fileIndex = -1) {
        // The spies exist before start, so a signal emitted during start itself is still recorded.
        QSignalSpy started(&play, &TorrentPlay::started);
        QSignalSpy failed(&play, &TorrentPlay::failed);
        play.start(request(fileIndex));
        LoopWait wait;
        // Each signal also pokes the wait, which then re-checks the condition passed to until.
        QObject::connect(&play, &TorrentPlay::started, [&wait] { wait.poke(); });
        QObject::connect(&play, &TorrentPlay::failed, [&wait] { wait.poke(); });
        wait.until([&] { return !started.isEmpty() || !failed.isEmpty(); });
        // A failure becomes a gtest failure carrying the play's message, which is the signal's
        // first argument. startPlay then returns nullopt, so callers ASSERT on the optional.
        if (!failed.isEmpty()) ADD_FAILURE() << failed.first().first().toString().toStdString();
        if (started.isEmpty()) return std::nullopt;
        // started carries the stream's URL first and the TorrentStreamFile second.
        return std::pair{started.first().at(0).toUrl(),
                         started.first().at(1).value<TorrentStreamFile>()};
    }

    QTemporaryDir m_cache;
    // The list order sets the indexes: notes.txt is 0, film.mp4 is 1, sample.mkv is 2 and disc.iso
    // is 3. The last argument is the piece size.
    LoopbackSeed m_seed{"Film pack",
                        {{"notes.txt", 40000},
                         {"film.mp4", kFilm},
                         {"extras/sample.mkv", 700000},
                         {"disc.iso", (4u << 20) + 1}},
                        64 * 1024};
    NetworkThread m_network;
};

TEST_F(TorrentStreamTest, TheLargestVideoStreamsWithTheSeedsBytesFromAnywhere) {
    TorrentPlay play(m_network);
    const auto started = startPlay(play);
    ASSERT_TRUE(started);
    const auto& [url, file] = *started;
    // disc.iso is the largest file but not a video, so the default choice is film.mp4 at index 1.
    // Its path is prefixed with the torrent's name.
    EXPECT_EQ(file.index, 1);
    EXPECT_EQ(file.size, static_cast<qint64>(kFilm));
    EXPECT_EQ(file.path, QStringLiteral("Film pack/film.mp4"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/film.mp4")));

    struct Case {
        const char* what;
        std::uint64_t begin;
        std::uint64_t end;
    };
    // A seek first, to near the end, before the start has come; then the start, a range in
    // the middle and the last byte.
    const Case cases[] = {
        {"seek to the last 10 %", kFilm - kFilm / 10, kFilm},
        {"from the start", 0, kFilm},
        {"a range in the middle", kFilm / 2 - 1000, kFilm / 2 + 70000},
        {"the last byte", kFilm - 1, kFilm},
    };
    // One probe on the stream's port serves all four range requests in turn.
    HttpProbe probe(static_cast<quint16>(url.port()));
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    for (const Case& c : cases) {
        // HTTP byte ranges are inclusive, hence end - 1. For the first case, kFilm / 10 truncates
        // to 315004, so begin is 3150049 - 315004 = 2835045 and the header reads
        // bytes=2835045-3150048.
        probe.get(path, "Range: bytes=" + QByteArray::number(c.begin) + '-' +
                            QByteArray::number(c.end - 1) + "\r\n");
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 206) << c.what;
        EXPECT_EQ(reply->headers.value("content-type"), "video/mp4");
        // LoopbackSeed::bytes(1, begin, end) is file 1's content over [begin, end), so the body
        // must match byte for byte. The middle case asks for 71000 bytes, more than one 64 KiB
        // piece.
        EXPECT_TRUE(reply->body.toStdString() == LoopbackSeed::bytes(1, c.begin, c.end)) << c.what;
    }
    // Only the chosen file is downloaded into the cache, under the torrent's info hash.
    const QString entry = m_cache.filePath(QString::fromStdString(m_seed.infoHash()));
    // Only the chosen file is in the cache. disc.iso, never asked for, must be absent.
    EXPECT_TRUE(QFileInfo(entry + QStringLiteral("/Film pack/film.mp4")).isFile());
    EXPECT_FALSE(QFileInfo::exists(entry + QStringLiteral("/Film pack/disc.iso")));

    // Stop closes the stream's connections and its port.
    play.stop();
    // Existing connections must close first. Then a fresh socket to the same port must be refused,
    // which shows the listener itself is gone.
    EXPECT_TRUE(probe.waitClosed());
    QTcpSocket late;
    QSignalSpy refused(&late, &QTcpSocket::errorOccurred);
    late.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(url.port()));
    // A refused connect raises errorOccurred. wait returns false if nothing comes within kWaitMs.
    ASSERT_TRUE(refused.wait(kWaitMs));
    EXPECT_EQ(refused.first().first().value<QAbstractSocket::SocketError>(),
              QAbstractSocket::ConnectionRefusedError);
}

// A piece waits unwanted while deadlines are set (so that the torrent cannot complete under
// them); with no reader to need it, it still comes once it is all the file lacks.
TEST_F(TorrentStreamTest, AFileNobodyReadsStillComesWholeIntoTheCache) {
    TorrentPlay play(m_network);
    qint64 ready = 0;
    LoopWait wait;
    QObject::connect(&play, &TorrentPlay::stateChanged, [&](const TorrentStreamState& state) {
        // Each state change carries readyBytes. Reaching kFilm means every byte of the film is on
        // disk, though nothing read it.
        ready = state.readyBytes;
        wait.poke();
    });
    const auto started = startPlay(play);
    ASSERT_TRUE(started);
    // On a timeout, the last readyBytes seen is printed with the failure.
    ASSERT_TRUE(wait.until([&] { return ready == static_cast<qint64>(kFilm); })) << ready;
    QFile film(started->second.localPath);
    ASSERT_TRUE(film.open(QIODevice::ReadOnly));
    // localPath is the film's file in the cache; its whole content must equal the seed's file 1.
    EXPECT_TRUE(film.readAll().toStdString() == LoopbackSeed::bytes(1, 0, kFilm));
}

TEST_F(TorrentStreamTest, AFileAskedForIsPlayedAndOneNotInTheTorrentIsSaid) {
    {
        TorrentPlay play(m_network);
        const auto started = startPlay(play, 2);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->second.path, QStringLiteral("Film pack/extras/sample.mkv"));
        HttpProbe probe(static_cast<quint16>(started->first.port()));
        // No Range header is sent, so the whole 700000-byte file is expected in one body.
        probe.get(started->first.path(QUrl::FullyEncoded).toLatin1());
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply);
        // The .mkv file is served as video/x-matroska, as the .mp4 was served as video/mp4.
        EXPECT_EQ(reply->headers.value("content-type"), "video/x-matroska");
        EXPECT_TRUE(reply->body.toStdString() == LoopbackSeed::bytes(2, 0, 700000));
    }
    // The torrent left the session with the first play: it can be played again.
    TorrentPlay play(m_network);
    QSignalSpy failed(&play, &TorrentPlay::failed);
    // The torrent has files 0 to 3, so index 7 must fail with NoSuchFile and a message naming the
    // index.
    play.start(request(7));
    ASSERT_TRUE(failed.wait(kWaitMs));
    // failed carries the message first and the failure kind second.
    EXPECT_EQ(failed.first().at(1).value<TorrentStreamFailure>(), TorrentStreamFailure::NoSuchFile);
    EXPECT_TRUE(failed.first().at(0).toString().contains(QStringLiteral("no file 7")));
}

TEST(TorrentStream, NoMetadataInTimeEndsThePlay) {
    QTemporaryDir cache;
    NetworkThread network;
    TorrentPlay play(network);
    QSignalSpy failed(&play, &TorrentPlay::failed);
    TorrentStreamRequest request;
    // A peer that is not there.
    request.link = QStringLiteral(
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&x.pe=127.0.0.1:9");
    // The 300 ms timeout is short against kWaitMs, so failed should come from the play's own
    // timeout, reported as TimedOut.
    request.timeoutMs = 300;
    request.cache.folder = cache.path();
    request.session.listen = {QStringLiteral("127.0.0.1:0")};
    play.start(request);
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(failed.first().at(1).value<TorrentStreamFailure>(), TorrentStreamFailure::TimedOut);
}

// Plays from the simulated network's swarm: its DHT the only way to the seeders.
class SwarmStream : public ::testing::Test {
protected:
    // One swarm serves every SwarmStream test and lives in a static. A start error is stored here
    // so that each test's SetUp reports it as a failure.
    static void SetUpTestSuite() {
        s_swarm = new devnet::TorrentSwarm();
        std::string error;
        if (!s_swarm->start(&error)) s_error = error;
    }
    static void TearDownTestSuite() {
        // Runs after the suite's last test. The pointer is cleared so nothing outlives the swarm.
        delete s_swarm;
        s_swarm = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_error.empty()) << s_error;
        ASSERT_TRUE(m_cache.isValid());
    }

    // Plays torrent i of the swarm, found through the DHT alone.
    std::optional<std::pair<QUrl, TorrentStreamFile>> startPlay(TorrentPlay& play, int torrent) {
        TorrentStreamRequest request;
        request.link = QString::fromStdString(s_swarm->magnet(torrent, false, false));
        request.timeoutMs = 30000;
        request.cache.folder = m_cache.path();
        // The swarm gives its bootstrap nodes as one comma-separated string; the session takes
        // them as a list.
        request.session.bootstrap = QString::fromStdString(s_swarm->bootstrap()).split(u',');
        request.session.listen = {QStringLiteral("127.0.0.1:0")};
        QSignalSpy started(&play, &TorrentPlay::started);
        QSignalSpy failed(&play, &TorrentPlay::failed);
        play.start(request);
        LoopWait wait;
        QObject::connect(&play, &TorrentPlay::started, [&wait] { wait.poke(); });
        QObject::connect(&play, &TorrentPlay::failed, [&wait] { wait.poke(); });
        // This wait bound of 40 s is above the request's 30 s timeout. A play that never finds the
        // torrent therefore ends with failed and its message, before the wait gives up.
        wait.until([&] { return !started.isEmpty() || !failed.isEmpty(); }, 40000);
        if (!failed.isEmpty()) ADD_FAILURE() << failed.first().first().toString().toStdString();
        if (started.isEmpty()) return std::nullopt;
        return std::pair{started.first().at(0).toUrl(),
                         started.first().at(1).value<TorrentStreamFile>()};
    }

    static inline devnet::TorrentSwarm* s_swarm = nullptr;
    static inline std::string s_error;
    QTemporaryDir m_cache;
    NetworkThread m_network;
};

TEST_F(SwarmStream, TheVideoStreamsTheSeedersBytes) {
    TorrentPlay play(m_network);
    const auto started = startPlay(play, 0);
    ASSERT_TRUE(started);
    constexpr std::uint64_t size = devnet::TorrentSwarm::kVideoSize;
    HttpProbe probe(static_cast<quint16>(started->first.port()));
    probe.get(started->first.path(QUrl::FullyEncoded).toLatin1());
    const std::optional<Reply> reply = probe.reply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(static_cast<std::uint64_t>(reply->body.size()), size);
    bool same = true;
    // The loop stops at the first mismatching byte because same is part of its condition.
    // videoByte(i) is the seeders' byte at offset i.
    for (std::uint64_t i = 0; i < size && same; ++i)
        same = static_cast<std::uint8_t>(reply->body[static_cast<qsizetype>(i)]) ==
               devnet::TorrentSwarm::videoByte(i);
    EXPECT_TRUE(same);
}

TEST_F(SwarmStream, AHostilePathStaysInsideTheCacheAndReachesThePlayerEscaped) {
    TorrentPlay play(m_network);
    const auto started = startPlay(play, 2);
    ASSERT_TRUE(started);
    const auto& [url, file] = *started;
    // The video of the torrent, named with control characters.
    EXPECT_EQ(file.size, 300);
    // The torrent's folder in the cache is named by torrent 2's info hash.
    const QString entry = m_cache.filePath(QString::fromStdString(s_swarm->torrents()[2].infoHash));
    // cleanPath resolves any ".." in localPath before the prefix test, so a path that climbs out
    // of the folder cannot pass.
    EXPECT_TRUE(QDir::cleanPath(file.localPath).startsWith(entry + u'/'))
        << file.localPath.toStdString();
    // The file's display path must hold no control characters, that is, nothing below 0x20.
    for (const QChar c : file.path) EXPECT_GE(c.unicode(), 0x20) << file.path.toStdString();
    // Every character of the encoded URL must be printable ASCII other than space (0x21 to 0x7e).
    // Anything else must reach the player percent-encoded.
    for (const QChar c : url.toString(QUrl::FullyEncoded)) {
        EXPECT_GT(c.unicode(), 0x20);
        EXPECT_LT(c.unicode(), 0x7f);
    }
    HttpProbe probe(static_cast<quint16>(url.port()));
    probe.get(url.path(QUrl::FullyEncoded).toLatin1());
    const std::optional<Reply> reply = probe.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.size(), 300);
    EXPECT_TRUE(QFileInfo(file.localPath).isFile());
    // Nothing of the torrent was written outside its folder in the cache.
    QDirIterator written(m_cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (written.hasNext()) {
        const QString path = written.next();
        EXPECT_TRUE(path.startsWith(entry + u'/')) << path.toStdString();
    }
}

}  // namespace
