#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

// SIGINT and SIGTERM, caught instead of ending the process, so that the rows found so far can
// still be printed. The handler only raises a flag (looked at between the command's steps) and
// writes the signal to a pipe that the event loop watches.
class StopSignals {
public:
    StopSignals() {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) s_pipe[0] = s_pipe[1] = -1;
        struct sigaction action {};
        action.sa_handler = &StopSignals::caught;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    // Calls stop on the event loop's thread when a signal comes.
    void watch(QObject* context, const std::function<void()>& stop) {
        if (s_pipe[0] < 0) return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [stop] {
            char drained[16];
            while (::read(s_pipe[0], drained, sizeof drained) > 0) {
            }
            stop();
        });
        if (s_signal != 0) stop();  // it came before the loop was watching
    }
    // The signal received, 0 while none has been.
    int signal() const { return s_signal; }
    // Raised when a signal has come.
    const std::atomic_bool& stopped() const { return s_stopped; }

private:
    static void caught(int signal) {
        s_signal = signal;
        s_stopped = true;
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    }

    static inline int s_pipe[2] = {-1, -1};
    static inline volatile std::sig_atomic_t s_signal = 0;
    static inline std::atomic_bool s_stopped{false};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
