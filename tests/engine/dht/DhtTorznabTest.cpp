// The index's Torznab answers, read back by Quimb's own Torznab reader.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/dht/DhtEngine.h"
#include "engine/dht/DhtTorznab.h"
#include "engine/torznab/TorznabAnswer.h"

namespace {

DhtTorrent Torrent(char hash, const QString& name, const QString& file, qint64 size, int peers) {
    DhtTorrent torrent;
    torrent.infoHash = QByteArray(20, hash);
    torrent.name = name;
    torrent.files = {{0, file, size}};
    torrent.fileCount = 1;
    torrent.totalSize = size;
    torrent.peers = peers;
    torrent.lastSeen = QDateTime::fromSecsSinceEpoch(1800000000 + hash, Qt::UTC);
    return torrent;
}

class DhtTorznabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_index.open(m_dir.filePath(QStringLiteral("dht.sqlite"))));
        ASSERT_TRUE(m_index.store(
            {Torrent(1, QStringLiteral("阿凡达.2009.1080p"), QStringLiteral("阿凡达.mkv"), 1000, 7),
             Torrent(2, QStringLiteral("Album <&> \"Live\""), QStringLiteral("01.flac"), 2000, 3),
             Torrent(3, QStringLiteral("Tool\x01Kit"), QStringLiteral("setup.exe"), 3000, 0)}));
    }
    QUrlQuery Request(const QString& query) { return QUrlQuery(query); }

    QTemporaryDir m_dir;
    DhtIndex m_index;
};

// What the reader makes of a row, without the engine it names.
SearchResult AsRead(SearchResult row) {
    row.engine.clear();
    row.seeders.reset();
    row.linkIsDownload = false;
    return row;
}

TEST_F(DhtTorznabTest, SearchAnswersReadAsTheEnginesRows) {
    DhtTorznabService service(m_index, {});
    const struct {
        const char* request;
        QList<char> hashes;
    } cases[] = {
        {"t=search&q=%E9%98%BF%E5%87%A1%E8%BE%BE", {1}},
        {"t=search&q=", {3, 2, 1}},
        {"t=search&q=&limit=1&offset=1", {2}},
        {"t=search&q=&cat=2040", {1}},  // a sub-category of films: video
        {"t=search&q=&cat=3000,4000", {3, 2}},
        {"t=search&q=&cat=6000", {}},  // nothing the index tells
        {"t=tvsearch&q=1080p&season=1", {1}},
    };
    for (const auto& test : cases) {
        const DhtTorznabReply reply = service.answer(QUrlQuery(QString::fromUtf8(test.request)));
        EXPECT_EQ(reply.status, 200) << test.request;
        const TorznabAnswer answer = ReadTorznabAnswer(reply.body, 1000);
        EXPECT_TRUE(answer.unreadable.isEmpty()) << answer.unreadable.toStdString();
        QList<SearchResult> expected;
        for (char hash : test.hashes) {
            DhtIndexQuery query;
            for (const DhtIndexRow& row : m_index.search(query))
                if (row.infoHash[0] == hash) expected << AsRead(DhtResultRow(row));
        }
        QList<SearchResult> read;
        for (const SearchResult& row : answer.rows) read << AsRead(row);
        ASSERT_EQ(read.size(), expected.size()) << test.request;
        for (qsizetype i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].name, expected[i].name) << test.request;
            EXPECT_EQ(read[i].size, expected[i].size);
            EXPECT_EQ(read[i].sources, expected[i].sources);
            EXPECT_EQ(read[i].peers, expected[i].peers);
            EXPECT_EQ(read[i].infoHash, expected[i].infoHash);
            EXPECT_EQ(read[i].link, expected[i].link);
        }
    }
}

TEST_F(DhtTorznabTest, CapsAndErrorsAreTorznabs) {
    DhtTorznabService open(m_index, {});
    const TorznabCaps caps = ReadTorznabCaps(open.answer(Request(QStringLiteral("t=caps"))).body);
    ASSERT_TRUE(caps.unreadable.isEmpty()) << caps.unreadable.toStdString();
    QStringList ids;
    for (const TorznabCategory& category : caps.categories) ids << category.id;
    EXPECT_EQ(ids, QStringList({"2000", "3000", "4000", "5000", "7000", "8000"}));

    DhtTorznabService keyed(m_index, QStringLiteral("s3cret"));
    const struct {
        DhtTorznabService* service;
        const char* request;
        int code;  // 0: an answer
    } cases[] = {
        {&keyed, "t=caps", 100},
        {&keyed, "t=search&q=x&apikey=wrong", 100},
        {&keyed, "t=search&q=x&apikey=s3cre", 100},
        {&keyed, "t=search&q=x&apikey=s3cret", 0},
        {&open, "q=x", 200},
        {&open, "t=details&id=1", 202},
        {&open, "t=search&q=x&limit=-1", 201},
        {&open, "t=search&q=x&cat=films", 201},
    };
    for (const auto& test : cases) {
        const DhtTorznabReply reply =
            test.service->answer(QUrlQuery(QString::fromUtf8(test.request)));
        const TorznabAnswer answer = ReadTorznabAnswer(reply.body, 10);
        EXPECT_EQ(answer.errorCode.value_or(0), test.code) << test.request;
        EXPECT_FALSE(reply.body.contains("s3cret")) << test.request;
    }
}

}  // namespace
