#pragma once

#include <QList>
#include <QString>
#include <mutex>
#include <utility>

// Which hosts of a search could not be reached, and why, and whether any could.
class HostReport {
public:
    using Failure = std::pair<QString, QString>;  // host, reason

    // One entry per host, in the order they first failed, with the latest reason: what ended
    // the host's part of the search when it gave up.
    void failed(const QString& host, const QString& reason) {
        std::lock_guard lock(m_mutex);
        for (Failure& failure : m_failures) {
            if (failure.first != host) continue;
            failure.second = reason;
            return;
        }
        m_failures.append({host, reason});
    }
    void reached() {
        std::lock_guard lock(m_mutex);
        m_reached = true;
    }

    QList<Failure> failures() const {
        std::lock_guard lock(m_mutex);
        return m_failures;
    }
    bool anyReached() const {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }

private:
    mutable std::mutex m_mutex;
    QList<Failure> m_failures;
    bool m_reached = false;
};
