// The DHT index on a small fixture: exact rows, words of every length in names and paths, the
// expression's operators, limits, the disk cap, deleted hashes and hostile metadata.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "engine/dht/DhtIndex.h"

namespace {

// Twenty copies of one byte. Tests tell torrents apart by that first byte.
QByteArray Hash(char byte) {
    return QByteArray(20, byte);
}

QDateTime At(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// totalSize is the sum of the file sizes and fileCount their number; firstSeen is set one hour
// (3600 s) before lastSeen.
DhtTorrent Torrent(char hash, const QString& name, QList<TorrentFile> files, int peers,
                   qint64 lastSeen = 1800000000) {
    DhtTorrent torrent;
    torrent.infoHash = Hash(hash);
    torrent.name = name;
    for (const TorrentFile& file : files) torrent.totalSize += file.size;
    torrent.fileCount = static_cast<int>(files.size());
    torrent.files = std::move(files);
    torrent.peers = peers;
    torrent.firstSeen = At(lastSeen - 3600);
    torrent.lastSeen = At(lastSeen);
    return torrent;
}

constexpr qint64 kGiB = 1LL << 30;

// lastSeen falls in steps of 100 from 1800000500 to 1800000100, so an empty expression lists
// torrents 1 to 5 in order. Peers are 40, 100, 5, 900 and 0.
QList<DhtTorrent> Fixture() {
    return {
        Torrent('\x01', QStringLiteral("阿凡达.2009.1080p.BluRay.x264"),
                {{0, QStringLiteral("阿凡达.2009.1080p.BluRay.x264.mkv"), 8 * kGiB},
                 {1, QStringLiteral("Sample/sample.mkv"), 50 << 20}},
                40, 1800000500),
        Torrent('\x02', QStringLiteral("Avatar.The.Way.of.Water.2022.2160p"),
                {{0, QStringLiteral("Avatar.The.Way.of.Water.2022.2160p.mkv"), 20 * kGiB}}, 100,
                1800000400),
        Torrent('\x03', QStringLiteral("凡人修仙传.第01集.mp4"),
                {{0, QStringLiteral("凡人修仙传.第01集.mp4"), 300 << 20}}, 5, 1800000300),
        Torrent('\x04', QStringLiteral("ubuntu-24.04-desktop-amd64.iso"),
                {{0, QStringLiteral("ubuntu-24.04-desktop-amd64.iso"), 6 * kGiB}}, 900, 1800000200),
        Torrent('\x05', QStringLiteral("Linux Tips"),
                {{0, QStringLiteral("Linux Tips/linux-tips.pdf"), 2 << 20}}, 0, 1800000100),
    };
}

class DhtIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_index.open(path(), &error)) << error.toStdString();
    }
    // Quimb does not exist in the fresh temporary folder, so SetUp's ASSERT requires open to
    // create it.
    QString path() const { return m_dir.filePath(QStringLiteral("Quimb/dht.sqlite")); }
    // The first bytes of each row's hash, in the index's order.
    void CheckNewestFirst(const QString& expression);
    // Returns each row's first hash byte in the order the index gives. The test fails if search
    // reports not ok.
    QList<char> Found(const DhtIndexQuery& query) {
        bool ok = false;
        QList<char> hashes;
        for (const DhtIndexRow& row : m_index.search(query, &ok)) hashes << row.infoHash[0];
        EXPECT_TRUE(ok) << m_index.lastError().toStdString();
        return hashes;
    }

    QTemporaryDir m_dir;
    DhtIndex m_index;
};

