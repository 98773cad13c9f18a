// quimb-cli info: the metadata of a magnet or .torrent link, fetched from the swarm without
// downloading any content.
#include "cli/InfoCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>

#include "cli/CliUsageError.h"
#include "cli/CommandArguments.h"
#include "cli/StopSignals.h"
#include "cli/TsvCell.h"
#include "engine/net/NetworkThread.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/results/LinkKind.h"

const char kInfoUsage[] =
    "usage: quimb-cli info [--timeout SECONDS] [--format tsv|json] LINK\n"
    "\n"
    "Fetches the metadata of a magnet link (or of an http(s) link to a .torrent file) from\n"
    "its swarm, without downloading any content, and prints one line per file: its index,\n"
    "size in bytes and path, separated by TAB, with the escapes of search. The torrent's\n"
    "name, size and the peers and seeds found go to stderr. Peers are found through the\n"
    "DHT, the magnet's trackers (tr=) and the peers it names (x.pe=); a .torrent file is\n"
    "read as it is, without asking the swarm.\n"
    "\n"
    "  --timeout SECONDS  how long to wait for the metadata (default 60)\n"
    "  --format json      one JSON object instead: name, info_hash (v1, else v2),\n"
    "                     info_hash_v2 (when the torrent has one), size, piece_size, peers,\n"
    "                     seeds (null for a .torrent file), files (index, path, size) and\n"
    "                     file_count (every file, also those past the first 10000 listed)\n"
    "\n"
    "The DHT starts from QUIMB_DHT_BOOTSTRAP=HOST:PORT[,...] (default the public routers;\n"
    "off runs no DHT); the session listens on QUIMB_BT_LISTEN=HOST:PORT[,...] (default\n"
    "every address, a random port). Nothing listens before a fetch starts.\n"
    "\n"
    "Exit status: 0 the metadata came; 2 usage error (a link that is neither a magnet nor\n"
    "a .torrent link); 3 no metadata came in time, or the .torrent file could not be\n"
    "fetched or read; 130 or 143 interrupted by SIGINT or SIGTERM.\n";

namespace {

void Notice(const QString& text) {
    std::fprintf(stderr, "quimb-cli: %s\n", text.toUtf8().constData());
}

QByteArray JsonOf(const TorrentMetadata& metadata) {
    QJsonArray files;
    for (const TorrentFile& file : metadata.files)
        files.append(QJsonObject{{QStringLiteral("index"), file.index},
                                 {QStringLiteral("path"), file.path},
                                 {QStringLiteral("size"), file.size}});
    const auto swarm = [&metadata](int count) {
        return metadata.swarmSeen ? QJsonValue(count) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject object{
        {QStringLiteral("name"), metadata.name},
        {QStringLiteral("info_hash"),
         metadata.infoHashV1.isEmpty() ? metadata.infoHashV2 : metadata.infoHashV1},
        {QStringLiteral("size"), metadata.totalSize},
        {QStringLiteral("piece_size"), metadata.pieceSize},
        {QStringLiteral("peers"), swarm(metadata.peers)},
        {QStringLiteral("seeds"), swarm(metadata.seeds)},
        {QStringLiteral("files"), files},
        {QStringLiteral("file_count"), metadata.fileCount},
    };
    if (!metadata.infoHashV2.isEmpty())
        object.insert(QStringLiteral("info_hash_v2"), metadata.infoHashV2);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray TsvOf(const TorrentMetadata& metadata) {
    QByteArray out;
    for (const TorrentFile& file : metadata.files)
        out += QByteArray::number(file.index) + '\t' + QByteArray::number(file.size) + '\t' +
               EscapeCell(file.path) + '\n';
    return out;
}

}  // namespace

int RunInfoCommand(const QStringList& arguments, StopSignals& stop) {
    QCommandLineParser parser;
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("seconds"),
                                     QStringLiteral("seconds"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("tsv or json"),
                                    QStringLiteral("format"));
    QStringList links;
    if (int status = 0;
        !ParseCommandArguments(parser, {timeout, format}, arguments, kInfoUsage, links, status))
        return status;
    if (links.isEmpty()) return UsageError(CliText::tr("no link given"));
    if (links.size() > 1) return UsageError(CliText::tr("one link at a time"));
    const QString link = links.first().trimmed();
    if (!IsTorrent(KindOfLink(link, false)))
        return UsageError(
            CliText::tr("neither a magnet link nor an http(s) link to a "
                        ".torrent file"));
    const int timeoutMs = TimeoutMsOf(parser, timeout, TorrentMetadataSource::kDefaultTimeoutMs);
    if (timeoutMs < 0) return 2;
    bool json = false;
    if (parser.isSet(format)) {
        const QString value = parser.value(format);
        if (value != QStringLiteral("tsv") && value != QStringLiteral("json"))
            return UsageError(CliText::tr("--format needs tsv or json"));
        json = value == QStringLiteral("json");
    }
    const TorrentTools& torrents = RegisteredTorrentTools();
    for (const QString& problem : torrents.settingsProblems()) Notice(problem);

    int status = 3;
    {
        NetworkThread network;
        const std::unique_ptr<TorrentMetadataSource> source(torrents.metadata(network, nullptr));
        TorrentMetadataSource& fetcher = *source;
        fetcher.setTimeoutMs(timeoutMs);
        QObject::connect(
            &fetcher, &TorrentMetadataSource::fetched, &fetcher,
            [&status, json](const TorrentMetadata& metadata) {
                const QByteArray out = json ? JsonOf(metadata) : TsvOf(metadata);
                std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
                QString summary = CliText::tr("%1: %n files, %2 bytes", nullptr, metadata.fileCount)
                                      .arg(metadata.name, QString::number(metadata.totalSize));
                if (metadata.swarmSeen)
                    summary += CliText::tr(", %n peers, %1 seeds", nullptr, metadata.peers)
                                   .arg(metadata.seeds);
                std::fprintf(stderr, "%s\n", EscapeCell(summary).constData());
                status = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
                QCoreApplication::quit();
            });
        QObject::connect(&fetcher, &TorrentMetadataSource::failed, &fetcher,
                         [](const QString& reason, bool) {
                             Notice(reason);
                             QCoreApplication::quit();
                         });
        // Queued: a signal that came before the loop runs is handled as soon as it does.
        stop.watch(&fetcher, [&fetcher] {
            fetcher.cancel();
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        });
        fetcher.fetch(link);
        QCoreApplication::exec();
    }  // the torrent leaves the session, and the session ends with the network thread
    if (stop.signal() != 0) {
        Notice(CliText::tr("info interrupted"));
        return 128 + stop.signal();
    }
    return status;
}
