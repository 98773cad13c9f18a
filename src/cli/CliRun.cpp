// quimb-cli: the engine without a window. Runs the start-up sequence, one search, and prints
// the final result list (or each row as it comes) as TAB-separated lines or JSON Lines.
#include "cli/CliRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/CliUsageError.h"
#include "cli/InfoCommand.h"
#include "cli/PlayCommand.h"
#include "cli/SendCommand.h"
#include "cli/StopSignals.h"
#include "cli/TsvCell.h"
#include "engine/net/HttpRequester.h"
#include "engine/net/HttpSettings.h"
#include "engine/registry/EngineHost.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/search/HostReport.h"
#include "engine/search/Search.h"
#include "engine/search/SearchTexts.h"
#include "engine/settings/LocalSources.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/settings/UiLanguage.h"
#include "engine/startup/StartupSequence.h"
#include "engine/text/TextCut.h"

namespace {

// What a user with nothing set up is told to set up.
const char kSetUpHelp[] = QT_TRANSLATE_NOOP(
    "CliText",
    "nothing to search yet: Quimb searches what you set up. Name a Torznab indexer\n"
    "(QUIMB_TORZNAB=URL|KEY, or run Jackett or Prowlarr on this machine), an eD2k server\n"
    "list (--server-met FILE, or aMule's ~/.aMule/server.met) or Kad contacts\n"
    "(--kad-nodes FILE, or aMule's ~/.aMule/nodes.dat), then search with --engine all.");

const char kUsage[] = QT_TRANSLATE_NOOP(
    "CliText",
    "usage: quimb-cli search [--engine %ENGINES%|all|ID,ID...] [--server-met FILE]\n"
    "                        [--format tsv|json] [--stream] [--category N]\n"
    "                        [--kad-nodes FILE] [--type TYPE] [--min-size SIZE]\n"
    "                        [--max-size SIZE] [--ext EXT] [--min-sources N] KEYWORD\n"
    "       quimb-cli send [--to NAME] [--timeout SECONDS] LINK...\n"
    "       quimb-cli info [--timeout SECONDS] [--format tsv|json] LINK\n"
    "       quimb-cli play [--file N] [--url-only] LINK\n"
    "%ENGINE_COMMANDS%"
    "       quimb-cli --help | --version\n"
    "\n"
    "Runs Quimb's start-up sequence and one search, then prints every row of the result\n"
    "list on stdout: file name, size, sources, link, separated by TAB (UTF-8). Backslash,\n"
    "TAB, CR, LF and NUL inside a cell are written \\\\, \\t, \\r, \\n, \\0, every other\n"
    "control character (0x01-0x1f, 0x7f) as \\x and two lower-case hex digits (ESC is\n"
    "\\x1b). The count text and notices go to stderr. The engine is magnet unless\n"
    "--engine names another.\n"
    "\n"
    "  --engine all       every engine with something to ask (Torznab with indexers, Kad\n"
    "                     with contacts) at once, in one list; --engine ID,ID... (a comma\n"
    "                     list) the engines named. With more than one engine, rows of the\n"
    "                     same file are printed once with the sources of all of them added\n"
    "                     up: eD2k rows with the same eD2k hash, torrent rows with the same\n"
    "                     btih (never an eD2k row with a torrent row); a row without a\n"
    "                     readable hash is printed once per link\n"
    "  --server-met FILE  the eD2k servers of this server.met file join the list from the\n"
    "                     service host (default: QUIMB_SERVER_MET; at most 100 servers)\n"
    "  --kad-nodes FILE   the Kad engine starts from this nodes.dat (default:\n"
    "                     QUIMB_KAD_NODES, else the one saved in ~/.local/share/Quimb)\n"
    "  --format json      JSON Lines instead: one object per row with name, size (bytes,\n"
    "                     null when unknown or the site gives only a text), size_text,\n"
    "                     sources and complete_sources (numbers, null for magnet rows),\n"
    "                     link and engine (its id, as --engine names it); torznab rows\n"
    "                     add seeders and peers\n"
    "  --stream           print each row as soon as it arrives (arrival order, flushed\n"
    "                     per row) instead of the list at the end; a JSON row also has\n"
    "                     position, its index in the list. When a row takes in another\n"
    "                     row of the same file, it is printed again with the new sums (in\n"
    "                     JSON with the same position; in TSV, the later line of a link\n"
    "                     stands). The search stops when the reader of the pipe goes away.\n"
    "  --category N       the engine's category id (Torznab: 2000 films, 3000 audio, 5000\n"
    "                     TV, 7000 books); every category unless given\n"
    "\n"
    "For eD2k servers and Kad the keyword may be an expression: AND, OR and NOT (in\n"
    "capitals, between words; NOT means without), parentheses, and \"quoted phrases\".\n"
    "One they could not read is refused before it is sent (exit 2, the fault on stderr):\n"
    "an operator without a term on each side, an odd quote, an unmatched parenthesis,\n"
    "groups nested more than 32 deep, more than 100 terms, no word at all. Other engines\n"
    "take the keyword as typed. These limits go with it to eD2k servers and Kad nodes, and\n"
    "every engine's rows are held to them as they arrive (an engine that cannot send\n"
    "them is named on stderr); a row that does not tell its size, sources or type (by\n"
    "its name's extension) is kept:\n"
    "  --type TYPE        video, audio, image, doc, program or archive (or 视频, 音频,\n"
    "                     图片, 文档, 程序, 压缩包)\n"
    "  --min-size SIZE    at least SIZE: bytes, or a number with K, M, G or T (1024\n"
    "  --max-size SIZE    multiples: 700M, 4G, 1.5G); at most SIZE\n"
    "  --ext EXT          files with this extension (mkv, iso; without the dot)\n"
    "  --min-sources N    files with at least N sources\n"
    "\n"
    "Hosts come from QUIMB_SERVICE_HOST, QUIMB_STATS_HOST, QUIMB_MAGNET_HOST (host or\n"
    "host:port), the Torznab indexers from QUIMB_TORZNAB (URL|KEY[,URL|KEY...]). A host\n"
    "that cannot be reached is named on stderr with the reason (an indexer by its address,\n"
    "never its key).\n"
    "\n"
    "Exit status: 0 the search ran (with or without rows; hosts that failed are named on\n"
    "stderr); 2 usage error (a --server-met file that cannot be read included); 3 no host\n"
    "answered and no row was found; 1 the rows could not be written to stdout (a full disk,\n"
    "a closed stdout: named on stderr; the search ends at the first failed write); 130 or 143\n"
    "interrupted by SIGINT or SIGTERM (the rows found so far are printed). A reader of a pipe\n"
    "that goes away ends quimb-cli by SIGPIPE, or with 1 when SIGPIPE is ignored.\n");

void Notice(const QString& text) {
    std::fprintf(stderr, "quimb-cli: %s\n", text.toUtf8().constData());
}

// stdout, keeping its first write error: rows that cannot be written end the search, and the
// exit status says so rather than the rows vanishing.
class Output {
public:
    // Writes bytes into stdout's buffer; false once any write has failed.
    bool write(const QByteArray& bytes) {
        if (m_error != 0) return false;
        const auto size = static_cast<std::size_t>(bytes.size());
        if (std::fwrite(bytes.constData(), 1, size, stdout) != size) keep(errno);
        return m_error == 0;
    }
    // Writes out the buffer; false once any write has failed.
    bool flush() {
        if (m_error == 0 && std::fflush(stdout) != 0) keep(errno);
        return m_error == 0;
    }
    // Flushes, and names a failure on stderr: the status to exit with then (1), else status.
    int finish(int status) {
        if (flush()) return status;
        Notice(CliText::tr("cannot write to stdout: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(m_error))));
        return 1;
    }

private:
    void keep(int error) { m_error = error != 0 ? error : EIO; }

    int m_error = 0;
};

// The start-up sequence's window, told on stderr.
class CliStartupWindow : public StartupWindow {
public:
    void navigateAdPage(const QString&) override {}
    bool askUpdate(const QString& published) override {
        Notice(CliText::tr("有新版本：%1（当前 %2）")
                   .arg(PrintableServerText(published.trimmed()), GetOwnVersionText()));
        return false;
    }
    void openUpdateArchive(const QString&) override {}
    void endDialogOk() override {}
    void reportFailure(const QString& host, const QString& reason) override {
        Notice(host + QStringLiteral(": ") + reason);
        m_failedHosts << host;
    }
    bool failed(const QString& host) const { return m_failedHosts.contains(host); }

private:
    QStringList m_failedHosts;
};

// One row as a JSON object on one line; with a position, the row's index in the list too.
QByteArray JsonLine(const SearchResult& row, std::optional<int> position = {}) {
    // A number past qint64 would print wrapped: it is unknown instead.
    const auto number = [](const auto& value) {
        return value && static_cast<std::uint64_t>(*value) <= row_bounds::kMaxSize
                   ? QJsonValue(static_cast<qint64>(*value))
                   : QJsonValue(QJsonValue::Null);
    };
    QJsonObject object{
        {QStringLiteral("name"), row.name},
        {QStringLiteral("size"), number(row.size)},
        {QStringLiteral("size_text"), ResultSizeText(row)},
        {QStringLiteral("sources"), number(row.sources)},
        {QStringLiteral("complete_sources"), number(row.completeSources)},
        {QStringLiteral("link"), row.link},
        {QStringLiteral("engine"), row.engine},
    };
    if (position) object.insert(QStringLiteral("position"), *position);
    // Torrent indexers' counts, only on the rows that have them.
    if (row.seeders) object.insert(QStringLiteral("seeders"), number(row.seeders));
    if (row.peers) object.insert(QStringLiteral("peers"), number(row.peers));
    // A row that took in rows of the same file: their links, which fetch it too.
    if (!row.otherLinks.isEmpty())
        object.insert(QStringLiteral("other_links"), QJsonArray::fromStringList(row.otherLinks));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// One row as four TAB-separated cells.
QByteArray TsvLine(const SearchResult& row) {
    return EscapeCell(row.name) + '\t' + EscapeCell(ResultSizeText(row)) + '\t' +
           EscapeCell(ResultSourcesText(row)) + '\t' + EscapeCell(row.link) + '\n';
}

// The engines this program offers (the registry's, or a test's).
const QList<EngineRegistration>* g_engines = nullptr;

// The engines' ids, as the usage names them.
QString EngineIds() {
    QStringList ids;
    for (const EngineRegistration& engine : *g_engines) ids << engine.id;
    return ids.join(QStringLiteral(", "));
}

// The usage, with the registered engines' ids.
QByteArray Usage() {
    QString ids = EngineIds();
    ids.replace(QStringLiteral(", "), QStringLiteral("|"));
    // quimb-cli ID NAME|NAME ...: the engines' own commands, each described after search's.
    QString commands;
    for (const EngineRegistration& engine : *g_engines) {
        QStringList names;
        for (const EngineCommand& command : engine.commands) names << command.name;
        if (!names.isEmpty())
            commands +=
                QStringLiteral("       quimb-cli %1 %2 ...\n").arg(engine.id, names.join(u'|'));
    }
    return CliText::tr(kUsage)
        .toUtf8()
        .replace("%ENGINES%", ids.toUtf8())
        .replace("%ENGINE_COMMANDS%", commands.toUtf8());
}

// The commands there are: the program's own and those of the engines (dht).
QStringList CommandNames() {
    QStringList names = {QStringLiteral("search"), QStringLiteral("send"), QStringLiteral("info"),
                         QStringLiteral("play")};
    for (const EngineRegistration& engine : *g_engines)
        if (!engine.commands.isEmpty()) names << engine.id;
    return names;
}

// quimb-cli ID COMMAND...: a command an engine offers, with the engine's settings as the
// environment gives them.
int RunEngineCommand(const EngineRegistration& engine, const QStringList& arguments,
                     StopSignals& stop) {
    QStringList names;
    for (const EngineCommand& command : engine.commands) names << command.name;
    const QString word = arguments.value(2);
    if (word.isEmpty() || word == u"-h" || word == u"--help") {
        for (qsizetype i = 0; i < engine.commands.size(); ++i) {
            if (i > 0) std::fputs("\n", stdout);
            std::fputs(engine.commands[i].usage.toUtf8().constData(), stdout);
        }
        if (!word.isEmpty()) return 0;
        return UsageError(CliText::tr("%1 needs a command (%2)")
                              .arg(engine.id, names.join(QStringLiteral(", "))));
    }
    for (const EngineCommand& command : engine.commands) {
        if (command.name != word) continue;
        EngineCommandContext context;
        context.arguments = arguments.mid(2);
        context.values = ResolveEngineSettings(engine.settings);
        context.watchStop = [&stop](QObject* on, const std::function<void()>& stopped) {
            stop.watch(on, stopped);
        };
        context.stoppedBy = [&stop] { return stop.signal(); };
        return command.run(context);
    }
    return UsageError(CliText::tr("unknown command '%1 %2' (%1 commands: %3)")
                          .arg(engine.id, word, names.join(QStringLiteral(", "))));
}

// --engine's value: one id, "all" (every engine, the registry's order; narrowed later to those
// with something to ask) or ids separated by commas (each once, in the order given). Returns
// false when it names an engine not offered.
bool ParseEngineList(const QString& value, QStringList& ids) {
    ids.clear();
    if (value == QStringLiteral("all")) {
        for (const EngineRegistration& engine : *g_engines) ids << engine.id;
        return !ids.isEmpty();
    }
    for (const QString& id : value.split(u',')) {
        if (FindEngine(*g_engines, id) == nullptr) return false;
        if (!ids.contains(id)) ids << id;
    }
    return true;
}

// With --stream: each row on stdout as it comes, flushed at once. Stops the search when the
// reader of a pipe has gone, so that "| head" ends as soon as it has its lines.
class RowStreamer {
public:
    RowStreamer(Search& search, bool json, Output& out)
        : m_json(json), m_search(search), m_out(out) {
        QObject::connect(&search, &Search::rowsAppended, &m_context, [this](int first, int count) {
            for (int row = first; row < first + count; ++row) Print(*m_search.store().at(row), row);
        });
        QObject::connect(&search, &Search::rowChanged, &m_context,
                         [this](int index, const SearchResult& row) { Print(row, index); });
        struct stat status {};
        if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
        // A pipe's writing end never has data to read: the notifier fires on its error alone,
        // when the reader has closed it.
        m_readerGone = std::make_unique<QSocketNotifier>(STDOUT_FILENO, QSocketNotifier::Read);
        QObject::connect(m_readerGone.get(), &QSocketNotifier::activated, &m_context, [this] {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0) Stop();
        });
    }

private:
    void Print(const SearchResult& row, int position) {
        if (m_stopped) return;
        const QByteArray line = m_json ? JsonLine(row, position) : TsvLine(row);
        if (!m_out.write(line) || !m_out.flush()) Stop();
    }
    void Stop() {
        m_stopped = true;
        if (m_readerGone) m_readerGone->setEnabled(false);
        m_search.cancel();
    }

    QObject m_context;  // the connections end with the streamer
    bool m_json;
    Search& m_search;
    Output& m_out;
    bool m_stopped = false;
    std::unique_ptr<QSocketNotifier> m_readerGone;
};

struct Options {
    QStringList engines;  // empty: the registry's first engine
    bool json = false;
    bool stream = false;
    bool allEngines = false;
    QString serverMet;
    QString kadNodes;
    QString keyword;
    QString category;
    SearchConstraints constraints;
};

// Reads the command line into options. Returns the exit status when the program ends here
// (--help, --version, a usage error), -1 when a search is to run.
int ParseArguments(const QStringList& arguments, Options& options, Output& out) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("this text"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("the version"));
    // The usage text is our own (kUsage); the descriptions here only name the values.
    const QCommandLineOption engine(QStringLiteral("engine"), QStringLiteral("magnet or ed2k"),
                                    QStringLiteral("engine"));
    const QCommandLineOption serverMet(QStringLiteral("server-met"),
                                       QStringLiteral("a server.met file"), QStringLiteral("file"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("tsv or json"),
                                    QStringLiteral("format"));
    const QCommandLineOption stream(QStringLiteral("stream"),
                                    QStringLiteral("each row as it arrives"));
    const QCommandLineOption category(QStringLiteral("category"),
                                      QStringLiteral("an engine's category id"),
                                      QStringLiteral("id"));
    const QCommandLineOption kadNodes(QStringLiteral("kad-nodes"),
                                      QStringLiteral("a nodes.dat file"), QStringLiteral("file"));
    const QCommandLineOption type(QStringLiteral("type"), QStringLiteral("a file type"),
                                  QStringLiteral("type"));
    const QCommandLineOption minSize(QStringLiteral("min-size"), QStringLiteral("a size"),
                                     QStringLiteral("size"));
    const QCommandLineOption maxSize(QStringLiteral("max-size"), QStringLiteral("a size"),
                                     QStringLiteral("size"));
    const QCommandLineOption ext(QStringLiteral("ext"), QStringLiteral("an extension"),
                                 QStringLiteral("ext"));
    const QCommandLineOption minSources(QStringLiteral("min-sources"),
                                        QStringLiteral("a number of sources"), QStringLiteral("n"));
    parser.addOptions({help, version, engine, serverMet, format, stream, category, kadNodes, type,
                       minSize, maxSize, ext, minSources});
    if (!parser.parse(arguments)) return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        out.write(Usage());
        out.write("\n");
        out.write(kSendUsage);
        out.write("\n");
        out.write(kInfoUsage);
        out.write("\n");
        out.write(kPlayUsage);
        for (const EngineRegistration& engine : *g_engines) {
            for (const EngineCommand& command : engine.commands) {
                out.write("\n");
                out.write(command.usage.toUtf8());
            }
        }
        return out.finish(0);
    }
    if (parser.isSet(version)) {
        out.write("quimb-cli " + GetOwnVersionText().toUtf8() + '\n');
        return out.finish(0);
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty() || words[0].isEmpty())
        return UsageError(CliText::tr("a command is needed (search, send, info, play or dht)"));
    // send is told apart by the first argument alone: its options are not search's.
    if (words[0] == QStringLiteral("send") || words[0] == QStringLiteral("info") ||
        words[0] == QStringLiteral("play"))
        return UsageError(CliText::tr("%1's options go after it: quimb-cli %1 [OPTIONS] %2")
                              .arg(words[0], words[0] == QStringLiteral("send")
                                                 ? QStringLiteral("LINK...")
                                                 : QStringLiteral("LINK")));
    if (words[0] == QStringLiteral("dht"))
        return UsageError(CliText::tr("dht needs a command: quimb-cli dht crawl [OPTIONS]"));
    if (words[0] != QStringLiteral("search"))
        return UsageError(CliText::tr("unknown command '%1' (commands: %2)")
                              .arg(words[0], CommandNames().join(QStringLiteral(", "))));
    if (words.size() > 2)
        return UsageError(CliText::tr("more than one keyword (quote a keyword with spaces)"));
    if (words.size() < 2 || words[1].isEmpty()) return UsageError(CliText::tr("no keyword given"));
    options.keyword = words[1];
    options.allEngines = parser.isSet(engine) && parser.value(engine) == QStringLiteral("all");
    if (parser.isSet(engine) && !ParseEngineList(parser.value(engine), options.engines))
        return UsageError(CliText::tr("--engine needs all, or one or more (with commas) of: %1")
                              .arg(EngineIds()));
    if (options.engines.isEmpty()) options.engines = QStringList{g_engines->constFirst().id};
    // An engine named on its own that the keyword gives nothing to ask (Kad without a word to
    // look up).
    if (!options.allEngines) {
        for (const QString& id : std::as_const(options.engines)) {
            const EngineRegistration* engine = FindEngine(*g_engines, id);
            if (engine == nullptr || !engine->keywordProblem) continue;
            if (const QString problem = engine->keywordProblem(options.keyword); !problem.isEmpty())
                return UsageError(problem);
        }
    }
    options.stream = parser.isSet(stream);
    if (parser.isSet(format)) {
        const QString value = parser.value(format);
        if (value != QStringLiteral("tsv") && value != QStringLiteral("json"))
            return UsageError(CliText::tr("--format needs tsv or json"));
        options.json = value == QStringLiteral("json");
    }
    if (parser.isSet(category)) {
        options.category = parser.value(category).trimmed();
        static const QRegularExpression ids(QStringLiteral("^\\d{1,9}(,\\d{1,9})*$"));
        if (!ids.match(options.category).hasMatch())
            return UsageError(CliText::tr("--category needs a category number such as 2000"));
    }
    if (parser.isSet(serverMet)) {
        options.serverMet = parser.value(serverMet);
        if (options.serverMet.isEmpty())
            return UsageError(CliText::tr("--server-met needs a file"));
    }
    if (parser.isSet(kadNodes)) {
        options.kadNodes = parser.value(kadNodes);
        if (options.kadNodes.isEmpty()) return UsageError(CliText::tr("--kad-nodes needs a file"));
    }
    SearchConstraints& constraints = options.constraints;
    if (parser.isSet(type)) {
        const std::optional<FileType> fileType = ParseFileType(parser.value(type));
        if (!fileType)
            return UsageError(
                CliText::tr("--type needs video, audio, image, doc, program or archive"));
        constraints.fileType = *fileType;
    }
    for (const auto& [option, size] :
         {std::pair{&minSize, &constraints.minSize}, std::pair{&maxSize, &constraints.maxSize}}) {
        if (!parser.isSet(*option)) continue;
        *size = ParseSize(parser.value(*option));
        if (!*size)
            return UsageError(CliText::tr("--%1 needs a size such as 700M, 4G or a number of "
                                          "bytes")
                                  .arg(option->names().first()));
    }
    if (constraints.minSize && constraints.maxSize && *constraints.minSize > *constraints.maxSize)
        return UsageError(CliText::tr("--min-size is above --max-size"));
    if (parser.isSet(ext)) {
        QString value = parser.value(ext).trimmed();
        if (value.startsWith(QLatin1Char('.'))) value.remove(0, 1);
        static const QRegularExpression extension(QStringLiteral("^[^\\s./\\\\]{1,32}$"));
        if (!extension.match(value).hasMatch())
            return UsageError(CliText::tr("--ext needs an extension such as mkv"));
        constraints.extension = value;
    }
    if (parser.isSet(minSources)) {
        bool ok = false;
        const uint count = parser.value(minSources).trimmed().toUInt(&ok);
        if (!ok) return UsageError(CliText::tr("--min-sources needs a number"));
        constraints.minSources = count;
    }
    return -1;
}

}  // namespace

int RunQuimbCli(int argc, char** argv, const QList<EngineRegistration>& engineList) {
    g_engines = &engineList;
    StopSignals stop;
    QCoreApplication app(argc, argv);
    // QUIMB_LANG, else the locale (LC_ALL, LC_MESSAGES, LANG). Qt's own messages (the
    // command line parser's) stay in English, as the CLI's source texts are.
    const UiLanguage language(UiLanguage::choose(), false);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments[1] == QStringLiteral("info"))
        return RunInfoCommand(arguments, stop);
    if (arguments.size() > 1 && arguments[1] == QStringLiteral("send")) {
        // A send has no rows to print when stopped: a signal ends it as it normally would.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        return RunSendCommand(arguments);
    }
    if (arguments.size() > 1 && arguments[1] == QStringLiteral("play"))
        return RunPlayCommand(arguments, stop);
    if (arguments.size() > 1) {
        const EngineRegistration* engine = FindEngine(engineList, arguments[1]);
        if (engine != nullptr && !engine->commands.isEmpty())
            return RunEngineCommand(*engine, arguments, stop);
    }
    Options options;
    Output out;
    if (const int status = ParseArguments(QCoreApplication::arguments(), options, out); status >= 0)
        return status;
    QString serverMet = options.serverMet;

