#include "gui/BackgroundJob.h"

#include <QWidget>
#include <exception>

BackgroundJob::BackgroundJob(QWidget* window) : QObject(window), m_window(window) {}

BackgroundJob::~BackgroundJob() {
    Cancel();
}

bool BackgroundJob::Run(std::function<void()> work,
                        std::function<void(const QString& error)> done) {
    if (m_running || m_cancel) return false;
    if (m_thread.joinable()) m_thread.join();  // a step that has ended, continuation included
    m_running = true;
    const int step = ++m_step;
    if (m_window) m_window->setCursor(Qt::BusyCursor);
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
                m_running = false;
                if (m_window) m_window->unsetCursor();
                done(error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void BackgroundJob::Cancel() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_running && m_window) m_window->unsetCursor();
    m_running = false;
}
