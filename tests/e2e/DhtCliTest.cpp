// quimb-cli on a DHT index: search --engine dht, dht stats, and dht serve read by the Torznab
// engine of another quimb-cli, which must get the same rows.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "engine/dht/DhtIndex.h"

namespace {

// Result of one finished quimb-cli run. Status stays -1 when the child did not exit normally, so a
// crash never matches an expected exit code.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Builds the child's settings from an empty environment rather than the system one, so only the
// index path and the Torznab endpoint given here are set by this helper. An empty torznab leaves
// that engine with no endpoint.
QProcessEnvironment Environment(const QString& index, const QString& torznab = {}) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUIMB_DHT_INDEX"), index);
    environment.insert(QStringLiteral("QUIMB_TORZNAB"), torznab);
    return environment;
}

// Runs quimb-cli to the end under a 60 s wait and collects its exit status and both output streams
// as UTF-8.
CliRun RunCli(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    // Hosts that are never asked: the DHT and Torznab engines need no start-up host.
    ServiceHosts hosts;
    hosts.service = QStringLiteral("service.invalid");
    hosts.stats = QStringLiteral("stats.invalid");
    hosts.magnet = QStringLiteral("magnet.invalid");
    StartCli(process, hosts, arguments, environment);
    EXPECT_TRUE(process.waitForFinished(60000));
    // A crashed or killed child gives -1 in place of its exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The JSON rows, without what tells the engines apart.
QList<QJsonObject> Rows(const QString& out) {
    QList<QJsonObject> rows;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // A line that is not a JSON object parses to an empty object, so stray output shows up as
        // a row mismatch instead of being skipped.
        QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
        row.remove(QStringLiteral("engine"));
        row.remove(QStringLiteral("seeders"));
        rows << row;
    }
    return rows;
}

// Makes a one-file torrent whose 20-byte info hash is the byte hash repeated, so hash 1 gives the
// hex 0101…01 seen in the expected magnet link. lastSeen differs by hash seconds between torrents.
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

