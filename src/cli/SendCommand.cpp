// quimb-cli send: links to the download servers of the settings file or QUIMB_DOWNLOADERS,
// each confirmed in the server's own list.
#include "cli/SendCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

#include "cli/CliUsageError.h"
#include "cli/CommandArguments.h"
#include "engine/downloaders/DownloadSender.h"
#include "engine/downloaders/DownloadServerSettings.h"
#include "engine/downloaders/SendPlan.h"
#include "engine/net/NetworkThread.h"

const char kSendUsage[] =
    "usage: quimb-cli send [--to NAME] [--timeout SECONDS] LINK...\n"
    "\n"
    "Sends magnet, ed2k and http(s) .torrent links to the user's own download servers\n"
    "(aria2, qBittorrent, Transmission, aMule) and waits until each server lists the\n"
    "link's hash. Prints one line per link: the link, the server's name and \"sent\" or the\n"
    "reason, separated by TAB.\n"
    "\n"
    "  --to NAME          the server named NAME (default: for each link the first server\n"
    "                     that takes its kind)\n"
    "  --timeout SECONDS  how long a server has to answer and list the links (default 10)\n"
    "\n"
    "The servers come from the downloaders section of ~/.config/Quimb/Quimb.conf (the\n"
    "window's settings dialog edits it), or from QUIMB_DOWNLOADERS=NAME=ADDRESS[,...],\n"
    "which replaces them; a comma or '=' inside an address is written %2C or %3D:\n"
    "  aria2+http://[token:SECRET@]HOST:PORT/jsonrpc\n"
    "  qbittorrent+http://USER:PASS@HOST:PORT\n"
    "  transmission+http://[USER:PASS@]HOST:PORT/transmission/rpc\n"
    "  amule+ec://:PASS@HOST:PORT\n"
    "and +https instead of +http where the client serves TLS.\n"
    "\n"
    "Exit status: 0 every link was sent and confirmed; 2 usage error (no server takes a\n"
    "link's kind, no server has that name); 3 some link was not confirmed.\n";

namespace {

void Notice(const QString& text) {
    std::fprintf(stderr, "quimb-cli: %s\n", text.toUtf8().constData());
}

// A cell on one line: TAB, CR, LF and other controls written as \xHH.
QByteArray Cell(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
            out += "\\x" +
                   QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QList<DownloadServerAddress> ConfiguredServers() {
    QStringList problems;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Quimb/Quimb.conf");
    QSettings file(path, QSettings::NativeFormat);
    const auto servers =
        DownloadServersFromEnvironment(ReadDownloadServers(file, &problems), &problems);
    for (const QString& problem : std::as_const(problems)) Notice(problem);
    return servers;
}

}  // namespace

int RunSendCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("a server's name"),
                                QStringLiteral("name"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("seconds"),
                                     QStringLiteral("seconds"));
    QStringList links;
    if (int status = 0;
        !ParseCommandArguments(parser, {to, timeout}, arguments, kSendUsage, links, status))
        return status;
    if (links.isEmpty()) return UsageError(CliText::tr("no link given"));
    const int timeoutMs = TimeoutMsOf(parser, timeout, DownloadSender::kDefaultTimeoutMs);
    if (timeoutMs < 0) return 2;
    if (parser.isSet(to) && parser.value(to).isEmpty())
        return UsageError(CliText::tr("--to needs a server's name"));

    const QList<DownloadServerAddress> servers = ConfiguredServers();
    if (servers.isEmpty())
        return UsageError(CliText::tr("no download server is set (settings dialog or %1)")
                              .arg(QLatin1String(kDownloadersVariable)));
    const SendPlan plan = PlanSend(links, servers, parser.value(to));
    if (!plan.error.isEmpty()) return UsageError(plan.error);

    NetworkThread network;
    DownloadSender sender(network);
    sender.setTimeoutMs(timeoutMs);
    QList<SendOutcome> outcomes;
    QObject::connect(&sender, &DownloadSender::sent, &sender,
                     [&outcomes](const QList<SendOutcome>& sent) {
                         outcomes = sent;
                         QCoreApplication::quit();
                     });
    sender.send(servers, plan);
    QCoreApplication::exec();

    bool allSent = !outcomes.isEmpty();
    for (const SendOutcome& outcome : std::as_const(outcomes)) {
        allSent = allSent && outcome.sent;
        const QByteArray line = Cell(outcome.link) + '\t' + Cell(outcome.server) + '\t' +
                                (outcome.sent ? QByteArray("sent") : Cell(outcome.reason)) + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    }
    std::fflush(stdout);
    return allSent ? 0 : 3;
}
