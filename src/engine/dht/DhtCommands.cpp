/*
 * Runs the three dht subcommands of quimb-cli: stats prints the index's figures, serve answers
 * Torznab requests from it over HTTP, and crawl fills it from the DHT through a DhtCollector. Each
 * command first goes through Parse, which adds --help and turns option errors into exit status 2,
 * then finds its index through IndexPath: --index when given, else the context's value under
 * DhtEngine::kIndexKey. serve runs the HTTP server on a thread of its own while the Qt event loop
 * waits for SIGINT or SIGTERM. crawl runs its collector inside the event loop until a stop, its
 * duration or a failure ends the loop, then stops it. DhtCommands() hands the three to the command
 * table.
 */
#include "engine/dht/DhtCommands.h"

#include <httplib.h>

#include <unistd.h>
#include <QCommandLineParser>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/dht/DhtCollector.h"
#include "engine/dht/DhtEngine.h"
#include "engine/dht/DhtIndex.h"
#include "engine/dht/DhtTorznab.h"

namespace {

// The usage texts are only marked for translation here; Parse translates them when --help prints,
// and DhtCommands() passes them on untranslated.
const char kStatsUsage[] = QT_TRANSLATE_NOOP(
    "DhtCommands",
    "usage: quimb-cli dht stats [--index FILE]\n"
    "\n"
    "Prints the figures of the DHT index, one per line as a name and a number separated by\n"
    "TAB: torrents, files (every file of them, listed or not), deleted (hashes removed and\n"
    "never fetched again), bytes_on_disk (the database and its write-ahead log) and\n"
    "bytes_per_torrent.\n"
    "\n"
    "  --index FILE  the index (default: QUIMB_DHT_INDEX, else\n"
    "                ~/.local/share/Quimb/dht.sqlite)\n"
    "\n"
    "Exit status: 0 the figures are printed (all 0 for an index not made yet); 2 usage error;\n"
    "3 the file is no DHT index or cannot be read.\n");

const char kServeUsage[] = QT_TRANSLATE_NOOP(
    "DhtCommands",
    "usage: quimb-cli dht serve [--listen ADDR:PORT] [--key KEY] [--index FILE]\n"
    "\n"
    "Answers Torznab requests from the DHT index, so that Sonarr, Radarr, Prowlarr, a\n"
    "Jackett client or the Torznab engine of another Quimb can search it: GET /api with\n"
    "t=caps, or t=search (also t=tvsearch and t=movie) with q (the keyword, with AND, OR,\n"
    "NOT, groups and phrases as for eD2k), offset, limit (at most 100) and cat (2000 films\n"
    "and 5000 TV: video; 3000 audio; 4000 programs and disc images; 7000 books and\n"
    "documents; 8000 the rest). Each item is a magnet link with the torrent's name, size,\n"
    "files and the peers found, given as seeders and peers. Prints the API's address on\n"
    "stdout once it listens, and serves until SIGINT or SIGTERM.\n"
    "\n"
    "  --listen ADDR:PORT  where to listen (default 127.0.0.1:9118; [::1]:PORT for IPv6;\n"
    "                      port 0 picks a free one)\n"
    "  --key KEY           the API key requests must give as apikey (default:\n"
    "                      QUIMB_DHT_SERVE_KEY). Required unless ADDR is a loopback address:\n"
    "                      without one, serve refuses to listen beyond this machine\n"
    "  --index FILE        the index (default: QUIMB_DHT_INDEX, else\n"
    "                      ~/.local/share/Quimb/dht.sqlite)\n"
    "\n"
    "In Quimb: QUIMB_TORZNAB=http://ADDR:PORT/api|KEY.\n"
    "\n"
    "Exit status: 0 stopped by SIGINT or SIGTERM; 2 usage error (a key missing for an\n"
    "address beyond loopback included); 3 the index cannot be read or the address cannot\n"
    "be listened on.\n");

const char kCrawlUsage[] = QT_TRANSLATE_NOOP(
    "DhtCommands",
    "usage: quimb-cli dht crawl [--duration SECONDS] [--index FILE]\n"
    "\n"
    "Crawls the BitTorrent DHT into the index: asks its nodes for samples of the info hashes\n"
    "they hold (BEP 51), fetches the name and files of each one not yet known from its peers,\n"
    "without downloading any content, and keeps them. A progress line on stderr counts the\n"
    "hashes sampled, the metadata fetched, the torrents kept and the rate. Runs until SIGINT\n"
    "or SIGTERM, or for --duration; what was fetched is kept either way.\n"
    "\n"
    "  --duration SECONDS  stop after this long (default: until interrupted)\n"
    "  --index FILE        the index (default: QUIMB_DHT_INDEX, else\n"
    "                      ~/.local/share/Quimb/dht.sqlite)\n"
    "\n"
    "The DHT starts from QUIMB_DHT_BOOTSTRAP=HOST:PORT[,...] (default the public routers);\n"
    "the session listens on QUIMB_BT_LISTEN=HOST:PORT[,...]. Addresses on loopback, private\n"
    "or reserved networks are only asked when the bootstrap nodes are on such a network.\n"
    "\n"
    "Exit status: 0 the time is up; 2 usage error; 3 the index cannot be written or the\n"
    "crawl cannot run (no DHT); 130 or 143 interrupted by SIGINT or SIGTERM.\n");

// Every diagnostic goes to stderr behind the program's name, so stdout carries only results such
// as the stats lines or the served URL.
void Notice(const QString& text) {
    std::fprintf(stderr, "quimb-cli: %s\n", text.toUtf8().constData());
}

// Returns 2, the usage-error status, so a caller can write "return UsageError(...)".
int UsageError(const QString& why) {
    Notice(why);
    std::fprintf(stderr, "%s\n",
                 qUtf8Printable(QCoreApplication::translate(
                     "DhtCommands", "Try 'quimb-cli dht --help' for more.")));
    return 2;
}

// Parses a command's options; false with the exit status when it ends here (--help, a usage
// error).
bool Parse(QCommandLineParser& parser, QList<QCommandLineOption> options,
           const EngineCommandContext& context, const char* usage, int& status) {
    // --help is prepended to each command's options, so every command answers it the same way and
    // prints its own usage.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("this text"));
    options.prepend(help);
    parser.addOptions(options);
    // QCommandLineParser::parse takes the first element as the program name, so one is put before
    // the context's arguments.
    if (!parser.parse(QStringList{QStringLiteral("quimb-cli")} + context.arguments)) {
        status = UsageError(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(QCoreApplication::translate("DhtCommands", usage)), stdout);
        status = 0;
        return false;
    }
    // One positional argument is let through; the second one is named in the error.
    if (parser.positionalArguments().size() > 1) {
        status = UsageError(QCoreApplication::translate("DhtCommands", "unexpected argument '%1'")
                                .arg(parser.positionalArguments().at(1)));
        return false;
    }
    return true;
}

// A fresh option each time, so each command's parser gets its own --index FILE.
QCommandLineOption IndexOption() {
    return QCommandLineOption(QStringLiteral("index"), QStringLiteral("the index"),
                              QStringLiteral("file"));
}

// An empty --index counts as not given; either value then goes through DhtIndex::pathOf.
QString IndexPath(const QCommandLineParser& parser, const EngineCommandContext& context) {
    const QString named = parser.value(QStringLiteral("index"));
    return DhtIndex::pathOf(
        !named.isEmpty() ? named : context.values.value(QLatin1String(DhtEngine::kIndexKey)));
}

// An index file that does not exist yet is not an error: stats stay all zero and the status is
// still 0, as the usage text promises; a file that exists but cannot be opened gives 3.
int RunStats(const EngineCommandContext& context) {
    QCommandLineParser parser;
    int status = 0;
    if (!Parse(parser, {IndexOption()}, context, kStatsUsage, status)) return status;
    const QString path = IndexPath(parser, context);
    DhtIndexStats stats;
    if (QFileInfo::exists(path)) {
        DhtIndex index;
        QString error;
        if (!index.openForReading(path, &error)) {
            Notice(error);
            return 3;
        }
        stats = index.stats();
    } else {
        Notice(QCoreApplication::translate("DhtCommands", "no DHT index at %1 yet").arg(path));
    }
    // Per-torrent size is an integer division, 0 for an empty index; for example 1,000,000 bytes
    // over 400 torrents prints 2500.
    const qint64 perTorrent = stats.torrents > 0 ? stats.bytesOnDisk / stats.torrents : 0;
    const QString text = QStringLiteral(
                             "torrents\t%1\nfiles\t%2\ndeleted\t%3\nbytes_on_disk\t%4\n"
                             "bytes_per_torrent\t%5\n")
                             .arg(stats.torrents)
                             .arg(stats.files)
                             .arg(stats.deleted)
                             .arg(stats.bytesOnDisk)
                             .arg(perTorrent);
    std::fputs(text.toUtf8().constData(), stdout);
    // A failed flush of stdout, such as a closed pipe, gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// ADDR:PORT, [IPV6]:PORT; "localhost" is 127.0.0.1.
bool ParseListen(const QString& text, QHostAddress& address, quint16& port) {
    // The last colon splits host from port, so an unbracketed IPv6 address such as ::1:9118 still
    // gives host ::1 and port 9118; "[::1]:9118" loses its brackets first. No colon, or one at the
    // start such as ":9118", is refused, as is a port above 65535 or a host QHostAddress cannot
    // parse.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    if (host == u"localhost") host = QStringLiteral("127.0.0.1");
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535 || !address.setAddress(host)) return false;
    port = static_cast<quint16>(number);
    return true;
}

int RunServe(const EngineCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("ADDR:PORT"),
                                    QStringLiteral("address"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("the API key"),
                                       QStringLiteral("key"));
    int status = 0;
    if (!Parse(parser, {listen, keyOption, IndexOption()}, context, kServeUsage, status))
        return status;
    const QString listenText =
        parser.isSet(listen) ? parser.value(listen).trimmed() : QStringLiteral("127.0.0.1:9118");
    QHostAddress address;
    quint16 port = 0;
    if (!ParseListen(listenText, address, port))
        return UsageError(
            QCoreApplication::translate("DhtCommands",
                                        "--listen needs an IP address and a port, such as "
                                        "127.0.0.1:9118 or [::1]:9118"));
    // --key, when given, wins over QUIMB_DHT_SERVE_KEY; an empty key means requests need none.
    const QString key = parser.isSet(keyOption) ? parser.value(keyOption)
                                                : qEnvironmentVariable("QUIMB_DHT_SERVE_KEY");
    // A --key of only spaces is refused rather than taken as no key.
    if (parser.isSet(keyOption) && key.trimmed().isEmpty())
        return UsageError(QCoreApplication::translate("DhtCommands", "--key needs a key"));
    if (key.isEmpty() && !address.isLoopback())
        return UsageError(
            QCoreApplication::translate("DhtCommands",
                                        "%1 is reachable beyond this machine: give an API key "
                                        "(--key KEY or QUIMB_DHT_SERVE_KEY), or listen on "
                                        "127.0.0.1")
                .arg(listenText));
    const QString path = IndexPath(parser, context);
    DhtIndex index;
    QString error;
    // Unlike stats, serve has nothing to answer from a missing index, so that is status 3.
    if (!QFileInfo::exists(path)) {
        Notice(QCoreApplication::translate("DhtCommands",
                                           "no DHT index at %1 (collect torrents first)")
                   .arg(path));
        return 3;
    }
    if (!index.openForReading(path, &error)) {
        Notice(error);
        return 3;
    }
    DhtTorznabService service(index, key);
    httplib::Server server;
    // Reads and writes time out after 10 seconds, and a request body over 64 KiB is refused.
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_payload_max_length(64 * 1024);
    // The handler holds service by reference; service outlives the server because the server is
    // stopped and its thread joined before RunServe returns.
    server.Get("/api", [&service](const httplib::Request& request, httplib::Response& response) {
        QUrlQuery query;
        // The parameters come decoded; each value is percent-encoded again before it goes into the
        // QUrlQuery, so an '&', '=' or '+' it holds cannot be read as a separator.
        for (const auto& [name, value] : request.params)
            query.addQueryItem(
                QString::fromUtf8(name.c_str()),
                QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(value.c_str()))));
        const DhtTorznabReply reply = service.answer(query);
        response.status = reply.status;
        response.set_content(reply.body.toStdString(), "application/rss+xml; charset=utf-8");
    });
    const std::string host = address.toString().toStdString();
    // bind_to_any_port returns the chosen port or -1, bind_to_port only success or failure, so
    // both are turned into one port number where 0 or less means failure.
    int bound = port;
    if (port == 0)
        bound = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port))
        bound = -1;
    if (bound <= 0) {
        Notice(QCoreApplication::translate("DhtCommands", "cannot listen on %1").arg(listenText));
        return 3;
    }
    const QString hostText = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? u'[' + address.toString() + u']'
                                 : address.toString();
    const DhtIndexStats stats = index.stats();
    // The URL goes to stdout and is flushed at once, so a process reading serve's output learns
    // the port even when port 0 picked it.
    std::printf("http://%s:%d/api\n", hostText.toUtf8().constData(), bound);
    std::fflush(stdout);
    Notice(QCoreApplication::translate("DhtCommands",
                                       "serving the DHT index (%1 torrents) as a Torznab indexer%2")
               .arg(stats.torrents)
               .arg(key.isEmpty()
                        ? QString()
                        : QCoreApplication::translate("DhtCommands", ", API key required")));
    // listen_after_bind blocks, so it runs on its own thread while this one runs the Qt event loop
    // that receives the stop.
    std::thread serving([&server] { server.listen_after_bind(); });
    QObject stopContext;
    // A stop only ends the event loop; the server is stopped after exec returns.
    context.watchStop(&stopContext, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // A stop before the loop of accepts began would be lost, and this cpp-httplib tells of no
    // start: wait for it (it began long ago unless a signal came at once).
    while (!server.is_running()) std::this_thread::yield();
    // stop() makes listen_after_bind return, and join waits for that before server and service go
    // out of scope.
    server.stop();
    serving.join();
    return 0;
}