    const ServiceHosts hosts = ServiceHosts::fromEnvironment();
    HttpSettings http;
    http.userAgent = AgentNameOf(QCoreApplication::applicationFilePath());
    // Certificate authorities HTTPS trusts besides the system's (a test network's own).
    http.caFile = qEnvironmentVariable("QUIMB_CA_FILE");

    // What the user already runs (aMule's lists, a Jackett or Prowlarr here) stands in for the
    // settings left unset; QUIMB_LOCAL_SOURCES=off leaves it out.
    QList<LocalSource> localSources;
    if (qEnvironmentVariable("QUIMB_LOCAL_SOURCES") != QLatin1String("off")) {
        localSources = FindLocalSources(QDir::homePath());
        HttpRequester prowlarr;
        QEventLoop loop;
        ResolveProwlarrIndexers(prowlarr, localSources, http,
                                [&](const QList<LocalSource>& resolved) {
                                    localSources = resolved;
                                    loop.quit();
                                });
        stop.watch(&loop, [&] {
            prowlarr.cancelAll();
            loop.quit();
        });
        if (!stop.stopped()) loop.exec();
    }
    const auto localValue = [&localSources](const QString& key) {
        return LocalSourceValue(localSources, key);
    };
    const auto announce = [&localSources](const QString& key) {
        for (const LocalSource& source : localSources)
            if (source.key == key) Notice(CliText::tr("using %1").arg(LocalSourceText(source)));
    };

