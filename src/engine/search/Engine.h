#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "engine/net/HttpSettings.h"
#include "engine/results/SearchResult.h"
#include "engine/search/SearchConstraints.h"

class NetworkThread;

// What one search asks. Built from the keyword; the rest is set member by member, so that a
// new field needs no change where queries are made.
struct SearchQuery {
    SearchQuery() = default;
    SearchQuery(QString keywordText) : keyword(std::move(keywordText)) {}  // NOLINT: implicit

    QString keyword;
    QString category;  // an engine's category id ("2000" for films); empty: every category
    // Limits on the files: engines that can send them do (eD2k servers, Kad nodes), and the
    // search applies them to every row that arrives. None by default.
    SearchConstraints constraints;
};

// Rows an engine run found in one go (a page read, a server's answer). Every batch moves the
// count on, also an empty one.
struct RowBatch {
    QList<SearchResult> rows;
    // The search's duplicate rule applies: rows with an empty column, or a link the list holds
    // already, are left out.
    bool uniqueLinks = false;
    // The run dropped rows of its own at the list's limit.
    bool cut = false;
};

// One query on one engine, living on the network thread: it reports and stops promptly when
// cancelled (closing its sockets, ending its transfers). finished() is its last signal.
class EngineRun : public QObject {
    Q_OBJECT
public:
    // Starts the work; called on the network thread.
    virtual void start() = 0;
    // Ends the work at once; finished() follows. Called on the network thread.
    virtual void cancel() = 0;

signals:
    void rowsFound(const RowBatch& batch);
    void hostAnswered(const QString& host);
    void hostFailed(const QString& host, const QString& reason);
    void finished();

protected:
    // Emits finished() the first time only: a run may come to its end several ways at once
    // (its last host, a cancel).
    void finish() {
        if (m_finished) return;
        m_finished = true;
        emit finished();
    }
    bool hasFinished() const { return m_finished; }

private:
    bool m_finished = false;
};

// What start-up (or a test) hands the engines, by name: "serverTable" (the eD2k server list,
// a ServerTable), "serverLimits" (its sessions' time limits, Ed2kLimits). An engine takes what
// it knows and passes over the rest, so that a front door names no engine to hand them over.
using EngineInputs = QVariantHash;

// A search engine: its runs, and whatever it keeps between searches (a server table, a routing
// table). Engines are made once by the front door through the registry and live as long as it.
class Engine {
public:
    virtual ~Engine() = default;
    // Takes the inputs it uses; called by the engine host whenever they change.
    virtual void setInputs(const EngineInputs& inputs) { (void)inputs; }
    // A run of query, made on the caller's thread (it may copy the engine's state) and then
    // moved to network, where it reports.
    virtual std::unique_ptr<EngineRun> createRun(const SearchQuery& query,
                                                 NetworkThread& network) = 0;
    // Writes what the engine keeps between searches (a routing table) now, and returns what went
    // wrong with that state since the last call, each once: a file read in part, a save that
    // failed. The front doors show these; an engine also saves when it is destroyed.
    virtual QStringList saveState() { return {}; }
    const QString& id() const { return m_id; }
    void setId(const QString& id) { m_id = id; }

private:
    QString m_id;
};

// A setting an engine declares: the settings dialog shows it under label, the settings file
// keeps it under key, the environment variable overrides the file.
struct EngineSetting {
    QString key;
    QString variable;
    QString label;  // a source text (Chinese); EngineText gives the user's language
    QString defaultValue;
};

// The values of the declared settings, by key, as the front door resolved them.
using EngineSettingValues = QHash<QString, QString>;

// What an engine is made with.
struct EngineConfig {
    EngineSettingValues values;
    HttpSettings http;
};

// What a command an engine offers the command line gets (`quimb-cli ID NAME ARGS...`).
struct EngineCommandContext {
    QStringList arguments;       // the command's own word first, then what follows it
    EngineSettingValues values;  // the engine's settings, as the environment gives them
    // Calls stop on the event loop's thread when the user interrupts (SIGINT, SIGTERM).
    std::function<void(QObject* context, const std::function<void()>& stop)> watchStop;
    // The signal that stopped it (SIGINT, SIGTERM), 0 while none has.
    std::function<int()> stoppedBy;
};

// A command of an engine's own for the command line, beside search.
struct EngineCommand {
    QString name;   // "stats": quimb-cli ID stats
    QString usage;  // its help, from "usage: quimb-cli ID NAME" on
    // Runs it (printing on stdout and stderr) and returns the exit status.
    std::function<int(const EngineCommandContext&)> run;
};

// One line of the engine registry.
struct EngineRegistration {
    QString id;     // "magnet", "ed2k": the CLI's --engine, the settings file, the JSON rows
    QString label;  // the window's engine choice, a source text as EngineSetting::label
    QList<EngineSetting> settings;
    std::function<std::unique_ptr<Engine>(const EngineConfig&)> create;
    // Whether the window offers the engine with these settings (an indexer engine without
    // indexers has nothing to ask); empty: always. Every engine runs under 全部引擎 regardless.
    std::function<bool(const EngineSettingValues&)> offered = {};
    // Whether its requests carry a query's limits (type, sizes, extension, sources), so that
    // its hosts narrow their answers; the search applies them to every engine's rows anyway.
    bool sendsLimits = false;
    // Why the engine's hosts could not read query (a search tree they would fall silent on);
    // empty: they can. The front doors refuse such a search before anything is sent.
    std::function<QString(const SearchQuery& query)> queryFault = {};
    // Why keyword alone gives the engine nothing to ask (Kad needs a word to look up); only
    // checked when the engine is named on its own, not under "every engine".
    std::function<QString(const QString& keyword)> keywordProblem = {};
    // What the window adds to the count when several of its hosts could not be reached and
    // nothing else answered ("无法连接任何电驴服务器"); empty: the first host is named.
    QString hostsFailedText = {};
    // Whether its hosts come from the service host's list (start-up): when that host could not
    // be reached and nothing answered, the search reached nothing.
    bool needsServiceHost = false;
    // Commands of its own for quimb-cli (the DHT index's figures); none for most.
    QList<EngineCommand> commands = {};
};

// An engine's text for the user (a label, hostsFailedText) in the language installed: the
// registrations keep the source texts, marked in the context "Engines", so that a registration
// made before the language was chosen still shows in it.
QString EngineText(const QString& sourceText);

// Each declared setting's value: the environment variable when set and not empty, else
// fileValue(key) when it gives one, else the default.
EngineSettingValues ResolveEngineSettings(
    const QList<EngineSetting>& settings,
    const std::function<QString(const QString& key)>& fileValue = {});

Q_DECLARE_METATYPE(RowBatch)