TEST_F(DhtIndexTest, RowsAreTheTorrentsAsStored) {
    ASSERT_TRUE(m_index.store(Fixture()));
    DhtIndexQuery query;
    query.expression = QStringLiteral("阿凡达");
    // The expected row: 8 GiB + 50 MiB in total, 2 files, 40 peers, the Video kind, and firstSeen
    // one hour before lastSeen.
    const DhtIndexRow expected{Hash('\x01'),
                               QStringLiteral("阿凡达.2009.1080p.BluRay.x264"),
                               8 * kGiB + (50 << 20),
                               2,
                               40,
                               DhtKind::Video,
                               At(1800000500 - 3600),
                               At(1800000500)};
    EXPECT_EQ(m_index.search(query), QList<DhtIndexRow>{expected});
    // search gives only the summary row; torrent() gives the stored file list too.
    const std::optional<DhtTorrent> stored = m_index.torrent(Hash('\x01'));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->files.size(), 2);
    EXPECT_EQ(stored->files[1].path, QStringLiteral("Sample/sample.mkv"));
    EXPECT_EQ(stored->files[1].size, 50 << 20);
    const DhtIndexStats stats = m_index.stats();
    EXPECT_EQ(stats.torrents, 5);
    // Six files: two from the first torrent and one from each of the other four.
    EXPECT_EQ(stats.files, 6);
    EXPECT_EQ(stats.deleted, 0);
    EXPECT_GT(stats.bytesOnDisk, 0);
}

TEST_F(DhtIndexTest, QueriesFindTheirTorrents) {
    ASSERT_TRUE(m_index.store(Fixture()));
    const struct {
        const char* expression;
        QList<char> hashes;  // in rank order
    } cases[] = {
        {"阿凡达", {1}},  // three characters: the trigram index
        {"凡达", {1}},    // two: a scan, inside the name
        {"凡", {1, 3}},   // one, the larger swarm first
        {"修仙", {3}},
        {"AVATAR", {2}},  // any case
        {"sample", {1}},  // a file's path
        {"tips.pdf", {5}},
        {"avatar 2022", {2}},  // words side by side: all of them
        {"mkv NOT sample", {2}},
        {"凡 NOT 修仙", {1}},  // short words in every operator
        {"ubuntu OR 修仙", {4, 3}},
        {"\"Way of\"", {2}},  // a phrase's words, one of them short
        {"集", {3}},          // one character at the end of a name
        {"凡人 OR 凡达", {1, 3}},
        {"修仙 凡", {3}},
        {"凡 NOT 凡人", {1}},
        {"第0", {3}},           // two characters of two scripts: a scan
        {"2009 凡达", {1}},     // a long and a short word
        {"mkv NOT 凡达", {2}},  // a short word left out of the text index's matches
        {"(avatar OR 阿凡达) NOT 2160p", {1}},
        {"nothing-like-this", {}},
        {"凡凡", {}},
        {"", {1, 2, 3, 4, 5}},  // every torrent, the most recently seen first
    };
    // When two torrents match, the one with more peers ranks first. "凡" gives 1 (40 peers) before
    // 3 (5), and "ubuntu OR 修仙" gives 4 (900) before 3. "凡凡" finds nothing because no name holds
    // that pair.
    for (const auto& test : cases) {
        DhtIndexQuery query;
        query.expression = QString::fromUtf8(test.expression);
        EXPECT_EQ(Found(query), test.hashes) << test.expression;
    }
}

TEST_F(DhtIndexTest, PeersRankRowsThatMatchAlike) {
    ASSERT_TRUE(m_index.store({Torrent('\x11', QStringLiteral("Film A 1080p"), {}, 1),
                               Torrent('\x12', QStringLiteral("Film B 1080p"), {}, 500),
                               Torrent('\x13', QStringLiteral("Film C 1080p"), {}, 20)}));
    DhtIndexQuery query;
    query.expression = QStringLiteral("1080p");
    // Peers of 500, 20 and 1 set the order. Offset 1 with limit 1 then yields only the second row.
    EXPECT_EQ(Found(query), (QList<char>{0x12, 0x13, 0x11}));
    query.limit = 1;
    query.offset = 1;
    EXPECT_EQ(Found(query), QList<char>{0x13});
}

