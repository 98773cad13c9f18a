#include "gui/BackgroundJob.h"

#include <QWidget>
#include <exception>

BackgroundJob::BackgroundJob(QWidget* window) : QObject(window), m_window(window) {}

BackgroundJob::~BackgroundJob() {
    blockSignals(true);  // whoever listens may be going too
    cancel();
}

void BackgroundJob::setRunning(bool running) {
    if (m_running == running) return;
    m_running = running;
    if (m_window) {
        if (running)
            m_window->setCursor(Qt::BusyCursor);
        else
            m_window->unsetCursor();
    }
    emit runningChanged(running);
}

bool BackgroundJob::run(std::function<void()> work,
                        std::function<void(const QString& error)> done) {
    if (m_running || m_cancel) return false;
    if (m_thread.joinable()) m_thread.join();  // a step that has ended, continuation included
    const int step = ++m_step;
    setRunning(true);
    m_thread = std::jthread([this, step, work = std::move(work), done = std::move(done)] {
        QString error;
        try {
            work();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, step, done, error] {
                if (step != m_step || !m_running) return;  // cancelled meanwhile
                setRunning(false);
                done(error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void BackgroundJob::cancel() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    setRunning(false);
}
