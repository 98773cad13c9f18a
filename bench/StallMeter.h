#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The event loop's heartbeat: a 1 ms timer whose longest gap between two ticks is the longest
// stall of the thread it runs on.
class StallMeter {
public:
    StallMeter() {
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_lastTick);
            m_lastTick = now;
        });
    }
    void Start() {
        m_clock.start();
        m_lastTick = 0;
        m_heartbeat.start();
    }
    void Stop() { m_heartbeat.stop(); }
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }
    double longestStallMs() const { return m_longest / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_heartbeat;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
};