    // A file named on the command line must be readable; one named by the variable is a
    // wish, and a problem with it only a warning.
    const bool namedHere = !serverMet.isEmpty();
    if (!namedHere) serverMet = hosts.serverMet;
    if (serverMet.isEmpty()) serverMet = localValue(QStringLiteral("ed2k/serverMet"));
    const bool serverMetIsLocal = !namedHere && hosts.serverMet.isEmpty() && !serverMet.isEmpty();
    QByteArray serverMetData;
    if (!serverMet.isEmpty()) {
        QString error;
        if (!ReadServerListFile(serverMet, serverMetData, error)) {
            if (namedHere) return UsageError(error);
            Notice(error);
            serverMet.clear();
        }
    }

    CliStartupWindow startup;
    // The engines, before anything goes out: a keyword their hosts could not read is refused
    // at once. The settings come from the environment alone (the settings file is the
    // window's), and those left unset take what the local sources give (Kad contacts,
    // indexers). The command line's nodes.dat wins over the variable.
    if (!options.kadNodes.isEmpty())
        qputenv("QUIMB_KAD_NODES", QFile::encodeName(options.kadNodes));
    QStringList localKeys;
    if (serverMetIsLocal) localKeys << QStringLiteral("ed2k/serverMet");
    const auto settingValue = [&](const QString& key) {
        const QString value = localValue(key);
        if (!value.isEmpty()) localKeys << key;
        return value;
    };
    auto engines = std::make_unique<EngineHost>(engineList, http, settingValue);
    // "all": the engines whose settings give them something to ask (no Torznab indexers, no
    // Kad contacts: left out rather than reported as failing).
    if (options.allEngines) options.engines = engines->offeredIds();
    SearchQuery query(options.keyword);
    query.category = options.category;
    query.constraints = options.constraints;
    if (const QString fault = engines->queryFault(query, options.engines); !fault.isEmpty())
        return UsageError(fault);
    // Where the searched engines' local settings came from.
    for (const EngineRegistration& registration : engineList) {
        if (!options.engines.contains(registration.id)) continue;
        for (const EngineSetting& setting : registration.settings)
            if (localKeys.contains(setting.key)) announce(setting.key);
        if (registration.needsServiceHost && serverMetIsLocal)
            announce(QStringLiteral("ed2k/serverMet"));
    }
    if (!query.constraints.isEmpty()) {
        for (const QString& id : std::as_const(options.engines)) {
            const EngineRegistration* engine = FindEngine(engineList, id);
            if (engine != nullptr && !engine->sendsLimits)
                Notice(CliText::tr("%1: cannot send the limits; applied to its rows").arg(id));
        }
    }

