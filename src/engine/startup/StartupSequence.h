#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "engine/ed2k/ServerTable.h"
#include "engine/net/HostLookup.h"
#include "engine/net/HttpRequester.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/ServiceHosts.h"

// What the start-up sequence needs from the window (the GUI) or its stand-in (the CLI).
class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    // Shows the ad page at address (passed on unchanged, empty included).
    virtual void navigateAdPage(const QString& address) = 0;
    // Asks "有新版本，是否更新？"; true for Yes. published is the version text of the host.
    virtual bool askUpdate(const QString& published) = 0;
    // Opens the update archive with the desktop's default handler.
    virtual void openUpdateArchive(const QString& url) = 0;
    // Ends the window with the OK result once its initialisation has returned.
    virtual void endDialogOk() = 0;
    // A host of the sequence could not be reached (once per host): why, in the HTTP layer's
    // words. The sequence goes on as it would with an empty text.
    virtual void reportFailure(const QString& /*host*/, const QString& /*reason*/) {}
};

// The settings of the start-up fetches: base with shorter bounds (small files, so a slow
// service host costs seconds).
HttpSettings StartupHttpSettings(const HttpSettings& base = {});

// Where the service host keeps the update archive.
QString UpdateArchiveUrl(const ServiceHosts& hosts);

// The program's own version text, "2.0.0.5".
QString GetOwnVersionText();

// The engines' inputs from a server list: "serverTable" (the table) and "serverCount" (how many
// servers it holds, for the front doors' texts).
EngineInputs ServerListInputs(const ServerTable& table);

// A server.met file read ahead of the sequence, so that one named on the command line can be
// refused at once: false, with error naming it, when it cannot be read.
bool ReadServerListFile(const QString& path, QByteArray& data, QString& error);

// What the start-up sequence gives.
struct StartupOutcome {
    EngineInputs inputs;  // ServerListInputs of the list it made, and "serverListSetUp"
    // It stopped early on an empty version text (the keyword box then gets the initial focus),
    // or was cancelled.
    bool stoppedEarly = false;
    QString serverMetProblem;  // what was wrong with the server.met file; empty: nothing
};

// The four start-up fetches in order: ad page address, version (with the update question),
// statistics hit, server list; then the servers of hosts.serverMet (when set) join the service
// host's list, also when the sequence stopped early. Runs on the event loop of this object's
// thread, its exchanges on a network thread of its own; window is told as the answers come.
// http gives the User-Agent (its bounds give way to the start-up's).
class StartupSequence : public QObject {
    Q_OBJECT
public:
    StartupSequence(ServiceHosts hosts, StartupWindow& window, const HttpSettings& http = {},
                    QObject* parent = nullptr);

    // The server.met file as the caller read it ahead (ReadServerListFile); otherwise it is
    // read after the sequence.
    void setServerMetData(const QByteArray& data) { m_serverMetData = data; }
    void start();
    // Ends the exchange under way and what would follow; finished comes at once, as a stop
    // before the version. Nothing when it is not running.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // Once, on a later turn of the loop than start().
    void finished(const StartupOutcome& outcome);

private:
    using Body = std::function<void(const QString& body)>;
    // The body of one start-up file; a failure is reported once per host, and a host that ran
    // into a time limit is not asked again: its files count as empty.
    void fetch(const QString& host, const QString& path, Body then);
    void afterVersion(const QString& published);
    void addServerMet();
    void finish();

    ServiceHosts m_hosts;
    StartupWindow& m_window;
    HttpSettings m_limits;
    QByteArray m_serverMetData;
    HttpRequester m_http;
    HostLookup m_lookups;
    ServerTable m_table;
    StartupOutcome m_outcome;
    QStringList m_failedHosts;
    QStringList m_slowHosts;
    bool m_running = false;
    int m_round = 0;  // of the run a queued step belongs to
};

Q_DECLARE_METATYPE(StartupOutcome)
