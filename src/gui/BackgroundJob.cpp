#include "gui/BackgroundJob.h"

#include <QWidget>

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

bool BackgroundJob::run(std::function<void(const Finish& finish)> work,
                        std::function<void(const QString& error)> done) {
    if (m_running || m_cancelled) return false;
    const int step = ++m_step;
    setRunning(true);
    const Finish finish = [this, step, done = std::move(done)](const QString& error) {
        // Queued: a step that ends at once still ends after run() returned.
        QMetaObject::invokeMethod(
            this,
            [this, step, done, error] {
                if (step != m_step || !m_running) return;  // cancelled meanwhile
                m_http.closeConnections();
                setRunning(false);
                done(error);
            },
            Qt::QueuedConnection);
    };
    work(finish);
    return true;
}

void BackgroundJob::cancel() {
    m_cancelled = true;
    m_http.cancelAll();
    setRunning(false);
}
