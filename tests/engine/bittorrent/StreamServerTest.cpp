/*
 * Tests the HTTP server that streams one source's bytes to a local player, along with its Range
 * header parser and its content type lookup. GrowingFileSource serves a file on disk but lets
 * bytes out only where the test marks them ready, and it records where readers wait and which
 * readers have gone. PatternSource serves a large computed file that is ready everywhere.
 * HttpProbe writes raw HTTP/1.1 requests over a QTcpSocket and parses the answers, using LoopWait
 * to turn the event loop until an answer is complete. The server and the probes share one thread's
 * event loop, so every wait must turn that loop for the server to make progress.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <list>
#include <optional>

#include "engine/bittorrent/StreamContentType.h"
#include "engine/bittorrent/StreamRange.h"
#include "engine/bittorrent/StreamServer.h"
#include "engine/bittorrent/StreamSource.h"

namespace {

// Upper bound in milliseconds for every wait, so a hang fails the test instead of blocking it.
constexpr int kWaitMs = 10000;

// A file on disk whose bytes become ready as the test says, as a torrent's pieces do; it
// records where readers wait.
class GrowingFileSource : public StreamSource {
    Q_OBJECT
public:
    // The file is opened read-only; the open result is not checked.
    GrowingFileSource(const QString& path, QString name) : m_file(path), m_name(std::move(name)) {
        m_file.open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_file.size(); }
    QString fileName() const override { return m_name; }
    // Returns how many bytes from offset on are ready, at most limit. Example: with one run
    // 0→1000, offset 500 and limit 4096, upperBound(500) is the map's end, the step back lands on
    // 0→1000, and the result is min(4096, 500) = 500. Offset 1000 gives 0, since a run's end is
    // exclusive.
    qint64 readyLength(qint64 offset, qint64 limit) const override {
        // The ready runs are kept merged: the one that holds offset says how far it goes.
        auto run = m_ready.upperBound(offset);
        // No run begins at or before offset.
        if (run == m_ready.begin()) return 0;
        --run;
        return run.value() > offset ? std::min(limit, run.value() - offset) : 0;
    }
    QByteArray read(qint64 offset, qint64 length) override {
        m_file.seek(offset);
        // This counts the length asked for, not the bytes QFile actually returns.
        m_bytesRead += length;
        return m_file.read(length);
    }
    // The reader's id is ignored. Each position is kept for the tests and announced, which is how
    // tests make bytes ready on demand.
    void readerAt(quint64, qint64 offset) override {
        m_positions << offset;
        emit readerMoved(offset);
    }
    // Kept so a test can count the readers the server reported as gone.
    void readerGone(quint64 reader) override { m_gone << reader; }

    // Bytes [begin, end) are ready now.
    void markReady(qint64 begin, qint64 end) {
        // Folds every run that overlaps or touches [begin, end) into one, so the runs stay
        // disjoint and never adjacent, as readyLength needs. Example: runs 0→100 and 200→300,
        // marking 100→200: the first run touches, so begin becomes 0; the second touches the new
        // end of 200, so end becomes 300; a single run 0→300 is inserted.
        for (auto run = m_ready.begin(); run != m_ready.end();) {
            if (run.value() >= begin && run.key() <= end) {
                begin = std::min(begin, run.key());
                end = std::max(end, run.value());
                run = m_ready.erase(run);
            } else {
                ++run;
            }
        }
        m_ready.insert(begin, end);
        // Emitted after the map is updated, so anyone reacting to it sees the new runs.
        emit bytesReady();
    }
    const QList<qint64>& positions() const { return m_positions; }
    const QList<quint64>& gone() const { return m_gone; }
    qint64 bytesRead() const { return m_bytesRead; }

signals:
    void readerMoved(qint64 offset);

private:
    QFile m_file;
    QString m_name;
    QMap<qint64, qint64> m_ready;  // begin -> end of each run of ready bytes
    QList<qint64> m_positions;
    QList<quint64> m_gone;
    qint64 m_bytesRead = 0;
};

// A large file that is all ready, made of a pattern instead of a file on disk.
class PatternSource : public StreamSource {
public:
    // Every byte is computed on request, so a 128 MiB file needs no disk or memory.
    explicit PatternSource(qint64 size) : m_size(size) {}
    // A byte depends only on its offset, so a reader can check any byte it receives against where
    // it should sit in the file.
    static char byteAt(qint64 i) { return static_cast<char>((i * 2654435761u) >> 13); }

    qint64 size() const override { return m_size; }
    QString fileName() const override { return QStringLiteral("big.mkv"); }
    qint64 readyLength(qint64 offset, qint64 limit) const override {
        // Everything from offset to the end counts as ready.
        return std::min(limit, m_size - offset);
    }
    QByteArray read(qint64 offset, qint64 length) override {
        QByteArray bytes(length, Qt::Uninitialized);
        for (qint64 i = 0; i < length; ++i) bytes[i] = byteAt(offset + i);
        m_bytesRead += length;
        return bytes;
    }
    // Positions are ignored: this source never makes a reader wait.
    void readerAt(quint64, qint64) override {}
    qint64 bytesRead() const { return m_bytesRead; }

private:
    qint64 m_size;
    qint64 m_bytesRead = 0;
};

// A file of size bytes in a pattern that differs at every offset a test looks at.
QByteArray PatternBytes(qint64 size) {
    // (i * 31) & 0xff alone repeats every 256 bytes. The i / 251 term shifts it every 251 bytes,
    // so a body taken from an offset wrong by a multiple of 256 does not match.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return bytes;
}

struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// Runs the event loop until a condition holds, looking again each time it is poked (from a
// signal's slot): no fixed waits, and no sleeping between turns of the loop.
class LoopWait {
public:
    // False when kWaitMs (or ms) pass before done() holds.
    bool until(const std::function<bool()>& done, int ms = kWaitMs) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
        limit.start(ms);
        // Checks done(), then runs the loop until a poke (exit code 0) or the timer (exit code 1).
        // After a timeout, the answer is whatever done() says last. The timer is local and stops
        // when until returns.
        while (!done())
            if (m_loop.exec() != 0) return done();
        return true;
    }
    // Ends the running exec() with 0, so until looks at done() again.
    void poke() { m_loop.quit(); }

private:
    QEventLoop m_loop;
};

// A player's side of one connection: sends requests and reads answers, on the test's event
// loop (the server runs on the same loop).
class HttpProbe {
public:
    // connectToHost returns at once, and the socket holds writes made before it has connected.
    explicit HttpProbe(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // Every byte that arrives is appended, and a waiting reply() is woken to try parsing
        // again.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_received += m_socket.readAll();
            m_wait.poke();
        });
        // A close also wakes the waiter, so reply() and waitClosed() see closed() without waiting
        // for the timer.
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_wait.poke(); });
    }
    QTcpSocket& socket() { return m_socket; }

    void send(const QByteArray& request) { m_socket.write(request); }
    void get(const QByteArray& path, const QByteArray& extraHeaders = {}) {
        // Every request carries a Host header. extraHeaders must end each line with CRLF, and the
        // final bare CRLF ends the head.
        send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    }

    // The next answer; its body is read unless the request was HEAD.
    std::optional<Reply> reply(bool head = false) {
        // Empty if the connection closes or time runs out before a whole answer arrives.
        std::optional<Reply> answer;
        // take() removes a complete answer from the buffer and yields nothing until one is there,
        // so answer is set only once. closed() stops the wait when the server hangs up with no
        // answer.
        m_wait.until([&] { return (answer = take(head)).has_value() || closed(); });
        return answer;
    }
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    bool waitClosed() {
        return m_wait.until([this] { return closed(); });
    }

private:
    // Waits for the blank line that ends the head. The status is the second word of the status
    // line: "HTTP/1.1 206 Partial Content" gives 206. Lines are split at '\n', and trimmed() drops
    // the '\r'.
    std::optional<Reply> take(bool head) {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        Reply reply;
        const QList<QByteArray> lines = m_received.left(end).split('\n');
        reply.status = lines.first().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                 lines[i].mid(colon + 1).trimmed());
        }
        // A HEAD answer gives the length the body would have had, but no body follows it.
        const qint64 length = head ? 0 : reply.headers.value("content-length").toLongLong();
        // Example: head ending at 100 with 150 bytes received leaves 46 body bytes. Against a
        // length of 60, the answer is not complete yet.
        if (m_received.size() - end - 4 < length) return std::nullopt;
        reply.body = m_received.mid(end + 4, length);
        // The answer is removed from the buffer, so on a kept-alive connection the next reply()
        // parses the next answer.
        m_received.remove(0, end + 4 + length);
        return reply;
    }

    LoopWait m_wait;  // before the socket, whose end pokes it
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A served file of kSize bytes that is ready only where a test marks it.
class StreamServerTest : public ::testing::Test {
protected:
    // 3 MiB + 123 = 3145851 bytes: twelve whole 256 KiB pieces and a last piece of 123 bytes, so
    // the end of the file is not on a piece boundary.
    static constexpr qint64 kSize = 3 * 1024 * 1024 + 123;

    // The file on disk is complete, but the source starts with no ready bytes; each test marks
    // what it needs.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_bytes = PatternBytes(kSize);
        QFile file(m_dir.filePath(QStringLiteral("film.mp4")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(m_bytes), kSize);
        file.close();
        // The source opens its own handle, so the writing handle is closed first.
        m_source.emplace(file.fileName(), QStringLiteral("film.mp4"));
        // m_server is declared after m_source, so it is destroyed first and never outlives the
        // source it points to.
        m_server.emplace(&*m_source);
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
    }

    // The fully encoded path is used as the request target.
    QByteArray path() const { return m_server->url().path(QUrl::FullyEncoded).toLatin1(); }

    QTemporaryDir m_dir;
    QByteArray m_bytes;
    std::optional<GrowingFileSource> m_source;
    std::optional<StreamServer> m_server;
};

// Expected ends are exclusive: "bytes=0-0" is [0, 1). A suffix such as "-100" counts back from the
// size and is clamped to the whole file when it is too big. An end past the file, even one too
// large for 64 bits, is clamped to the size. A start at or past the size, "-0", and any range on
// an empty file are unsatisfiable. Syntax the parser cannot read falls back to the whole file.
TEST(StreamRange, ReadsTheFirstUsableRangeAndIgnoresWhatDoesNotParse) {
    using Kind = StreamRange::Kind;
    struct Case {
        const char* header;
        qint64 size;
        Kind kind;
        qint64 begin;
        qint64 end;
    };
    const Case cases[] = {
        {"", 1000, Kind::Whole, 0, 0},
        {"bytes=0-", 1000, Kind::Part, 0, 1000},
        {"bytes=0-0", 1000, Kind::Part, 0, 1},
        {"bytes=10-19", 1000, Kind::Part, 10, 20},
        {" Bytes = 10 - 19 ", 1000, Kind::Part, 10, 20},
        {"bytes=999-", 1000, Kind::Part, 999, 1000},
        {"bytes=-1", 1000, Kind::Part, 999, 1000},
        {"bytes=-100", 1000, Kind::Part, 900, 1000},
        {"bytes=-5000", 1000, Kind::Part, 0, 1000},
        {"bytes=500-99999999999999999999999999", 1000, Kind::Part, 500, 1000},
        {"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=1000-2000", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=99999999999999999999999-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        // Several ranges: the first that holds a byte of the file.
        {"bytes=0-9,20-29", 1000, Kind::Part, 0, 10},
        {"bytes=2000-,20-29", 1000, Kind::Part, 20, 30},
        {"bytes=2000-,3000-", 1000, Kind::Unsatisfiable, 0, 0},
        // Not a byte range that parses: the whole file.
        {"bytes=20-10", 1000, Kind::Whole, 0, 0},
        {"bytes=a-b", 1000, Kind::Whole, 0, 0},
        {"bytes=5", 1000, Kind::Whole, 0, 0},
        {"bytes=-", 1000, Kind::Whole, 0, 0},
        {"bytes=0-1,x", 1000, Kind::Whole, 0, 0},
        {"items=0-1", 1000, Kind::Whole, 0, 0},
        {"bytes=+1-2", 1000, Kind::Whole, 0, 0},
    };
    for (const Case& c : cases) {
        // begin and end are checked only for Part: other kinds carry no range.
        const StreamRange range = StreamRange::parse(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind) << c.header;
        if (c.kind == Kind::Part) {
            EXPECT_EQ(range.begin, c.begin) << c.header;
            EXPECT_EQ(range.end, c.end) << c.header;
        }
    }
    // One range plus kMaxRanges more is more than kMaxRanges in all, so the whole header is
    // ignored.
    QByteArray many = "bytes=0-1";
    for (int i = 0; i < StreamRange::kMaxRanges; ++i) many += ",0-1";
    EXPECT_EQ(StreamRange::parse(many, 1000).kind, Kind::Whole);
}

// Only the last extension counts, in any case: "Film.2026.1080p" and "archive.tar.gz" end in
// suffixes the table does not know.
TEST(StreamContentType, ByExtensionInAnyCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.mp4", "video/mp4"},
        {"A.MP4", "video/mp4"},
        {"b.mkv", "video/x-matroska"},
        {"c.webm", "video/webm"},
        {"d.avi", "video/x-msvideo"},
        {"e.ts", "video/mp2t"},
        {"f.mp3", "audio/mpeg"},
        {"g.flac", "audio/flac"},
        {"Film.2026.1080p", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(StreamContentType(QString::fromUtf8(name)), type) << name;
}

TEST_F(StreamServerTest, ServesTheFileFromTheStartAMiddleRangeAndTheLastByte) {
    // Everything is ready, so no request here waits on the source.
    m_source->markReady(0, kSize);
    const QUrl url = m_server->url();
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/film.mp4")));

    struct Case {
        QByteArray range;
        int status;
        qint64 begin;
        qint64 end;
    };
    // kSize / 2 is 1572925, so middle is 1572932. Its inclusive range of 99999 more bytes is
    // 100000 bytes, ending at middle + 100000 exclusive.
    const qint64 middle = kSize / 2 + 7;
    const Case cases[] = {
        {"", 200, 0, kSize},
        {"bytes=0-", 206, 0, kSize},
        {"bytes=" + QByteArray::number(middle) + "-" + QByteArray::number(middle + 99999), 206,
         middle, middle + 100000},
        {"bytes=" + QByteArray::number(kSize - 1) + "-", 206, kSize - 1, kSize},
        {"bytes=-1", 206, kSize - 1, kSize},
    };
    // One connection, kept alive, as players do.
    HttpProbe probe(m_server->port());
    // All five requests go over the one probe: each answer must be consumed exactly before the
    // next is parsed.
    for (const Case& c : cases) {
        probe.get(path(), c.range.isEmpty() ? QByteArray() : "Range: " + c.range + "\r\n");
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply) << c.range.constData();
        EXPECT_EQ(reply->status, c.status) << c.range.constData();
        EXPECT_EQ(reply->headers.value("content-type"), "video/mp4");
        EXPECT_EQ(reply->headers.value("accept-ranges"), "bytes");
        EXPECT_EQ(reply->headers.value("content-length").toLongLong(), c.end - c.begin);
        if (c.status == 206) {
            // Content-Range gives an inclusive end, hence c.end - 1.
            EXPECT_EQ(reply->headers.value("content-range"),
                      QStringLiteral("bytes %1-%2/%3").arg(c.begin).arg(c.end - 1).arg(kSize));
        }
        // Compared as a bool, so a failure does not print megabytes of body.
        EXPECT_TRUE(reply->body == m_bytes.mid(c.begin, c.end - c.begin)) << c.range.constData();
    }
    // Still open after five answers: the server keeps the connection alive.
    EXPECT_FALSE(probe.closed());
}

TEST_F(StreamServerTest, ABodyFollowsTheBytesAsTheyBecomeReady) {
    // One piece of 256 KiB becomes ready each time the reader waits for it.
    constexpr qint64 kPiece = 256 * 1024;
    // Nothing is ready at the start. Each position the server reports marks the whole 256 KiB
    // piece holding it: offset 300000 marks [262144, 524288). The mark is queued, so it runs after
    // the server's readerAt call has returned, not inside it.
    QObject::connect(
        &*m_source, &GrowingFileSource::readerMoved, &*m_source, [this](qint64 offset) {
            const qint64 piece = offset / kPiece * kPiece;
            QMetaObject::invokeMethod(
                &*m_source,
                [this, piece] { m_source->markReady(piece, std::min(piece + kPiece, kSize)); },
                Qt::QueuedConnection);
        });
    HttpProbe probe(m_server->port());
    probe.get(path());
    const std::optional<Reply> reply = probe.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body == m_bytes);
    // The source heard of each piece the reader came to.
    EXPECT_GE(m_source->positions().size(), kSize / kPiece);
}

TEST_F(StreamServerTest, AReaderWaitsForBytesNotReadyAndGetsThemWhenTheyArrive) {
    // seek is 3145851 - 200000 = 2945851, far past the 1000 ready bytes.
    m_source->markReady(0, 1000);  // only the start: the player seeks past it
    const qint64 seek = kSize - 200000;
    QSignalSpy moved(&*m_source, &GrowingFileSource::readerMoved);
    HttpProbe probe(m_server->port());
    probe.get(path(), "Range: bytes=" + QByteArray::number(seek) + "-\r\n");
    // The head goes out at once; the body waits, and the source learns where the reader is.
    ASSERT_TRUE(moved.wait(kWaitMs));
    // QSignalSpy::wait turns the event loop until the signal, and the first position the server
    // reports is the start of the requested range.
    EXPECT_EQ(moved.first().first().toLongLong(), seek);
    // The two marks touch, so they fold into one run reaching the end of the file.
    m_source->markReady(seek, seek + 100000);
    m_source->markReady(seek + 100000, kSize);
    const std::optional<Reply> reply = probe.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 206);
    EXPECT_TRUE(reply->body == m_bytes.mid(seek));
}

TEST_F(StreamServerTest, HeadTellsTheSizeAndTypeWithoutABody) {
    // Nothing is marked ready, which a HEAD does not need.
    HttpProbe probe(m_server->port());
    probe.send("HEAD " + path() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::optional<Reply> reply = probe.reply(true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->headers.value("content-length").toLongLong(), kSize);
    EXPECT_EQ(reply->headers.value("content-type"), "video/mp4");
    EXPECT_EQ(reply->headers.value("accept-ranges"), "bytes");
    // A HEAD needs no ready byte, and no body follows: the next answer on the connection is
    // the next request's.
    probe.send("HEAD " + path() + " HTTP/1.1\r\nRange: bytes=10-19\r\n\r\n");
    reply = probe.reply(true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 206);
    EXPECT_EQ(reply->headers.value("content-length"), "10");
    EXPECT_EQ(reply->headers.value("content-range"), QStringLiteral("bytes 10-19/%1").arg(kSize));
    // No reader position was reported: the server never waited on the source for a HEAD.
    EXPECT_TRUE(m_source->positions().isEmpty());
}

TEST_F(StreamServerTest, ARangePastTheEndIs416WithTheSize) {
    HttpProbe probe(m_server->port());
    // kSize is one past the last byte, so no byte of the range exists.
    probe.get(path(), "Range: bytes=" + QByteArray::number(kSize) + "-\r\n");
    const std::optional<Reply> reply = probe.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 416);
    EXPECT_EQ(reply->headers.value("content-range"), QStringLiteral("bytes */%1").arg(kSize));
    EXPECT_TRUE(reply->body.isEmpty());
}