    ServiceHosts startupHosts = hosts;
    startupHosts.serverMet = serverMet;
    StartupOutcome started;
    {
        StartupSequence sequence(startupHosts, startup, http);
        if (!serverMet.isEmpty()) sequence.setServerMetData(serverMetData);
        QEventLoop loop;
        QObject::connect(&sequence, &StartupSequence::finished, &loop,
                         [&](const StartupOutcome& outcome) {
                             started = outcome;
                             loop.quit();
                         });
        stop.watch(&sequence, [&sequence] { sequence.cancel(); });
        if (!stop.stopped()) {
            sequence.start();
            loop.exec();
        }
    }
    if (!started.serverMetProblem.isEmpty()) Notice(started.serverMetProblem);

    QString countText = search_texts::FoundText(0, false);
    QList<SearchResult> rows;
    bool nothingReached = false;
    if (!stop.stopped()) {
        engines->setInputs(started.inputs);
        {
            Search search(query, engines->engines(options.engines), engines->network());
            // Several engines make one list of files: the same file from two of them is one row.
            search.setMergeSameContent(options.allEngines || options.engines.size() > 1);
            std::optional<RowStreamer> streamer;
            if (options.stream) streamer.emplace(search, options.json, out);
            countText = search_texts::StartCountText(search.engineIds());
            QObject::connect(&search, &Search::progressChanged, &app,
                             [&countText, count = search_texts::CountTextFollower()](
                                 const SearchProgress& progress) mutable {
                                 if (count.take(progress)) countText = count.text();
                             });
            QObject::connect(&search, &Search::finished, &app, &QCoreApplication::quit);
            // A stop signal cancels the search; its rows so far are printed all the same.
            stop.watch(&search, [&search] { search.cancel(); });
            search.start();
            QCoreApplication::exec();
            rows = search.results();
            const HostReport& report = search.report();
            const auto failures = report.failures();
            if (!stop.stopped()) {
                for (const auto& [host, reason] : failures)
                    Notice(host + QStringLiteral(": ") + reason);
            }
            // What the engines could not read or keep of their own state (nodes.dat).
            for (const QString& notice : engines->saveState()) Notice(notice);
            // Nothing could be reached: no row came, and the engine's hosts all failed, or for
            // eD2k the service host that lists the servers did. A page that broke off after
            // some rows gave rows: those are printed, and the failure is named above.
            const bool needsServiceHost =
                std::any_of(options.engines.begin(), options.engines.end(), [](const QString& id) {
                    const EngineRegistration* engine = FindEngine(*g_engines, id);
                    return engine != nullptr && engine->needsServiceHost;
                });
            nothingReached =
                rows.isEmpty() && !report.anyReached() &&
                (!failures.isEmpty() || (needsServiceHost && startup.failed(hosts.service)));
            // Nothing reached, and every engine said it had nothing to ask.
            const bool nothingSetUp =
                std::all_of(failures.begin(), failures.end(),
                            [](const auto& failure) { return IsNotSetUpReason(failure.second); });
            if (nothingReached && nothingSetUp && !stop.stopped()) Notice(CliText::tr(kSetUpHelp));
        }
    }
    engines.reset();  // the network thread ends; Kad's routing table is saved

    std::fprintf(stderr, "%s\n", countText.toUtf8().constData());
    if (options.stream) rows.clear();  // printed as they came
    for (const SearchResult& row : rows)
        if (!out.write(options.json ? JsonLine(row) : TsvLine(row))) break;
    // Rows lost on the way out outweigh how the search ended.
    if (const int status = out.finish(0); status != 0) return status;
    if (stop.signal() != 0) {
        Notice(CliText::tr("search interrupted"));
        return 128 + stop.signal();
    }
    return nothingReached ? 3 : 0;
}
