// Play while it arrives, from a seed on loopback that uploads at most 2 MiB/s: the time to the
// stream's address, to its first byte and to its first 8 MiB, and to the first byte of a seek
// to the last 10 %; webtorrent's on a seed of its own beside it when webtorrent is on PATH
// (scripts/webtorrent-for-bench installs one).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <optional>

#include "LoopbackSeed.h"
#include "engine/bittorrent/TorrentPlay.h"
#include "engine/net/NetworkThread.h"

namespace {

constexpr std::uint64_t kFileBytes = 96ull << 20;
constexpr int kPieceBytes = 256 * 1024;
constexpr int kUploadLimit = 2 << 20;
constexpr qint64 kFirstBytes = 8 << 20;
constexpr int kLimitMs = 120000;

struct ReadTimes {
    bool ranged = false;  // the server answered 206 with the range
    std::optional<qint64> firstByteMs;
    std::optional<qint64> allMs;
};

// Reads bytes [from, from + length) of url over one connection; the times from clock's start.
ReadTimes ReadRange(const QUrl& url, qint64 from, qint64 length, const QElapsedTimer& clock) {
    ReadTimes times;
    QTcpSocket socket;
    QEventLoop loop;
    QByteArray head;
    qint64 body = -1;
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write("GET " + url.path(QUrl::FullyEncoded).toLatin1() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" + QByteArray::number(from) +
                     '-' + QByteArray::number(from + length - 1) + "\r\n\r\n");
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        QByteArray bytes = socket.readAll();
        if (body < 0) {
            head += bytes;
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) return;
            // Only the range asked for counts: an error page is no first byte.
            if (!head.startsWith("HTTP/1.1 206")) return loop.quit();
            times.ranged = true;
            bytes = head.mid(end + 4);
            body = 0;
        }
        if (!bytes.isEmpty() && !times.firstByteMs) times.firstByteMs = clock.elapsed();
        body += bytes.size();
        if (body >= length) {
            times.allMs = clock.elapsed();
            loop.quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(url.port()));
    loop.exec();
    return times;
}

QString Ms(const std::optional<qint64>& ms) {
    return ms ? QStringLiteral("%1 ms").arg(*ms)
              : QStringLiteral("none in %1 s").arg(kLimitMs / 1000);
}

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void QuimbRun(const devnet::LoopbackSeed& seed) {
    QTemporaryDir cache;
    NetworkThread network;
    TorrentPlay play(network);
    TorrentStreamRequest request;
    request.link = QString::fromStdString(seed.magnet());
    request.cache.folder = cache.path();
    request.session.listen = {QStringLiteral("127.0.0.1:0")};
    QElapsedTimer clock;
    QEventLoop loop;
    std::optional<QUrl> url;
    qint64 urlMs = 0;
    QObject::connect(&play, &TorrentPlay::started, [&](const QUrl& served) {
        url = served;
        urlMs = clock.elapsed();
        loop.quit();
    });
    QObject::connect(&play, &TorrentPlay::failed, [&](const QString& reason) {
        Print(QStringLiteral("quimb: failed: ") + reason);
        loop.quit();
    });
    clock.start();
    play.start(request);
    loop.exec();
    if (!url) return;
    const ReadTimes first = ReadRange(*url, 0, kFirstBytes, clock);
    Print(QStringLiteral("quimb      address %1 ms, first byte %2, first 8 MiB %3")
              .arg(urlMs)
              .arg(Ms(first.firstByteMs), Ms(first.allMs)));
    // A seek to the last 10 %, as a player does when the user drags the slider.
    QElapsedTimer seekClock;
    seekClock.start();
    const auto size = static_cast<qint64>(kFileBytes);
    const ReadTimes seek = ReadRange(*url, size - size / 10, 1 << 20, seekClock);
    Print(QStringLiteral("quimb      seek to the last 10 %: first byte %1, 1 MiB %2")
              .arg(Ms(seek.firstByteMs), Ms(seek.allMs)));
}

void WebtorrentRun(const devnet::LoopbackSeed& seed) {
    const QString webtorrent = QStringLiteral("webtorrent");
    QTemporaryDir out;
    QProcess process;
    const int port = 18000 + static_cast<int>(QCoreApplication::applicationPid() % 1000);
    QElapsedTimer clock;
    clock.start();
    process.start(webtorrent, {QString::fromStdString(seed.magnet()), QStringLiteral("--out"),
                               out.path(), QStringLiteral("--port"), QString::number(port),
                               QStringLiteral("--quiet"), QStringLiteral("--keep-seeding")});
    // webtorrent listens at once and serves a file at /webtorrent/HASH/NAME/PATH once it has
    // the metadata: its address is the first answer with the range.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/webtorrent/%2/Bench/film.mp4")
                       .arg(port)
                       .arg(QString::fromStdString(seed.infoHash())));
    std::optional<ReadTimes> first;
    qint64 addressMs = 0;
    while (!first && clock.elapsed() < kLimitMs) {
        const qint64 askedMs = clock.elapsed();
        ReadTimes times = ReadRange(url, 0, kFirstBytes, clock);
        if (times.ranged) {
            first = times;
            addressMs = askedMs;
        } else {
            QThread::msleep(50);
        }
    }
    if (first) {
        Print(QStringLiteral("webtorrent address %1 ms, first byte %2, first 8 MiB %3")
                  .arg(addressMs)
                  .arg(Ms(first->firstByteMs), Ms(first->allMs)));
        QElapsedTimer seekClock;
        seekClock.start();
        const auto size = static_cast<qint64>(kFileBytes);
        const ReadTimes seek = ReadRange(url, size - size / 10, 1 << 20, seekClock);
        Print(QStringLiteral("webtorrent seek to the last 10 %: first byte %1, 1 MiB %2")
                  .arg(Ms(seek.firstByteMs), Ms(seek.allMs)));
    } else {
        Print(QStringLiteral("webtorrent served nothing"));
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Print(QStringLiteral("a %1 MiB video in %2 KiB pieces from one seed at %3 MiB/s on loopback")
              .arg(kFileBytes >> 20)
              .arg(kPieceBytes / 1024)
              .arg(kUploadLimit >> 20));
    // A seed each, so that neither run finds the pieces the other fetched.
    {
        devnet::LoopbackSeed seed("Bench", {{"film.mp4", kFileBytes}}, kPieceBytes, kUploadLimit);
        if (!seed.ok()) {
            Print(QString::fromStdString("cannot seed: " + seed.error()));
            return 1;
        }
        QuimbRun(seed);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("webtorrent")).isEmpty()) {
        Print(QStringLiteral("webtorrent skipped (not on PATH)"));
    } else {
        devnet::LoopbackSeed seed("Bench", {{"film.mp4", kFileBytes}}, kPieceBytes, kUploadLimit);
        if (seed.ok()) WebtorrentRun(seed);
    }
    return 0;
}
