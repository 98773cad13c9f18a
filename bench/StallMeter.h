#pragma once

#include <time.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The event loop's heartbeat: a 1 ms timer whose longest gap between two ticks is the longest
// stall of the thread it runs on. The gap counts waiting for a core as well (other threads
// busy on a small machine); busyMs() counts only the thread's own work between two ticks.
class StallMeter {
public:
    StallMeter() {
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            m_longest = std::max(m_longest, now - m_lastTick);
            m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
            m_lastTick = now;
            m_lastCpu = cpu;
        });
    }
    void start() {
        m_clock.start();
        m_lastTick = 0;
        m_lastCpu = ThreadCpuNs();
        m_heartbeat.start();
    }
    void stop() { m_heartbeat.stop(); }
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }
    double longestStallMs() const { return m_longest / 1e6; }
    // The most the thread itself worked between two ticks.
    double longestBusyMs() const { return m_longestBusy / 1e6; }

    // The calling thread's own time so far.
    static qint64 ThreadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_heartbeat;
    qint64 m_lastTick = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestBusy = 0;
};