TEST_F(StreamServerTest, AnyOtherPathIs404AndOtherMethods405) {
    m_source->markReady(0, kSize);
    // The path is "/token/film.mp4", so split('/') gives "", the token and the name.
    const QByteArray token = path().split('/').value(1);
    ASSERT_GE(token.size(), 40);  // 256 random bits
    QByteArray wrong = token;
    // Whatever the sixth character is, it is changed to a different one.
    wrong[5] = wrong[5] == 'A' ? 'B' : 'A';
    // Each is missing the token, has a changed, shortened or lengthened token, puts the token
    // after another segment, or leaves the first segment empty. Each gets a 404, and the
    // connection is closed.
    const QByteArray paths[] = {
        "/",
        "/film.mp4",
        "/" + wrong + "/film.mp4",
        "/" + token.left(token.size() - 1) + "/film.mp4",
        "/" + token + "x/film.mp4",
        "/x/" + token + "/film.mp4",
        "//" + token,
    };
    for (const QByteArray& other : paths) {
        HttpProbe probe(m_server->port());
        probe.get(other);
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply) << other.constData();
        EXPECT_EQ(reply->status, 404) << other.constData();
        EXPECT_TRUE(probe.waitClosed());
    }
    // The token alone, another name after it, a query and an absolute URL serve the file.
    const QByteArray served[] = {"/" + token, "/" + token + "/other.mkv", path() + "?start=0",
                                 "http://127.0.0.1" + path()};
    for (const QByteArray& same : served) {
        HttpProbe probe(m_server->port());
        // A 206 for "bytes=0-9" shows that the file itself was served, not an error page.
        probe.get(same, "Range: bytes=0-9\r\n");
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply) << same.constData();
        EXPECT_EQ(reply->status, 206) << same.constData();
    }
    HttpProbe probe(m_server->port());
    // Any method but GET and HEAD is refused, with an Allow header naming the two.
    probe.send("POST " + path() + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    const std::optional<Reply> reply = probe.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 405);
    EXPECT_EQ(reply->headers.value("allow"), "GET, HEAD");
}

