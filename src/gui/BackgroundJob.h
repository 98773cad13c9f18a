#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

class QWidget;

// Runs the blocking steps of a window's commands (HTTP exchanges) off the window's thread, one
// step at a time, and each step's continuation back on the window's thread. While a step runs,
// the window shows the busy cursor but repaints, moves and closes. cancel() (the window
// closing) raises the flag the step's transfers watch and waits for the step, which then ends
// at once; its continuation is not run.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    explicit BackgroundJob(QWidget* window);
    ~BackgroundJob() override;

    bool isRunning() const { return m_running; }
    // work runs on a thread of its own; a std::exception it throws becomes done's error text
    // (empty when it returned). Ignored (returns false) while a step runs.
    bool run(std::function<void()> work, std::function<void(const QString& error)> done);
    // The flag to give the step's transfers.
    const std::atomic_bool* cancelFlag() const { return &m_cancel; }
    void cancel();

signals:
    // A step began, or ended (before its continuation runs).
    void runningChanged(bool running);

private:
    void setRunning(bool running);

    QPointer<QWidget> m_window;
    std::atomic_bool m_cancel{false};
    bool m_running = false;
    std::jthread m_thread;
    int m_step = 0;  // of the step whose continuation may still come
};
