// quimb-cli play: a torrent's file streamed to a player while it arrives.
#include "cli/PlayCommand.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

#include "cli/CliUsageError.h"
#include "cli/CommandArguments.h"
#include "cli/StopSignals.h"
#include "engine/net/NetworkThread.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/results/LinkKind.h"
#include "engine/results/SearchResult.h"
#include "engine/settings/StreamPlayer.h"

const char kPlayUsage[] =
    "usage: quimb-cli play [--file N] [--url-only] LINK\n"
    "\n"
    "Plays a torrent while it arrives. LINK is a magnet link or an http(s) link to a\n"
    ".torrent file. Quimb fetches the torrent's metadata, takes its largest video file\n"
    "(or file N), downloads that file alone into the play cache, its first and last\n"
    "pieces first and then the pieces just ahead of where the player reads, and serves it\n"
    "on 127.0.0.1 under an address no other program can guess. The address is the first\n"
    "line on stdout.\n"
    "\n"
    "  --file N     play the torrent's file N (its index, as quimb-cli info lists it)\n"
    "  --url-only   start no player: serve the stream until SIGINT or SIGTERM\n"
    "\n"
    "Without --url-only, the player starts with the address as its one argument, and\n"
    "quimb-cli ends when the player does. The player is player/streamCommand of\n"
    "~/.config/Quimb/Quimb.conf (a command in which {link} stands for the address and\n"
    "{name} for the file's name, each one whole argument), else the program named by\n"
    "QUIMB_PLAYER or player/program, else the first of mpv, vlc, celluloid, smplayer and\n"
    "totem on PATH. On a terminal, stderr shows how the download goes.\n"
    "\n"
    "The content stays in the play cache, $XDG_CACHE_HOME/Quimb/play (~/.cache/Quimb/play),\n"
    "which holds at most play/cacheLimit of the settings file or QUIMB_PLAY_CACHE_LIMIT\n"
    "(bytes, or a number with K, M, G or T; default 4G): the least recently played go first,\n"
    "and stderr says when the limit cannot be kept. File names from the torrent are made\n"
    "safe inside the cache. The DHT's first contacts and the listen address come from\n"
    "QUIMB_DHT_BOOTSTRAP and QUIMB_BT_LISTEN (host:port,...).\n"
    "\n"
    "Exit status: 0 the player has ended; 2 usage error (a link that is neither a magnet\n"
    "nor a .torrent link, a file N the torrent does not have); 3 no metadata within 60 s,\n"
    "or the torrent could not be played; 1 no player could be started; 130 or 143 stopped\n"
    "by SIGINT or SIGTERM.\n";

namespace {

void Notice(const QString& text) {
    std::fprintf(stderr, "quimb-cli: %s\n", text.toUtf8().constData());
}

// The settings file's values for play: the player and the cache's limit.
struct PlaySettings {
    StreamPlayerSettings player;
    QString cacheLimit;
};

PlaySettings ReadPlaySettings() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Quimb/Quimb.conf");
    const QSettings file(path, QSettings::NativeFormat);
    PlaySettings settings;
    StreamPlayerSettings player;
    player.program = file.value(QLatin1String(StreamPlayerSettings::kProgramKey)).toString();
    player.commandTemplate =
        file.value(QLatin1String(StreamPlayerSettings::kTemplateKey)).toString();
    settings.player = StreamPlayerSettings::fromEnvironment(player);
    settings.cacheLimit = file.value(QLatin1String(kPlayCacheLimitKey)).toString();
    return settings;
}

// One line of how the play goes, for a terminal.
QString StateLine(const TorrentStreamState& state) {
    const auto size = [](qint64 bytes) {
        return ByteSizeText(static_cast<std::uint64_t>(std::max<qint64>(bytes, 0)));
    };
    if (!state.metadata)
        return CliText::tr("fetching the torrent's metadata, %n peers found", nullptr,
                           state.peersFound);
    const int percent =
        state.fileSize > 0 ? static_cast<int>(state.readyBytes * 100 / state.fileSize) : 100;
    return CliText::tr("%1%2 of %3 ready (%4%), %5/s, %n peers (%6 seeds)", nullptr, state.peers)
        .arg(state.buffering ? CliText::tr("buffering: ") : QString(), size(state.readyBytes),
             size(state.fileSize))
        .arg(percent)
        .arg(size(state.downloadRate))
        .arg(state.seeds);
}

}  // namespace