TEST_F(StreamServerTest, AHostileNameReachesThePlayerOnlyEscaped) {
    // The fixture's source and server are replaced by ones whose name holds a slash, a leading
    // dash, a space, an escape sequence, a newline, a literal "%2e" and a right-to-left override.
    m_source.emplace(m_dir.filePath(QStringLiteral("film.mp4")),
                     QStringLiteral("dir/-a b\x1b[31m\n%2e\u202e4pm.exe"));
    m_server.emplace(&*m_source);
    ASSERT_TRUE(m_server->start());
    const QString url = m_server->url().toString(QUrl::FullyEncoded);
    // Fully encoded, every character of the URL is printable ASCII other than space and backslash,
    // so nothing in it can steer a terminal or split an argument.
    for (const QChar c : url) {
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7f) << url.toStdString();
        EXPECT_NE(c, u'\\');
    }
    // '%' becomes %25, so "%2e" arrives as text and not as a dot. The override appears as its
    // UTF-8 bytes E2 80 AE.
    EXPECT_TRUE(url.endsWith(QStringLiteral("/-a%20b%1B%5B31m%0A%252e%E2%80%AE4pm.exe")))
        << url.toStdString();
}

TEST_F(StreamServerTest, OversizedRequestHeadsAreRefused) {
    struct Case {
        const char* what;
        QByteArray request;
    };
    QByteArray manyLines = "GET " + path() + " HTTP/1.1\r\n";
    // More than a hundred header lines, each small, so only their count is at fault.
    for (int i = 0; i < 101; ++i) manyLines += "X: 1\r\n";
    const Case cases[] = {
        {"endless request line", "GET /" + QByteArray(20000, 'a')},
        {"endless header", "GET " + path() + " HTTP/1.1\r\nX: " + QByteArray(20000, 'b')},
        {"too many headers", manyLines + "\r\n"},
    };
    for (const Case& c : cases) {
        HttpProbe probe(m_server->port());
        probe.send(c.request);
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 431) << c.what;
        EXPECT_TRUE(probe.waitClosed()) << c.what;
    }
    // A request line without a method and target, an unsupported HTTP version, and a header line
    // without a colon: each gets 400.
    const QByteArray bad[] = {"NONSENSE\r\n\r\n", "GET " + path() + " HTTP/2\r\n\r\n",
                              "GET " + path() + " HTTP/1.1\r\nNo colon\r\n\r\n"};
    for (const QByteArray& request : bad) {
        HttpProbe probe(m_server->port());
        probe.send(request);
        const std::optional<Reply> reply = probe.reply();
        ASSERT_TRUE(reply) << request.constData();
        EXPECT_EQ(reply->status, 400) << request.constData();
    }
}

