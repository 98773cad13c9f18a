#include "engine/downloaders/DownloadSender.h"

#include <QPointer>

#include "engine/downloaders/SendJob.h"
#include "engine/net/NetworkThread.h"

DownloadSender::DownloadSender(NetworkThread& network, QObject* parent)
    : QObject(parent), m_network(network) {}

void DownloadSender::send(const QList<DownloadServerAddress>& servers, const SendPlan& plan) {
    QObject* context = m_network.context();
    HttpFetcher* fetcher = m_network.http();
    QPointer<DownloadSender> self(this);
    const int timeoutMs = m_timeoutMs;
    QMetaObject::invokeMethod(context, [=] {
        auto* job = new SendJob(servers, plan, fetcher, timeoutMs, context);
        connect(job, &SendJob::finished, job, &QObject::deleteLater);
        connect(job, &SendJob::finished, context, [self](const QList<SendOutcome>& outcomes) {
            // Back to the front door's thread; nothing arrives once it is gone.
            if (!self) return;
            QMetaObject::invokeMethod(self, [self, outcomes] {
                if (self) emit self->sent(outcomes);
            });
        });
        job->start();
    });
}

void DownloadSender::test(const DownloadServerAddress& server) {
    QObject* context = m_network.context();
    HttpFetcher* fetcher = m_network.http();
    QPointer<DownloadSender> self(this);
    const int timeoutMs = m_timeoutMs;
    QMetaObject::invokeMethod(context, [=] {
        DownloadServer* tester = DownloadServer::create(server, fetcher, timeoutMs).release();
        tester->setParent(context);
        connect(tester, &DownloadServer::connectionTested, context,
                [self, tester, name = server.name](const QString& version, const QString& error) {
                    tester->deleteLater();
                    if (!self) return;
                    QMetaObject::invokeMethod(self, [self, name, version, error] {
                        if (self) emit self->tested(name, version, error);
                    });
                });
        tester->testConnection();
    });
}
