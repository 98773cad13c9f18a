#include "engine/startup/StartupSequence.h"

#include <QStringList>

#include "engine/ed2k/ServerMet.h"
#include "engine/net/FetchUrlText.h"

#ifndef QUIMB_VERSION_MAJOR
#error "the build defines the product version"
#endif

QString GetOwnVersionText() {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QUIMB_VERSION_MAJOR)
        .arg(QUIMB_VERSION_MINOR)
        .arg(QUIMB_VERSION_PATCH)
        .arg(QUIMB_VERSION_TWEAK);
}

QString UpdateArchiveUrl(const ServiceHosts& hosts) {
    return RequestUrl(hosts.service, u"http", QStringLiteral("/Quimb.7z"));
}

HttpSettings StartupHttpSettings(const HttpSettings& base) {
    HttpSettings limits = base;
    limits.connectTimeoutMs = 5000;
    limits.stallTimeoutMs = 15000;
    limits.totalTimeoutMs = 15000;
    return limits;
}

bool RunStartupSequence(const ServiceHosts& hosts, StartupWindow& window, ServerTable& table,
                        const std::atomic_bool* cancel, const HttpSettings& http) {
    const HttpSettings limits = StartupHttpSettings(http);
    QStringList failedHosts;
    QStringList slowHosts;
    // The body of one start-up file; a failure is reported once per host, and a host that ran
    // into a time limit is not asked again: its files count as empty.
    auto fetch = [&](const QString& host, const QString& path) {
        // A host that is not set up is not asked, nor looked up: it has nothing to give.
        if (slowHosts.contains(host) || !IsHostSet(host)) return QString();
        FetchResult result = FetchUrl(RequestUrl(host, u"http", path), cancel, &limits);
        if (result.timedOut) slowHosts << host;
        if (!result.error.isEmpty() && !failedHosts.contains(host)) {
            failedHosts << host;
            window.ReportFailure(host, result.error);
        }
        return result.body;
    };
    window.NavigateAdPage(fetch(hosts.service, QStringLiteral("/hostname.txt")));

    const QString published = fetch(hosts.service, QStringLiteral("/version.txt"));
    if (published.isEmpty()) return true;

    // Any difference counts, an older version or a trailing line break included.
    if (GetOwnVersionText() != published && window.AskUpdate(published)) {
        window.OpenUpdateArchive(UpdateArchiveUrl(hosts));
        window.EndDialogOk();
    }
    (void)fetch(hosts.stats, QStringLiteral("/Statistics.txt"));
    ParseServerList(fetch(hosts.service, QStringLiteral("/emulesvr.txt")), table);
    return false;
}

EngineInputs ServerListInputs(const ServerTable& table) {
    return {{QStringLiteral("serverTable"), QVariant::fromValue(table)},
            {QStringLiteral("serverCount"), table.m_serverCount}};
}

bool ReadServerListFile(const QString& path, QByteArray& data, QString& error) {
    return ReadServerMetFile(path, data, error);
}

StartupOutcome RunStartupForEngines(const ServiceHosts& hosts, StartupWindow& window,
                                    const std::atomic_bool* cancel, const HttpSettings& http,
                                    const QByteArray* serverMetData) {
    StartupOutcome outcome;
    ServerTable table;
    outcome.stoppedEarly = RunStartupSequence(hosts, window, table, cancel, http);
    const bool cancelled = cancel != nullptr && *cancel;
    if (!hosts.serverMet.isEmpty() && !cancelled) {
        outcome.serverMetProblem =
            serverMetData != nullptr
                ? AddServerMetFile(hosts.serverMet, *serverMetData, table, cancel)
                : LoadServerMetFile(hosts.serverMet, table, cancel);
    }
    outcome.inputs = ServerListInputs(table);
    // Without a service host or a file, an empty list is a list nobody set up.
    outcome.inputs.insert(QStringLiteral("serverListSetUp"),
                          IsHostSet(hosts.service) || !hosts.serverMet.isEmpty());
    return outcome;
}