TEST_F(DhtIndexTest, LimitsNarrowTheQuery) {
    ASSERT_TRUE(m_index.store(Fixture()));
    const struct {
        const char* expression;
        std::optional<qint64> minSize, maxSize;
        std::optional<int> minPeers;
        QSet<DhtKind> kinds;
        QList<char> hashes;
    } cases[] = {
        {"", 7 * kGiB, {}, {}, {}, {1, 2}},
        {"", {}, kGiB, {}, {}, {3, 5}},
        {"凡", {}, {}, 10, {}, {1}},
        {"", {}, {}, {}, {DhtKind::Program}, {4}},
        {"", {}, {}, {}, {DhtKind::Document}, {5}},
        {"", {}, {}, {}, {DhtKind::Video}, {1, 2, 3}},
    };
    // minSize 7 GiB keeps 1 (8 GiB + 50 MiB) and 2 (20 GiB) and drops ubuntu at 6 GiB. maxSize 1
    // GiB keeps 3 (300 MiB) and 5 (2 MiB). minPeers 10 drops 3, with its 5 peers, from "凡". The
    // kinds follow the files: .iso gives Program, .pdf gives Document, and .mkv and .mp4 give
    // Video.
    for (const auto& test : cases) {
        DhtIndexQuery query;
        query.expression = QString::fromUtf8(test.expression);
        query.minSize = test.minSize;
        query.maxSize = test.maxSize;
        query.minPeers = test.minPeers;
        query.kinds = test.kinds;
        QList<char> found = Found(query);
        EXPECT_EQ(found, test.hashes) << test.expression;
    }
}

TEST_F(DhtIndexTest, DeletedHashIsKnownAndNotStoredAgain) {
    ASSERT_TRUE(m_index.store(Fixture()));
    // A stored hash is known; one never seen is not.
    EXPECT_TRUE(m_index.known(Hash('\x01')));
    EXPECT_FALSE(m_index.known(Hash('\x09')));
    // After remove, the hash stays known.
    ASSERT_TRUE(m_index.remove(Hash('\x01')));
    EXPECT_TRUE(m_index.known(Hash('\x01')));
    // Storing the removed torrent again is passed over. It has no row and no search match, the
    // deleted count is 1, and 4 torrents remain.
    ASSERT_TRUE(m_index.store({Fixture().first()}));
    EXPECT_FALSE(m_index.torrent(Hash('\x01')));
    DhtIndexQuery query;
    query.expression = QStringLiteral("阿凡达");
    EXPECT_EQ(Found(query), QList<char>{});
    EXPECT_EQ(m_index.stats().deleted, 1);
    EXPECT_EQ(m_index.stats().torrents, 4);
    // Another connection on the file (the crawler's) sees it too.
    DhtIndex other;
    ASSERT_TRUE(other.open(path()));
    EXPECT_TRUE(other.known(Hash('\x01')));
}

TEST_F(DhtIndexTest, DiskCapDropsTheLeastRecentlySeen) {
    // The test stores 4000 torrents under a 512 KiB cap, and fewer than that must remain at the
    // end.
    constexpr qint64 kCap = 512 * 1024;
    m_index.setDiskCap(kCap);
    constexpr int kBatches = 40, kPerBatch = 100;
    const auto hashOf = [](int batch, int i) {
        QByteArray hash(20, '\0');
        hash[0] = static_cast<char>(batch);
        hash[1] = static_cast<char>(i);
        hash[2] = 1;
        return hash;
    };
    for (int batch = 0; batch < kBatches; ++batch) {
        QList<DhtTorrent> torrents;
        for (int i = 0; i < kPerBatch; ++i) {
            // Each batch's lastSeen is 1800000000 + batch, so later batches are seen more
            // recently. Names and file paths are distinct per batch and i.
            DhtTorrent torrent = Torrent(
                0,
                QStringLiteral("Some.Show.S%1E%2.1080p.WEB-DL.x264-GROUP.%3")
                    .arg(batch)
                    .arg(i)
                    .arg(batch * 1000 + i),
                {{0, QStringLiteral("Some.Show/episode-%1-%2.mkv").arg(batch).arg(i), 1 << 30}}, i,
                1800000000 + batch);
            torrent.infoHash = hashOf(batch, i);
            torrents << torrent;
        }
        ASSERT_TRUE(m_index.store(torrents)) << m_index.lastError().toStdString();
        // The cap must hold after every store, not only at the end.
        EXPECT_LE(m_index.stats().bytesUsed, kCap) << "after batch " << batch;
    }
    const DhtIndexStats stats = m_index.stats();
    // Some torrents were dropped. All of the newest batch stay, and all of batch 0 are gone.
    EXPECT_LT(stats.torrents, kBatches * kPerBatch);
    for (int i = 0; i < kPerBatch; ++i) {
        EXPECT_TRUE(m_index.torrent(hashOf(kBatches - 1, i))) << i;  // the newest stay
        EXPECT_FALSE(m_index.torrent(hashOf(0, i))) << i;            // the oldest went
    }
    // Dropped for room, not deleted: a crawler may store them again.
    EXPECT_EQ(stats.deleted, 0);
    // A torrent dropped for room is not known, so a crawler may store it again.
    EXPECT_FALSE(m_index.known(hashOf(0, 0)));
}

