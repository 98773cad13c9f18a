#pragma once

#include <QObject>

#include "engine/downloaders/DownloadServer.h"
#include "engine/downloaders/SendPlan.h"

class NetworkThread;

// A front door's handle on sends and connection tests: lives on the front door's thread, runs
// the work on the network thread and reports back through queued signals, so the caller never
// waits.
class DownloadSender : public QObject {
    Q_OBJECT
public:
    // The time limit of a send or test, unless a test sets another.
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit DownloadSender(NetworkThread& network, QObject* parent = nullptr);
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

    // Sends the plan's links (PlanSend over servers): sent, with every link's outcome.
    void send(const QList<DownloadServerAddress>& servers, const SendPlan& plan);
    // Logs in to server and reads its version: tested.
    void test(const DownloadServerAddress& server);

signals:
    void sent(const QList<SendOutcome>& outcomes);
    void tested(const QString& name, const QString& version, const QString& error);

private:
    NetworkThread& m_network;
    int m_timeoutMs = kDefaultTimeoutMs;
};
