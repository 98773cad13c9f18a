#include "engine/net/HostLookup.h"

#include <QHostAddress>
#include <QHostInfo>
#include <utility>

HostLookup::HostLookup(QObject* parent) : QObject(parent), m_deadline(this) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HostLookup::finish);
}

HostLookup::~HostLookup() {
    cancel();
}

void HostLookup::lookUp(const QStringList& names, int timeoutMs, Done done) {
    cancel();
    m_done = std::move(done);
    for (const QString& name : names) {
        if (m_found.contains(name) || m_pending.values().contains(name)) continue;
        const int id = QHostInfo::lookupHost(name, this, [this, name](const QHostInfo& info) {
            if (m_pending.remove(info.lookupId()) == 0) return;
            HostAddress& result = m_found[name];
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    result.address = address.toString();
                    break;
                }
            }
            if (result.address.isEmpty())
                result.error = info.error() != QHostInfo::NoError
                                   ? info.errorString()
                                   : QStringLiteral("no IPv4 address");
            if (m_pending.isEmpty()) finish();
        });
        m_pending.insert(id, name);
    }
    // No name at all is answered from the loop as well.
    m_deadline.start(m_pending.isEmpty() ? 0 : timeoutMs);
}

void HostLookup::finish() {
    m_deadline.stop();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        QHostInfo::abortHostLookup(it.key());
        m_found[it.value()].error = QStringLiteral("timed out");
    }
    m_pending.clear();
    const Done done = std::exchange(m_done, nullptr);
    const QHash<QString, HostAddress> found = std::exchange(m_found, {});
    if (done) done(found);
}

void HostLookup::cancel() {
    m_deadline.stop();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        QHostInfo::abortHostLookup(it.key());
    m_pending.clear();
    m_found.clear();
    m_done = nullptr;
}
