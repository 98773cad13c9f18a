#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "engine/downloaders/DownloadServer.h"
#include "engine/downloaders/SendPlan.h"

// One send on the network thread: fetches the .torrent files the links name (for their hash),
// sends the links to their servers, one batch per server, all at once, and reports every
// link's outcome in the plan's order.
class SendJob : public QObject {
    Q_OBJECT
public:
    SendJob(const QList<DownloadServerAddress>& servers, const SendPlan& plan, HttpFetcher* fetcher,
            int timeoutMs, QObject* parent = nullptr);
    ~SendJob() override;
    void start();

signals:
    void finished(const QList<SendOutcome>& outcomes);

private:
    void prepared(int index, const QString& error);
    void sendBatches();
    void batchSent(const QList<SendOutcome>& outcomes, const QList<int>& indexes);

    QList<DownloadServerAddress> m_servers;
    SendPlan m_plan;
    HttpFetcher* m_fetcher;
    int m_timeoutMs;
    QList<PreparedLink> m_links;
    QList<SendOutcome> m_outcomes;
    QList<bool> m_done;
    int m_preparing = 0;
    int m_batchesLeft = 0;
    QList<int> m_fetches;
    std::vector<std::unique_ptr<DownloadServer>> m_running;
};