TEST_F(StreamServerTest, SeveralReadersAtOnceEachGetTheirRange) {
    m_source->markReady(0, kSize);
    struct Reader {
        qint64 begin;
        qint64 end;
    };
    const Reader readers[] = {{0, kSize}, {kSize - 65536, kSize}, {kSize / 3, kSize / 3 + 777}};
    // std::list keeps every probe in place as others are added; each HttpProbe's lambdas capture
    // its own address, and a QTcpSocket cannot be moved.
    std::list<HttpProbe> probes;
    for (const Reader& reader : readers) {
        probes.emplace_back(m_server->port());
        probes.back().get(path(), "Range: bytes=" + QByteArray::number(reader.begin) + '-' +
                                      QByteArray::number(reader.end - 1) + "\r\n");
    }
    // All three connections are open at once before any answer is read, so the server serves them
    // side by side.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_server->connectionCount() == 3; }, kWaitMs));
    auto probe = probes.begin();
    for (const Reader& reader : readers) {
        // Answers are read in the order the requests were sent, and each probe has its own
        // connection and buffer.
        const std::optional<Reply> reply = (probe++)->reply();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->body == m_bytes.mid(reader.begin, reader.end - reader.begin));
    }
}

TEST_F(StreamServerTest, StopClosesTheConnectionsAndFreesThePort) {
    HttpProbe waiting(m_server->port());
    // Nothing is marked ready, so this request's reader stays waiting.
    waiting.get(path());  // nothing is ready: it waits
    HttpProbe idle(m_server->port());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server->connectionCount() == 2; }, kWaitMs));
    // Waits until the source has heard of the waiting reader, so stop() finds a reader in the
    // middle of its wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_source->positions().isEmpty(); }, kWaitMs));
    const quint16 port = m_server->port();
    m_server->stop();
    // After stop() the server has no URL to give.
    EXPECT_TRUE(m_server->url().isEmpty());
    EXPECT_TRUE(waiting.waitClosed());
    EXPECT_TRUE(idle.waitClosed());
    // The source hears that its readers have gone.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_source->gone().size() == 2; }, kWaitMs));
    // Listening on the same port succeeds only if the server closed its listening socket.
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port)) << again.errorString().toStdString();
}