int RunPlayCommand(const QStringList& arguments, StopSignals& stop) {
    QCommandLineParser parser;
    const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("a file's index"),
                                  QStringLiteral("n"));
    const QCommandLineOption urlOnly(QStringLiteral("url-only"), QStringLiteral("no player"));
    QStringList links;
    if (int status = 0;
        !ParseCommandArguments(parser, {file, urlOnly}, arguments, kPlayUsage, links, status))
        return status;
    if (links.size() != 1) return UsageError(CliText::tr("play takes one link"));
    const QString link = links.first().trimmed();
    if (!IsTorrent(KindOfLink(link, false)))
        return UsageError(CliText::tr("neither a magnet link nor a link to a .torrent file"));
    TorrentPlayRequest request;
    request.link = link;
    if (parser.isSet(file)) {
        bool ok = false;
        request.fileIndex = parser.value(file).trimmed().toInt(&ok);
        if (!ok || request.fileIndex < 0)
            return UsageError(CliText::tr("--file needs a file's index (0, 1, ...)"));
    }
    const bool serveOnly = parser.isSet(urlOnly);
    const PlaySettings settings = ReadPlaySettings();
    request.cacheLimit = settings.cacheLimit;

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int status = 0;
    NetworkThread network;
    const std::unique_ptr<TorrentStreamPlay> playing(
        RegisteredTorrentTools().play(network, nullptr));
    TorrentStreamPlay& play = *playing;
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto end = [&status](int exitStatus) {
        status = exitStatus;
        QCoreApplication::quit();
    };
    QObject::connect(&play, &TorrentStreamPlay::started, &play,
                     [&](const QUrl& url, const TorrentStreamFile& chosen) {
                         const QByteArray line = url.toString(QUrl::FullyEncoded).toUtf8() + '\n';
                         std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()),
                                     stdout);
                         std::fflush(stdout);
                         if (serveOnly) return;
                         QString error;
                         QStringList command = StreamPlayerCommand(
                             settings.player, url, QFileInfo(chosen.path).fileName(), &error);
                         if (command.isEmpty()) {
                             Notice(error);
                             return end(1);
                         }
                         player.setProgram(command.takeFirst());
                         player.setArguments(command);
                         player.start();
                     });
    QObject::connect(&player, &QProcess::errorOccurred, &play, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        Notice(CliText::tr("the player %1 cannot be started: %2")
                   .arg(player.program(), player.errorString()));
        end(1);
    });
    QObject::connect(&player, &QProcess::finished, &play,
                     [&](int exitCode, QProcess::ExitStatus exitStatus) {
                         if (exitStatus != QProcess::NormalExit)
                             Notice(CliText::tr("the player ended abnormally"));
                         else if (exitCode != 0)
                             Notice(CliText::tr("the player ended with status %1").arg(exitCode));
                         end(0);
                     });
    QObject::connect(&play, &TorrentStreamPlay::failed, &play,
                     [&](const QString& reason, TorrentStreamFailure failure) {
                         Notice(reason);
                         end(failure == TorrentStreamFailure::NoSuchFile ? 2 : 3);
                     });
    QObject::connect(&play, &TorrentStreamPlay::notice, &play, &Notice);
    if (terminal) {
        QObject::connect(
            &play, &TorrentStreamPlay::stateChanged, &play, [](const TorrentStreamState& state) {
                std::fprintf(stderr, "\r\033[K%s", StateLine(state).toUtf8().constData());
            });
    }
    stop.watch(&play, [&] { end(128 + stop.signal()); });
    play.start(request);
    if (stop.signal() == 0) QCoreApplication::exec();
    if (terminal) std::fputs("\r\033[K", stderr);
    play.stop();
    if (player.state() != QProcess::NotRunning) {
        player.terminate();
        if (!player.waitForFinished(3000)) player.kill();
        player.waitForFinished(1000);
    }
    return status;
}