// "waiting" adds the queued hashes to those being fetched; the rate prints with one decimal.
QString ProgressText(const DhtCrawlProgress& progress, qsizetype stored) {
    return QCoreApplication::translate(
               "DhtCommands",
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

int RunCrawl(const EngineCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("seconds"),
                                      QStringLiteral("seconds"));
    int status = 0;
    if (!Parse(parser, {duration, IndexOption()}, context, kCrawlUsage, status)) return status;
    int durationMs = 0;
    if (parser.isSet(duration)) {
        bool ok = false;
        const double seconds = parser.value(duration).toDouble(&ok);
        // Fractions are accepted; zero, negatives and more than 366 days are refused.
        if (!ok || seconds <= 0 || seconds > 366.0 * 24 * 3600)
            return UsageError(
                QCoreApplication::translate("DhtCommands", "--duration needs a number of seconds"));
        // The milliseconds are capped at 2e9 so they fit the int a QTimer takes: 366 days is
        // 3.16e10 ms and becomes 2e9, about 23 days.
        durationMs = static_cast<int>(std::min(seconds * 1000, 2e9));
    }
    QStringList problems;
    // Problems in the environment settings are only reported; the crawl still starts with what
    // could be read.
    const DhtCrawlSettings settings = DhtCrawlSettings::fromEnvironment(&problems);
    for (const QString& problem : std::as_const(problems)) Notice(problem);

    // Whether stderr is a terminal picks the progress style in printProgress.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer sinceLine;
    sinceLine.start();
    DhtCollector collector;
    const auto printProgress = [&](bool final) {
        const QByteArray line = ProgressText(collector.progress(), collector.stored()).toUtf8();
        // A terminal gets one line rewritten in place; a log a line now and then.
        if (terminal)
            std::fprintf(stderr, "\r\033[K%s%s", line.constData(), final ? "\n" : "");
        else if (final || sinceLine.elapsed() >= 10000)
            std::fprintf(stderr, "%s\n", line.constData());
        else
            return;
        sinceLine.restart();
    };
    status = 0;
    QObject stopContext;
    // stopContext is the receiver of these connections, so they end with it; it is declared after
    // collector and so destroyed before it, while the lambdas' captured locals still exist.
    QObject::connect(&collector, &DhtCollector::progressChanged, &stopContext,
                     [&printProgress] { printProgress(false); });
    QObject::connect(&collector, &DhtCollector::storeFailed, &stopContext, &Notice);
    // A failure records status 3 before ending the loop; the final progress line and the signal
    // status at the end are then skipped.
    QObject::connect(&collector, &DhtCollector::failed, &stopContext,
                     [&status](const QString& why) {
                         Notice(why);
                         status = 3;
                         QCoreApplication::quit();
                     });
    // The quit is posted to the application object, so it runs from the event loop rather than
    // where the stop is reported.
    context.watchStop(&stopContext, [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    // No --duration leaves durationMs at 0, and the crawl runs until it is stopped.
    if (durationMs > 0) QTimer::singleShot(durationMs, &stopContext, &QCoreApplication::quit);
    // Connected above before start, so a failed() sent while starting still sets status.
    collector.start(IndexPath(parser, context), settings);
    QCoreApplication::exec();
    // What the crawler sent before it stopped is kept.
    collector.stop();
    if (status == 0) printProgress(true);
    // A stop by signal gives 128 plus its number: 130 for SIGINT, 143 for SIGTERM; a stop by the
    // --duration timer gives 0.
    if (status == 0 && context.stoppedBy && context.stoppedBy() != 0)
        return 128 + context.stoppedBy();
    return status;
}

}  // namespace

// Each entry pairs a subcommand name with its usage text and the function that runs it.
QList<EngineCommand> DhtCommands() {
    return {{QStringLiteral("crawl"), QLatin1String(kCrawlUsage), &RunCrawl},
            {QStringLiteral("stats"), QLatin1String(kStatsUsage), &RunStats},
            {QStringLiteral("serve"), QLatin1String(kServeUsage), &RunServe}};
}