TEST(StreamServer, AReaderThatStopsReadingIsSentNoMoreThanItsSocketTakes) {
    // 128 MiB, far more than the kernel's socket buffers hold.
    constexpr qint64 kSize = qint64(128) << 20;
    PatternSource source(kSize);
    StreamServer server(&source);
    ASSERT_TRUE(server.start());
    QTcpSocket reader;
    // The reader takes nothing: what the server writes fills the kernel's buffers.
    reader.setReadBufferSize(1);
    // With a read buffer of 1 byte, QTcpSocket takes almost nothing from the kernel, so the
    // kernel's buffers fill and the server's writes back up.
    reader.connectToHost(QHostAddress::LocalHost, server.port());
    reader.write("GET " + server.url().path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\n\r\n");
    // Stalled: the server holds bytes the kernel does not take, and has read nothing more
    // from the source while the loop ran.
    qint64 last = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Stalled means the server holds queued bytes and the source's read count has not
            // moved since the previous check. qWaitFor turns the event loop between checks, so the
            // server gets its chance to read more.
            const bool stalled = server.queuedBytes() > 0 && source.bytesRead() == last;
            last = source.bytesRead();
            return stalled;
        },
        kWaitMs));
    // Below 32 MiB read: the server did not pull the whole 128 MiB from the source into memory
    // while the reader took nothing.
    EXPECT_LT(source.bytesRead(), qint64(32) << 20);

    // Reading again, the reader gets the whole file, in order.
    QByteArray received;
    qint64 bodyAt = -1;  // the offset of the body's next byte; -1 before the head's end
    bool same = true;
    // Drains the socket, drops the head once the blank line has arrived, and compares each body
    // byte with the pattern at its offset. Comparison stops at the first mismatch, and the bytes
    // are not kept, so 128 MiB never sits in memory.
    const auto take = [&] {
        received += reader.readAll();
        if (bodyAt < 0) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0) return;
            received.remove(0, end + 4);
            bodyAt = 0;
        }
        for (qsizetype i = 0; i < received.size() && same; ++i)
            same = received[i] == PatternSource::byteAt(bodyAt + i);
        bodyAt += received.size();
        received.clear();
    };
    LoopWait wait;
    QObject::connect(&reader, &QTcpSocket::readyRead, &reader, [&] {
        take();
        wait.poke();
    });
    // 0 lifts the limit. take() is called once directly because bytes already in the buffer may
    // not raise readyRead again.
    reader.setReadBufferSize(0);
    take();
    // A 60-second limit for 128 MiB through the loopback; the wait ends early on the first wrong
    // byte.
    EXPECT_TRUE(wait.until([&] { return bodyAt == kSize || !same; }, 60000));
    EXPECT_TRUE(same);
}

}  // namespace

#include "StreamServerTest.moc"
