#include "engine/downloaders/SendJob.h"

#include <QTimer>

SendJob::SendJob(const QList<DownloadServerAddress>& servers, const SendPlan& plan,
                 HttpFetcher* fetcher, int timeoutMs, QObject* parent)
    : QObject(parent),
      m_servers(servers),
      m_plan(plan),
      m_fetcher(fetcher),
      m_timeoutMs(timeoutMs) {}

SendJob::~SendJob() {
    for (const int id : std::as_const(m_fetches)) m_fetcher->cancel(id);
}

void SendJob::start() {
    m_done.fill(false, m_plan.entries.size());
    for (int i = 0; i < m_plan.entries.size(); ++i) {
        const SendPlan::Entry& entry = m_plan.entries[i];
        PreparedLink link{entry.link, KindOfSentLink(entry.link), HashOfLink(entry.link), {}};
        m_links << link;
        m_outcomes.append({entry.link, m_servers.value(entry.server).name, false, {}});
        if (link.kind != LinkKind::TorrentFile) {
            if (link.hash.isEmpty()) {
                m_outcomes[i].reason = QStringLiteral("the link names no hash to find it by");
                m_done[i] = true;
            }
            continue;
        }
        // The .torrent file is read here for its info hash, and aria2 is given its bytes.
        ++m_preparing;
        HttpExchange exchange;
        exchange.url = entry.link;
        exchange.rawBody = true;
        HttpSettings settings;
        settings.connectTimeoutMs = settings.stallTimeoutMs = settings.totalTimeoutMs = m_timeoutMs;
        settings.maxBodyBytes = 16u << 20;
        settings.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
        auto id = std::make_shared<int>(0);
        *id = m_fetcher->send(exchange, settings, [this, i, id](const FetchResult& result) {
            m_fetches.removeOne(*id);
            if (result.status != 200) {
                prepared(i, QStringLiteral("cannot fetch the .torrent file (%1)")
                                .arg(result.timedOut ? QStringLiteral("no answer in time")
                                                     : result.error));
                return;
            }
            m_links[i].torrentFile = result.raw;
            m_links[i].hash = TorrentInfoHash(result.raw);
            prepared(i, m_links[i].hash.isEmpty()
                            ? QStringLiteral("the address serves no .torrent file")
                            : QString());
        });
        m_fetches << *id;
    }
    if (m_preparing == 0) QTimer::singleShot(0, this, &SendJob::sendBatches);
}

void SendJob::prepared(int index, const QString& error) {
    if (!error.isEmpty()) {
        m_outcomes[index].reason = error;
        m_done[index] = true;
    }
    if (--m_preparing == 0) sendBatches();
}

void SendJob::sendBatches() {
    for (int server = 0; server < m_servers.size(); ++server) {
        QList<PreparedLink> batch;
        QList<int> indexes;
        for (int i = 0; i < m_plan.entries.size(); ++i) {
            if (m_plan.entries[i].server != server || m_done[i]) continue;
            batch << m_links[i];
            indexes << i;
        }
        if (batch.isEmpty()) continue;
        auto sender = DownloadServer::create(m_servers[server], m_fetcher, m_timeoutMs);
        connect(
            sender.get(), &DownloadServer::linksSent, this,
            [this, indexes](const QList<SendOutcome>& outcomes) { batchSent(outcomes, indexes); });
        ++m_batchesLeft;
        sender->send(batch);
        m_running.push_back(std::move(sender));
    }
    if (m_batchesLeft == 0) emit finished(m_outcomes);
}

void SendJob::batchSent(const QList<SendOutcome>& outcomes, const QList<int>& indexes) {
    for (qsizetype i = 0; i < indexes.size() && i < outcomes.size(); ++i)
        m_outcomes[indexes[i]] = outcomes[i];
    if (--m_batchesLeft == 0) emit finished(m_outcomes);
}
