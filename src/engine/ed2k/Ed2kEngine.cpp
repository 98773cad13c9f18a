#include "engine/ed2k/Ed2kEngine.h"

#include <QLatin1String>

#include "engine/ed2k/SearchExpression.h"
#include "engine/settings/ServiceHosts.h"

const QString Ed2kEngine::kId = QStringLiteral("ed2k");

namespace {

// One search on every server of a table: the sessions run side by side on the network thread,
// and each server's rows are reported as its answer is decoded.
class Ed2kRun : public EngineRun {
public:
    Ed2kRun(const ServerTable& servers, bool listSetUp, QString keyword,
            SearchConstraints constraints, Ed2kLimits limits)
        : m_servers(servers),
          m_listSetUp(listSetUp),
          m_keyword(std::move(keyword)),
          m_constraints(std::move(constraints)),
          m_limits(limits) {}

    void start() override {
        if (m_servers.m_serverCount == 0 && !m_listSetUp) {
            emit hostFailed(QStringLiteral("eD2k servers"),
                            NotSetUpReason(QStringLiteral(
                                "no server known (--server-met FILE, QUIMB_SERVER_MET, or "
                                "aMule's ~/.aMule/server.met)")));
            return finish();
        }
        for (int i = 0; i < m_servers.m_serverCount; ++i) {
            const ServerEntry& server = m_servers.m_serverTable[static_cast<std::size_t>(i)];
            auto* session = new Ed2kServerSession(QLatin1String(server.address), server.port,
                                                  m_keyword, m_limits, this);
            session->setConstraints(m_constraints);
            connect(session, &Ed2kServerSession::connected, this,
                    [this, session] { emit hostAnswered(session->host()); });
            connect(session, &Ed2kServerSession::finished, this,
                    [this, session](int found, const QList<SearchResult>& results,
                                    const QString& error) {
                        sessionFinished(session, found, results, error);
                    });
            m_running << session;
        }
        // Started once all are listed: a session may end at once (an address that is none).
        const QList<Ed2kServerSession*> sessions = m_running;
        for (Ed2kServerSession* session : sessions) session->start();
        if (m_running.isEmpty()) finish();
    }

    void cancel() override {
        for (Ed2kServerSession* session : std::as_const(m_running)) session->abort();
        m_running.clear();
        finish();
    }

private:
    void sessionFinished(Ed2kServerSession* session, int found, const QList<SearchResult>& results,
                         const QString& error) {
        if (!m_running.removeOne(session)) return;
        session->deleteLater();
        if (found < 0) {
            emit hostFailed(session->host(), error);
        } else if (found > 0) {
            // Results go in from the last one the server listed to the first.
            RowBatch batch;
            batch.rows = QList<SearchResult>(results.crbegin(), results.crend());
            batch.uniqueLinks = true;
            emit rowsFound(batch);
        }
        if (m_running.isEmpty()) finish();
    }

    ServerTable m_servers;
    bool m_listSetUp;
    QString m_keyword;
    SearchConstraints m_constraints;
    Ed2kLimits m_limits;
    QList<Ed2kServerSession*> m_running;
};

}  // namespace

std::unique_ptr<EngineRun> Ed2kEngine::createRun(const SearchQuery& query, NetworkThread&) {
    return std::make_unique<Ed2kRun>(m_servers, m_serverListSetUp, query.keyword, query.constraints,
                                     m_limits);
}

void Ed2kEngine::setInputs(const EngineInputs& inputs) {
    if (const QVariant servers = inputs.value(QStringLiteral("serverTable"));
        servers.canConvert<ServerTable>())
        m_servers = servers.value<ServerTable>();
    if (const QVariant setUp = inputs.value(QStringLiteral("serverListSetUp")); setUp.isValid())
        m_serverListSetUp = setUp.toBool();
    if (const QVariant limits = inputs.value(QStringLiteral("serverLimits"));
        limits.canConvert<Ed2kLimits>())
        m_limits = limits.value<Ed2kLimits>();
}

EngineRegistration Ed2kEngine::registration() {
    EngineRegistration registration{
        kId,
        QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "电驴引擎(资源更全面，但搜索速度较慢)")),
        {},
        [](const EngineConfig&) { return std::make_unique<Ed2kEngine>(); }};
    registration.sendsLimits = true;
    registration.queryFault = [](const SearchQuery& query) {
        return ed2k::SearchExpression::parse(query.keyword).fault();
    };
    registration.needsServiceHost = true;
    registration.hostsFailedText =
        QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "无法连接任何电驴服务器"));
    return registration;
}
