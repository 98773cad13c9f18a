#include "engine/net/NetworkThread.h"

#include "engine/net/HttpFetcher.h"

NetworkThread::NetworkThread() : m_context(new QObject), m_http(new HttpFetcher(m_context)) {
    m_thread.setObjectName(QStringLiteral("network"));
    m_context->moveToThread(&m_thread);
    // What is left on the thread when its loop ends goes with it, on the thread.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

NetworkThread::~NetworkThread() {
    // Queued behind what was posted before (runs told to end and go), so that all of it is
    // carried out before the loop ends.
    QMetaObject::invokeMethod(
        m_context, [this] { m_thread.quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}
