// Click to "sent": the time from handing a magnet link to the sender until the download server
// lists it, for each real client started on loopback. Prints the figures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>

#include "DownloadClient.h"
#include "engine/downloaders/AmuleServer.h"
#include "engine/downloaders/DownloadSender.h"
#include "engine/net/NetworkThread.h"

namespace {

using devnet::DownloadClient;

constexpr int kRounds = 20;

// A magnet of its own for each round: a client would list a repeated one at once.
QString MagnetFor(int kind, int round) {
    return QStringLiteral("magnet:?xt=urn:btih:%1%2")
        .arg(kind, 2, 10, QLatin1Char('0'))
        .arg(round, 38, 10, QLatin1Char('0'));
}

QString Ed2kFor(int round) {
    return QStringLiteral("ed2k://|file|bench%1.bin|1000|%2|/")
        .arg(round)
        .arg(round, 32, 10, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    NetworkThread network;
    DownloadSender sender(network);
    const struct {
        DownloadClient::Kind kind;
        const char* name;
    } clients[] = {{DownloadClient::Kind::Aria2, "aria2"},
                   {DownloadClient::Kind::QBittorrent, "qBittorrent"},
                   {DownloadClient::Kind::Transmission, "Transmission"},
                   {DownloadClient::Kind::Amule, "aMule"}};
    std::printf("click to confirmed \"sent\" on loopback, %d sends of one link each\n", kRounds);
    for (const auto& c : clients) {
        const int kind = static_cast<int>(c.kind);
        if (DownloadClient::program(c.kind).isEmpty()) {
            std::printf("%-13s not available\n", c.name);
            continue;
        }
        DownloadClient client(c.kind, QStringLiteral("bench-pass"));
        if (const QString failed = client.start(); !failed.isEmpty()) {
            std::printf("%-13s does not start: %s\n", c.name, failed.toUtf8().constData());
            continue;
        }
        const auto server =
            DownloadServerAddress::parse(QStringLiteral("bench"), client.address()).value();
        QList<double> times;
        int failures = 0;
        for (int round = 0; round < kRounds; ++round) {
            const QString link =
                c.kind == DownloadClient::Kind::Amule ? Ed2kFor(round) : MagnetFor(kind, round);
            QEventLoop loop;
            bool sent = false;
            const auto connection = QObject::connect(
                &sender, &DownloadSender::sent, &loop, [&](const QList<SendOutcome>& outcomes) {
                    sent = !outcomes.isEmpty() && outcomes.first().sent;
                    loop.quit();
                });
            QElapsedTimer clock;
            clock.start();
            sender.send({server}, PlanSend({link}, {server}));
            loop.exec();
            times << static_cast<double>(clock.nsecsElapsed()) / 1e6;
            QObject::disconnect(connection);
            if (!sent) ++failures;
        }
        std::sort(times.begin(), times.end());
        std::printf("%-13s median %7.1f ms   min %7.1f ms   max %7.1f ms   not sent %d\n", c.name,
                    times[times.size() / 2], times.first(), times.last(), failures);
    }
    return 0;
}