// dht serve as a child process, on a free port of 127.0.0.1.
class Served {
public:
    // Starts dht serve with only the index in its environment and takes its first stdout line as
    // the URL. Port 0 lets the system choose the port, which the printed URL then names.
    Served(const QString& index, const QStringList& options) {
        m_process.setProcessEnvironment(Environment(index));
        m_process.start(QStringLiteral(QUIMB_CLI_PATH),
                        QStringList{QStringLiteral("dht"), QStringLiteral("serve"),
                                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                            options);
        // Waits in 10 s steps until a whole line is buffered. If a wait times out with no data,
        // the loop ends and m_url gets whatever readLine returns, possibly empty, which the test's
        // startsWith check catches.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_url = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Terminates the server and waits up to 10 s, so it ends with the test that made it.
    ~Served() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    const QString& url() const { return m_url; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_url;
};

class DhtCli : public ::testing::Test {
protected:
    // Fills a fresh SQLite index in a temporary directory before each test: three named torrents
    // plus 150 Episode rows. That is 153 torrents of one file each, the counts dht stats must
    // print.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("dht.sqlite"));
        DhtIndex index;
        ASSERT_TRUE(index.open(m_path));
        QList<DhtTorrent> torrents{
            Torrent(1, QStringLiteral("阿凡达.2009.1080p.BluRay"), QStringLiteral("阿凡达.mkv"),
                    8000000000, 40),
            Torrent(2, QStringLiteral("凡人修仙传.第01集"), QStringLiteral("01.mp4"), 300000000, 5),
            Torrent(3, QStringLiteral("Avatar.2009.1080p"), QStringLiteral("Avatar.mkv"),
                    9000000000, 12)};
        // Enough rows of one word for the Torznab engine to read several pages.
        for (int i = 0; i < 150; ++i) {
            DhtTorrent torrent = Torrent(0, QStringLiteral("Episode.%1.WEB").arg(i),
                                         QStringLiteral("e%1.mkv").arg(i), 1000 + i, i % 7);
            // Byte 0 is 9 and byte 1 is i, so each of the 150 hashes differs from the others and
            // from the all-1, all-2 and all-3 hashes. Peers cycle 0..6 through i % 7.
            torrent.infoHash[0] = 9;
            torrent.infoHash[1] = static_cast<char>(i);
            torrents << torrent;
        }
        ASSERT_TRUE(index.store(torrents));
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// The keyword is part of the first torrent's name and file only, so exactly one row comes back.
// size_text 7.45G is 8000000000 / 1024^3 ≈ 7.4506 to two places, and sources and peers both carry
// the stored 40.
TEST_F(DhtCli, SearchGivesTheIndexRowsAsMagnetLinks) {
    const CliRun run =
        RunCli({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("dht"),
                QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("凡达")},
               Environment(m_path));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject expected{
        {QStringLiteral("name"), QStringLiteral("阿凡达.2009.1080p.BluRay")},
        {QStringLiteral("size"), qint64{8000000000}},
        {QStringLiteral("size_text"), QStringLiteral("7.45G")},
        {QStringLiteral("sources"), 40},
        {QStringLiteral("complete_sources"), QJsonValue::Null},
        {QStringLiteral("link"),
         QStringLiteral("magnet:?xt=urn:btih:0101010101010101010101010101010101010101&dn=%E9%98%"
                        "BF%E5%87%A1%E8%BE%BE.2009.1080p.BluRay")},
        {QStringLiteral("peers"), 40},
    };
    EXPECT_EQ(Rows(run.out), QList<QJsonObject>{expected});
}

TEST_F(DhtCli, TorznabEngineOnServeGetsTheSameRows) {
    // Serves the same index with an API key. The Torznab engine's endpoint setting is the URL and
    // the key joined by '|'.
    Served served(m_path, {QStringLiteral("--key"), QStringLiteral("k3y")});
    ASSERT_TRUE(served.url().startsWith(QStringLiteral("http://127.0.0.1:")))
        << served.url().toStdString();
    const QString torznab = served.url() + QStringLiteral("|k3y");
    // The keywords cover a plain word, a single character, NOT, OR and "episode", whose 150
    // matches span several Torznab pages. Each must give the same non-empty rows from both
    // engines.
    for (const char* keyword : {"阿凡达", "凡", "1080p NOT 阿凡达", "episode", "2009 OR 修仙"}) {
        const QString word = QString::fromUtf8(keyword);
        const CliRun dht =
            RunCli({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("dht"),
                    QStringLiteral("--format"), QStringLiteral("json"), word},
                   Environment(m_path));
        // With the index set to /nonexistent, this run can get rows only through the served index.
        const CliRun viaTorznab =
            RunCli({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("torznab"),
                    QStringLiteral("--format"), QStringLiteral("json"), word},
                   Environment(QStringLiteral("/nonexistent"), torznab));
        ASSERT_EQ(dht.status, 0) << keyword << dht.err.toStdString();
        ASSERT_EQ(viaTorznab.status, 0) << keyword << viaTorznab.err.toStdString();
        EXPECT_FALSE(Rows(dht.out).isEmpty()) << keyword;
        EXPECT_EQ(Rows(viaTorznab.out), Rows(dht.out)) << keyword;
    }
    // Both engines at once: one row per torrent, the peers of both added up.
    const CliRun both =
        RunCli({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("dht,torznab"),
                QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("阿凡达")},
               Environment(m_path, torznab));
    ASSERT_EQ(both.status, 0) << both.err.toStdString();
    const QList<QJsonObject> rows = Rows(both.out);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("sources")).toInt(), 80);
    // A wrong key is the indexer's error 100, and the key is named nowhere.
    const CliRun wrong = RunCli({QStringLiteral("search"), QStringLiteral("--engine"),
                                 QStringLiteral("torznab"), QStringLiteral("凡")},
                                Environment(m_path, served.url() + QStringLiteral("|other")));
    // Status 3 marks a search that reached nothing. The configured key "k3y" must not show on
    // stderr.
    EXPECT_EQ(wrong.status, 3);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("wrong API key"))) << wrong.err.toStdString();
    EXPECT_FALSE(wrong.err.contains(QStringLiteral("k3y")));
}

// Each case runs dht with one argument list and looks for the text on stdout when the status is 0,
// else on stderr. A missing index is status 3 for serve, but stats on it reports 0 torrents with
// status 0. The 153 for stats comes from SetUp.
TEST_F(DhtCli, TheCommandsSayWhatIsWrong) {
    const struct {
        QStringList arguments;
        int status;
        const char* says;  // on stdout for 0, else stderr
    } cases[] = {
        {{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")},
         2,
         "is reachable beyond this machine: give an API key"},
        {{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("nowhere")},
         2,
         "--listen needs an IP address and a port"},
        {{QStringLiteral("serve"), QStringLiteral("--index"), QStringLiteral("/nonexistent/x")},
         3,
         "no DHT index at /nonexistent/x"},
        {{QStringLiteral("crawl-nothing")}, 2, "unknown command 'dht crawl-nothing'"},
        {{}, 2, "dht needs a command (crawl, stats, serve)"},
        {{QStringLiteral("crawl"), QStringLiteral("--duration=soon")},
         2,
         "--duration needs a number of seconds"},
        {{QStringLiteral("crawl"), QStringLiteral("x")}, 2, "unexpected argument 'x'"},
        {{QStringLiteral("stats")}, 0, "torrents\t153\nfiles\t153\ndeleted\t0\n"},
        {{QStringLiteral("stats"), QStringLiteral("--index"), QStringLiteral("/nonexistent/x")},
         0,
         "torrents\t0\n"},
    };
    for (const auto& test : cases) {
        const CliRun run =
            RunCli(QStringList{QStringLiteral("dht")} + test.arguments, Environment(m_path));
        EXPECT_EQ(run.status, test.status) << test.arguments.join(u' ').toStdString();
        const QString& said = test.status == 0 ? run.out : run.err;
        EXPECT_TRUE(said.contains(QString::fromUtf8(test.says)))
            << test.arguments.join(u' ').toStdString() << ": " << said.toStdString();
    }
}

}  // namespace
