// quimb-cli dht crawl: collects torrents from the BitTorrent DHT.
#include "cli/DhtCrawlCommand.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <mutex>

#include "cli/CliUsageError.h"
#include "cli/CommandArguments.h"
#include "cli/StopSignals.h"
#include "cli/TsvCell.h"
#include "engine/dht/DhtCrawler.h"
#include "engine/net/NetworkThread.h"

const char kDhtCrawlUsage[] =
    "usage: quimb-cli dht crawl [--duration SECONDS]\n"
    "\n"
    "Crawls the BitTorrent DHT: asks its nodes for samples of the info hashes they hold\n"
    "(BEP 51), fetches the name and files of each one not yet known from its peers, without\n"
    "downloading any content, and keeps them. A progress line on stderr counts the hashes\n"
    "sampled, the metadata fetched, the torrents kept and the rate. Runs until SIGINT or\n"
    "SIGTERM, or for --duration; what was fetched is kept either way.\n"
    "\n"
    "  --duration SECONDS  stop after this long (default: until interrupted)\n"
    "\n"
    "The DHT starts from QUIMB_DHT_BOOTSTRAP=HOST:PORT[,...] (default the public routers);\n"
    "the session listens on QUIMB_BT_LISTEN=HOST:PORT[,...]. Addresses on loopback, private\n"
    "or reserved networks are only asked when the bootstrap nodes are on such a network.\n"
    "\n"
    "Exit status: 0 the time is up; 2 usage error; 3 the crawl cannot run (no DHT);\n"
    "130 or 143 interrupted by SIGINT or SIGTERM.\n";

namespace {

void Notice(const QString& text) {
    std::fprintf(stderr, "quimb-cli: %s\n", text.toUtf8().constData());
}

QString ProgressText(const DhtCrawlProgress& progress, qsizetype stored) {
    return QStringLiteral(
               "%1 hashes sampled (%2 known), %3 metadata fetched, %4 stored, "
               "%5 failed, %6 waiting, %7/min")
        .arg(progress.hashesSampled)
        .arg(progress.hashesKnown)
        .arg(progress.fetched)
        .arg(stored)
        .arg(progress.failed)
        .arg(progress.queued + progress.fetching)
        .arg(progress.fetchedPerMinute, 0, 'f', 1);
}

}  // namespace

DhtCrawlSink PrintingCrawlSink() {
    struct Printed {
        std::mutex mutex;
        QSet<QByteArray> hashes;
    };
    const auto printed = std::make_shared<Printed>();
    DhtCrawlSink sink;
    sink.known = [printed](const QByteArray& hash) {
        const std::lock_guard lock(printed->mutex);
        return printed->hashes.contains(hash);
    };
    sink.store = [printed](const QList<DhtTorrent>& torrents) {
        QByteArray out;
        for (const DhtTorrent& torrent : torrents) {
            {
                const std::lock_guard lock(printed->mutex);
                printed->hashes.insert(torrent.infoHash);
            }
            out += torrent.infoHash.toHex() + '\t' + QByteArray::number(torrent.totalSize) + '\t' +
                   QByteArray::number(torrent.fileCount) + '\t' + EscapeCell(torrent.name) + '\n';
        }
        std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
        std::fflush(stdout);
        return torrents.size();
    };
    return sink;
}

int RunDhtCrawlCommand(const QStringList& arguments, StopSignals& stop, const DhtCrawlSink& sink) {
    QCommandLineParser parser;
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("seconds"),
                                      QStringLiteral("seconds"));
    QStringList words;
    if (int status = 0;
        !ParseCommandArguments(parser, {duration}, arguments.mid(1), kDhtCrawlUsage, words, status))
        return status;
    if (!words.isEmpty()) return UsageError(QStringLiteral("dht crawl takes no arguments"));
    int durationMs = 0;
    if (parser.isSet(duration)) {
        bool ok = false;
        const double seconds = parser.value(duration).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 366.0 * 24 * 3600)
            return UsageError(QStringLiteral("--duration needs a number of seconds"));
        durationMs = static_cast<int>(std::min(seconds * 1000, 2e9));
    }
    QStringList problems;
    const DhtCrawlSettings settings = DhtCrawlSettings::fromEnvironment(&problems);
    for (const QString& problem : std::as_const(problems)) Notice(problem);

    int status = 0;
    qsizetype stored = 0;
    QList<DhtTorrent> batch;
    DhtCrawlProgress last;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer sinceLine;
    sinceLine.start();
    const auto flush = [&batch, &stored, &sink] {
        if (batch.isEmpty()) return;
        stored += sink.store(batch);
        batch.clear();
    };
    const auto printProgress = [&](bool final) {
        const QByteArray line = ProgressText(last, stored).toUtf8();
        // A terminal gets one line rewritten in place; a log a line now and then.
        if (terminal)
            std::fprintf(stderr, "\r\033[K%s%s", line.constData(), final ? "\n" : "");
        else if (final || sinceLine.elapsed() >= 10000)
            std::fprintf(stderr, "%s\n", line.constData());
        else
            return;
        sinceLine.restart();
    };
    {
        NetworkThread network;
        QObject context;
        auto* crawler = new DhtCrawler(network, settings);
        crawler->setKnown(sink.known);
        crawler->moveToThread(network.thread());
        QObject::connect(crawler, &DhtCrawler::torrentFound, &context,
                         [&batch](const DhtTorrent& torrent) { batch << torrent; });
        QObject::connect(crawler, &DhtCrawler::progressChanged, &context,
                         [&](const DhtCrawlProgress& progress) {
                             last = progress;
                             flush();
                             printProgress(false);
                         });
        QObject::connect(crawler, &DhtCrawler::failed, &context, [&status](const QString& why) {
            Notice(why);
            status = 3;
            QCoreApplication::quit();
        });
        stop.Watch(&context, [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        });
        if (durationMs > 0) QTimer::singleShot(durationMs, &context, &QCoreApplication::quit);
        QMetaObject::invokeMethod(crawler, &DhtCrawler::start, Qt::QueuedConnection);
        QCoreApplication::exec();
        // Stopped and deleted on its thread; what it sent before is taken in, then kept.
        QMetaObject::invokeMethod(
            crawler, [crawler] { delete crawler; }, Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents(&context);
        flush();
        if (status == 0) printProgress(true);
    }
    if (status != 0) return status;
    if (stop.signal() != 0) return 128 + stop.signal();
    return std::ferror(stdout) ? 1 : 0;
}