TEST_F(DhtIndexTest, HostileMetadataIsBounded) {
    // 10'000'000 / 3 = 3333333 copies of U+963F, three bytes each in UTF-8, make a name of 9999999
    // bytes.
    DhtTorrent hostile = Torrent('\x21', QString(10'000'000 / 3, QChar(0x963F)), {}, 1);
    hostile.totalSize = -5;
    // 100000 files. Each path starts with "../../" and holds a newline followed by "..". The first
    // ten end with 5000 x's and the rest with 10.
    for (int i = 0; i < 100'000; ++i)
        hostile.files.append({i,
                              QStringLiteral("../../etc/%1/\n..//passwd-").arg(i) +
                                  QString(i < 10 ? 5000 : 10, u'x'),
                              1});
    hostile.fileCount = 100'000;
    DhtTorrent badHash = Torrent('\x22', QStringLiteral("short hash"), {}, 1);
    // The hash is cut to 19 bytes.
    badHash.infoHash.chop(1);
    ASSERT_TRUE(m_index.store({hostile, badHash}));

    const std::optional<DhtTorrent> stored = m_index.torrent(Hash('\x21'));
    ASSERT_TRUE(stored);
    EXPECT_LE(stored->name.toUtf8().size(), dht_bounds::kMaxNameBytes);
    // The name is truncated from the end, so it still starts with the repeated character.
    EXPECT_TRUE(stored->name.startsWith(QString(100, QChar(0x963F))));
    EXPECT_LE(stored->files.size(), dht_bounds::kMaxFiles);
    EXPECT_GT(stored->files.size(), 0);
    qsizetype pathBytes = 0;
    for (const TorrentFile& file : stored->files) {
        // Each path counts one extra byte for a separator, hence the bound of kMaxPathsBytes + 1
        // below.
        pathBytes += file.path.toUtf8().size() + 1;
        EXPECT_LE(file.path.toUtf8().size(), dht_bounds::kMaxPathBytes);
        EXPECT_FALSE(file.path.split(u'/').contains(QStringLiteral("..")))
            << file.path.left(40).toStdString();
        EXPECT_FALSE(file.path.contains(u'\n'));
    }
    EXPECT_LE(pathBytes, dht_bounds::kMaxPathsBytes + 1);
    // fileCount keeps the given 100000 even though the stored file list is cut.
    EXPECT_EQ(stored->fileCount, 100'000);
    // The negative totalSize of -5 is stored as 0.
    EXPECT_EQ(stored->totalSize, 0);
    // The leading "../../" is gone and the newline became a space. " .." is then a plain name, not
    // a parent step.
    EXPECT_EQ(stored->files.first().path.left(10), QStringLiteral("etc/0/ ../"));
    EXPECT_EQ(m_index.stats().torrents, 1);  // the short hash is passed over
    // About 10 MB of input fits in at most 1 MiB of index.
    EXPECT_LE(m_index.stats().bytesUsed, 1 << 20);
}

TEST_F(DhtIndexTest, UpdatesKeepTheLargerSwarmAndTheLaterSighting) {
    ASSERT_TRUE(m_index.store(Fixture()));
    // Torrent 2 comes again with a new name and files, fewer peers (7 against 100) and a later
    // sighting.
    DhtTorrent again = Fixture().at(1);
    again.name = QStringLiteral("Avatar.2.Renamed");
    again.files = {{0, QStringLiteral("Avatar.2.Renamed.mkv"), again.totalSize}};
    again.peers = 7;
    again.lastSeen = At(1900000000);
    ASSERT_TRUE(m_index.store({again}));
    const std::optional<DhtTorrent> stored = m_index.torrent(Hash('\x02'));
    ASSERT_TRUE(stored);
    // The larger peer count, 100, stays; the later lastSeen, 1900000000, is taken.
    EXPECT_EQ(stored->peers, 100);
    EXPECT_EQ(stored->lastSeen, At(1900000000));
    DhtIndexQuery query;
    query.expression = QStringLiteral("Renamed");
    EXPECT_EQ(Found(query), QList<char>{2});
    query.expression = QStringLiteral("Water");  // the old name left the text index
    EXPECT_EQ(Found(query), QList<char>{});
    // The update replaces the row rather than adding one.
    EXPECT_EQ(m_index.stats().torrents, 5);
}

// Short words come from a table of their own; an index made before that table opens, is read by
// scans until a writer opens it, and then fills the table: the rows are the same every time.
TEST_F(DhtIndexTest, IndexWithoutShortWordTableOpensAndFindsTheSameRows) {
    ASSERT_TRUE(m_index.store(Fixture()));
    // Opening another file releases this path, so the raw sqlite connection below can change it.
    m_index.open(m_dir.filePath(QStringLiteral("other.sqlite")));  // the file is let go
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
    // Dropping the short-word table and setting user_version to 0 makes the file look like an
    // index made before that table existed.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE torrent_grams; PRAGMA user_version=0", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const struct {
        const char* expression;
        QList<char> hashes;
    } cases[] = {
        {"凡达", {1}}, {"凡", {1, 3}}, {"修仙 NOT 阿凡达", {3}}, {"凡人 OR ubuntu", {4, 3}}};
    // The same cases run on a reader opened before any writer, on the writer, and on a reader
    // opened after it.
    const auto expectCases = [&cases](DhtIndex& index, const char* when) {
        for (const auto& test : cases) {
            DhtIndexQuery query;
            query.expression = QString::fromUtf8(test.expression);
            bool ok = false;
            QList<char> hashes;
            for (const DhtIndexRow& row : index.search(query, &ok)) hashes << row.infoHash[0];
            EXPECT_TRUE(ok) << when << index.lastError().toStdString();
            EXPECT_EQ(hashes, test.hashes) << when << ": " << test.expression;
        }
    };
    DhtIndex reader;
    ASSERT_TRUE(reader.openForReading(path()));
    expectCases(reader, "before");
    DhtIndex writer;
    QString error;
    // Opening for writing fills the short-word table again.
    ASSERT_TRUE(writer.open(path(), &error)) << error.toStdString();
    expectCases(writer, "after");
    DhtIndex laterReader;
    ASSERT_TRUE(laterReader.openForReading(path()));
    expectCases(laterReader, "reading after");
    // Renamed and removed torrents leave the table.
    DhtTorrent renamed = Fixture().at(2);
    renamed.name = QStringLiteral("鬼灭之刃");
    renamed.files = {{0, QStringLiteral("鬼灭之刃.mp4"), renamed.totalSize}};
    // Torrent 3 is renamed to 鬼灭之刃 and torrent 1 is removed.
    ASSERT_TRUE(writer.store({renamed}));
    ASSERT_TRUE(writer.remove(Hash('\x01')));
    const struct {
        const char* expression;
        QList<char> hashes;
    } after[] = {{"修仙", {}}, {"鬼灭", {3}}, {"凡", {}}, {"灭", {3}}};
    // laterReader was opened before these changes and must see them. 修仙 and 凡 no longer match,
    // while 鬼灭 and the single 灭 find torrent 3.
    for (const auto& test : after) {
        DhtIndexQuery query;
        query.expression = QString::fromUtf8(test.expression);
        QList<char> hashes;
        for (const DhtIndexRow& row : laterReader.search(query)) hashes << row.infoHash[0];
        EXPECT_EQ(hashes, test.hashes) << test.expression;
    }
}

// A word in many torrents ranks the newest few; the conditions choose among all of them.
TEST_F(DhtIndexTest, ConditionsApplyBeforeTheRankedWindow) {
    QList<DhtTorrent> films;
    // Film i has i peers, and all eight share the default lastSeen. Only film 0 has 9 GiB and 凡人
    // in its name.
    for (int i = 0; i < 8; ++i)
        films << Torrent(static_cast<char>(0x30 + i),
                         QStringLiteral("Film %1 1080p%2").arg(i).arg(i == 0 ? " 凡人" : ""),
                         {{0, QStringLiteral("film%1.mkv").arg(i), (i == 0 ? 9 : 1) * kGiB}}, i);
    ASSERT_TRUE(m_index.store(films));
    const struct {
        const char* expression;
        std::optional<qint64> minSize;
        QList<char> hashes;
    } cases[] = {
        {"film", 5 * kGiB, {0x30}},  // the oldest: outside the newest three
        {"film 凡人", {}, {0x30}},
        {"1080p NOT 凡人", 2 * kGiB, {}},
        {"film", {}, {0x37, 0x36, 0x35}},  // the newest three, ranked
    };
    for (const auto& test : cases) {
        DhtIndexQuery query;
        query.expression = QString::fromUtf8(test.expression);
        query.minSize = test.minSize;
        // The ranked window holds three rows; "film" alone gives 0x37, 0x36 and 0x35, with peers
        // 7, 6 and 5. A size or word condition picks film 0 from all eight. "1080p NOT 凡人" with 2
        // GiB leaves nothing: NOT drops film 0, and the others are 1 GiB.
        query.rankedMatches = 3;
        EXPECT_EQ(Found(query), test.hashes) << test.expression;
    }
}

// Many matches: the newest come first unranked, the ranked rest follows without them, and the
// pages of an offset make the same list. Few matches: ranked as they would be without.
TEST_F(DhtIndexTest, NewestMatchesComeFirstAndPagesAgree) {
    QList<DhtTorrent> films;
    // Peers are (i * 37) % 11, giving 0, 4, 8, 1, 5 and 9. lastSeen rises with i, so 0x45 and 0x44
    // are the newest two.
    for (int i = 0; i < 6; ++i)
        films << Torrent(static_cast<char>(0x40 + i), QStringLiteral("Film %1 电影").arg(i), {},
                         (i * 37) % 11, 1800000000 + i);
    ASSERT_TRUE(m_index.store(films));
    // The text index's ranking, and the short-word table's (by peers).
    for (const char* expression : {"film", "电影"}) {
        SCOPED_TRACE(expression);
        CheckNewestFirst(QString::fromUtf8(expression));
    }
}

// Checks one expression that matches all six films against its own plain ranked order.
void DhtIndexTest::CheckNewestFirst(const QString& expression) {
    DhtIndexQuery ranked;
    ranked.expression = expression;
    const QList<char> rankedOrder = Found(ranked);
    ASSERT_EQ(rankedOrder.size(), 6);
    DhtIndexQuery query = ranked;
    // With two unranked first, the newest two (0x45 and 0x44) lead, followed by the ranked order
    // without them.
    query.unrankedFirst = 2;
    QList<char> expected = {0x45, 0x44};
    for (char hash : rankedOrder)
        if (!expected.contains(hash)) expected << hash;
    EXPECT_EQ(Found(query), expected);
    QList<char> paged;
    // Offsets 0 to 6 with limit 1 give six one-row pages and a final empty one. Joined, the pages
    // must equal the full list.
    for (int offset = 0; offset < 7; ++offset) {
        query.offset = offset;
        query.limit = 1;
        paged += Found(query);
    }
    EXPECT_EQ(paged, expected);
    query.offset = 0;
    query.limit = 3;  // the row bound holds with the first rows counted
    EXPECT_EQ(Found(query), expected.mid(0, 3));
    query.limit = 100;
    // unrankedFirst equals the six matches, so there is no newest group and the order is plain
    // ranked.
    query.unrankedFirst = 6;
    EXPECT_EQ(Found(query), rankedOrder);
    // Streamed, the first rows come as a batch of their own before the ranked ones.
    query.unrankedFirst = 2;
    QList<int> batches;
    // This overload takes a row limit of 100 and calls back per batch. The newest two come as one
    // batch and the four ranked rows as the next.
    ASSERT_TRUE(m_index.search(query, 100, [&batches](const QList<DhtIndexRow>& batch) {
        batches << static_cast<int>(batch.size());
    }));
    EXPECT_EQ(batches, (QList<int>{2, 4}));
}

}  // namespace
