#include "engine/net/HostLookup.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

QHash<QString, HostAddress> LookUpHostNames(const QStringList& names, int timeoutMs,
                                            const std::atomic_bool* cancel) {
    QHash<QString, HostAddress> found;
    QHash<int, QString> pending;  // lookup id -> name
    QEventLoop loop;
    for (const QString& name : names) {
        if (found.contains(name) || pending.values().contains(name)) continue;
        const int id = QHostInfo::lookupHost(name, &loop, [&, name](const QHostInfo& info) {
            pending.remove(info.lookupId());
            HostAddress& result = found[name];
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
            if (pending.isEmpty()) loop.quit();
        });
        pending.insert(id, name);
    }
    if (!pending.isEmpty()) {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        // The stop flag belongs to another thread: looked at now and then.
        QTimer stopWatch;
        QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
            if (cancel != nullptr && cancel->load()) loop.quit();
        });
        stopWatch.start(50);
        loop.exec();
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QHostInfo::abortHostLookup(it.key());
        found[it.value()].error = QStringLiteral("timed out");
    }
    return found;
}
