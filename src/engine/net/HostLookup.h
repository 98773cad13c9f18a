#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>

// What looking up one host name gave: its first IPv4 address as dotted text, or why there is
// none.
struct HostAddress {
    QString address;
    QString error;
};

// Looks up every name at once and waits at most timeoutMs for them all, or less once cancel is
// raised; a name not answered by then fails with "timed out". Runs on the caller's thread (it
// spins a local event loop), so call it off a window's thread.
QHash<QString, HostAddress> LookUpHostNames(const QStringList& names, int timeoutMs,
                                            const std::atomic_bool* cancel = nullptr);
