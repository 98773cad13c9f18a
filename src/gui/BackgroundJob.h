#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "engine/net/HttpRequester.h"

class QWidget;

// A window's command made of HTTP exchanges (the Baidu steps, a file fetched from an address),
// one at a time: the exchanges go through http() to the network thread and their answers come
// back on the window's thread. While a step runs, the window shows the busy cursor but repaints,
// moves and closes. cancel() (the window closing) ends the step's exchanges at once; its
// continuation is not run.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // Called once by a step when its exchanges are done: error is empty, or what failed.
    using Finish = std::function<void(const QString& error)>;

    explicit BackgroundJob(QWidget* window);
    ~BackgroundJob() override;

    bool isRunning() const { return m_running; }
    // Starts work, which calls finish when it is done; done follows on a later turn of the
    // loop. Ignored (returns false) while a step runs, or once cancelled.
    bool run(std::function<void(const Finish& finish)> work,
             std::function<void(const QString& error)> done);
    // Where the steps' exchanges go.
    HttpRequester& http() { return m_http; }
    void cancel();

signals:
    // A step began, or ended (before its continuation runs).
    void runningChanged(bool running);

private:
    void setRunning(bool running);

    QPointer<QWidget> m_window;
    HttpRequester m_http;
    bool m_cancelled = false;
    bool m_running = false;
    int m_step = 0;  // of the step whose continuation may still come
};
