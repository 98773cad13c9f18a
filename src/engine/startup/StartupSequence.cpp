#include "engine/startup/StartupSequence.h"

#include <QStringList>

#include "engine/ed2k/ServerMet.h"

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

StartupSequence::StartupSequence(ServiceHosts hosts, StartupWindow& window,
                                 const HttpSettings& http, QObject* parent)
    : QObject(parent),
      m_hosts(std::move(hosts)),
      m_window(window),
      m_limits(StartupHttpSettings(http)),
      m_http(this),
      m_lookups(this) {
    qRegisterMetaType<StartupOutcome>();
}

void StartupSequence::start() {
    if (m_running) return;
    m_running = true;
    ++m_round;
    m_table = {};
    m_outcome = {};
    m_failedHosts.clear();
    m_slowHosts.clear();
    fetch(m_hosts.service, QStringLiteral("/hostname.txt"), [this](const QString& address) {
        m_window.navigateAdPage(address);
        fetch(m_hosts.service, QStringLiteral("/version.txt"),
              [this](const QString& published) { afterVersion(published); });
    });
}

void StartupSequence::fetch(const QString& host, const QString& path, Body then) {
    // A host that is not set up is not asked, nor looked up: it has nothing to give.
    if (m_slowHosts.contains(host) || !IsHostSet(host)) {
        // From the loop, as an answer: the steps never nest.
        QMetaObject::invokeMethod(
            this,
            [this, round = m_round, then = std::move(then)] {
                if (round == m_round) then({});
            },
            Qt::QueuedConnection);
        return;
    }
    m_http.get(RequestUrl(host, u"http", path), m_limits,
               [this, host, then = std::move(then)](const FetchResult& result) {
                   if (result.timedOut) m_slowHosts << host;
                   if (!result.error.isEmpty() && !m_failedHosts.contains(host)) {
                       m_failedHosts << host;
                       m_window.reportFailure(host, result.error);
                   }
                   then(result.body);
               });
}

void StartupSequence::afterVersion(const QString& published) {
    if (published.isEmpty()) {
        m_outcome.stoppedEarly = true;
        addServerMet();
        return;
    }
    // Any difference counts, an older version or a trailing line break included.
    if (GetOwnVersionText() != published && m_window.askUpdate(published)) {
        m_window.openUpdateArchive(UpdateArchiveUrl(m_hosts));
        m_window.endDialogOk();
    }
    fetch(m_hosts.stats, QStringLiteral("/Statistics.txt"), [this](const QString&) {
        fetch(m_hosts.service, QStringLiteral("/emulesvr.txt"), [this](const QString& list) {
            ParseServerList(list, m_table);
            addServerMet();
        });
    });
}

void StartupSequence::addServerMet() {
    if (m_hosts.serverMet.isEmpty()) return finish();
    const auto added = [this, round = m_round](const ServerTable& table, const QString& problem) {
        if (round != m_round) return;
        m_table = table;
        m_outcome.serverMetProblem = problem;
        finish();
    };
    if (m_serverMetData.isNull())
        LoadServerMetFile(m_lookups, m_hosts.serverMet, m_table, added);
    else
        AddServerMetFile(m_lookups, m_hosts.serverMet, m_serverMetData, m_table, added);
}

void StartupSequence::finish() {
    m_http.closeConnections();
    m_outcome.inputs = ServerListInputs(m_table);
    // Without a service host or a file, an empty list is a list nobody set up.
    m_outcome.inputs.insert(QStringLiteral("serverListSetUp"),
                            IsHostSet(m_hosts.service) || !m_hosts.serverMet.isEmpty());
    m_running = false;
    emit finished(m_outcome);
}

void StartupSequence::cancel() {
    if (!m_running) return;
    m_http.cancelAll();
    m_lookups.cancel();
    ++m_round;  // steps already queued to the loop end here too
    m_outcome.stoppedEarly = true;
    m_outcome.serverMetProblem.clear();
    finish();
}

EngineInputs ServerListInputs(const ServerTable& table) {
    return {{QStringLiteral("serverTable"), QVariant::fromValue(table)},
            {QStringLiteral("serverCount"), table.m_serverCount}};
}

bool ReadServerListFile(const QString& path, QByteArray& data, QString& error) {
    return ReadServerMetFile(path, data, error);
}
