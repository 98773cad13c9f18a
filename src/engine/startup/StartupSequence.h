#pragma once

#include <QString>
#include <atomic>

#include "engine/ed2k/ServerTable.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/ServiceHosts.h"

// What the start-up sequence needs from the window (the GUI) or its stand-in (the CLI).
class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    // Shows the ad page at address (passed on unchanged, empty included).
    virtual void NavigateAdPage(const QString& address) = 0;
    // Asks "有新版本，是否更新？"; true for Yes. published is the version text of the host.
    virtual bool AskUpdate(const QString& published) = 0;
    // Opens the update archive with the desktop's default handler.
    virtual void OpenUpdateArchive(const QString& url) = 0;
    // Ends the window with the OK result once its initialisation has returned.
    virtual void EndDialogOk() = 0;
    // A host of the sequence could not be reached (once per host): why, in the HTTP layer's
    // words. The sequence goes on as it would with an empty text.
    virtual void ReportFailure(const QString& /*host*/, const QString& /*reason*/) {}
};

// The settings of the start-up fetches: base with shorter bounds (small files, so a slow
// service host costs seconds).
HttpSettings StartupHttpSettings(const HttpSettings& base = {});

// Where the service host keeps the update archive.
QString UpdateArchiveUrl(const ServiceHosts& hosts);

// The program's own version text, "2.0.0.5".
QString GetOwnVersionText();

// The four start-up fetches in order: ad page address, version (with the update question),
// statistics hit, server list into table. Returns true when it stopped early on an empty
// version text (the keyword box then gets the initial focus), false when it ran through.
// cancel, when set, ends the fetch under way (and so the sequence, on an empty version).
// http gives the User-Agent (its bounds give way to the start-up's).
bool RunStartupSequence(const ServiceHosts& hosts, StartupWindow& window, ServerTable& table,
                        const std::atomic_bool* cancel = nullptr, const HttpSettings& http = {});

// The engines' inputs from a server list: "serverTable" (the table) and "serverCount" (how many
// servers it holds, for the front doors' texts).
EngineInputs ServerListInputs(const ServerTable& table);

// A server.met file read ahead of the sequence, so that one named on the command line can be
// refused at once: false, with error naming it, when it cannot be read.
bool ReadServerListFile(const QString& path, QByteArray& data, QString& error);

// What RunStartupForEngines gives.
struct StartupOutcome {
    EngineInputs inputs;        // ServerListInputs of the list it made, and "serverListSetUp"
    bool stoppedEarly = false;  // as RunStartupSequence returns it
    QString serverMetProblem;   // what was wrong with the server.met file; empty: nothing
};

// The sequence, then the servers of hosts.serverMet (when set) joining the service host's list,
// also when the sequence stopped early. The file is read after the sequence, or taken from
// serverMetData when the caller read it ahead (ReadServerListFile).
StartupOutcome RunStartupForEngines(const ServiceHosts& hosts, StartupWindow& window,
                                    const std::atomic_bool* cancel, const HttpSettings& http,
                                    const QByteArray* serverMetData = nullptr);
