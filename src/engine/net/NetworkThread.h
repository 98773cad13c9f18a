#pragma once

#include <QObject>
#include <QThread>

class HttpFetcher;

// The one thread on which every search's network work runs: an event loop for the sockets,
// timers and HTTP transfers of all engines. Made once by a front door (or a test); objects that
// talk to the network are moved to it. Destroying it ends the loop and joins the thread; what
// still lives on it is deleted there first.
class NetworkThread {
public:
    NetworkThread();
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    QThread* thread() { return &m_thread; }
    // An object living on the thread, to queue work to it and to parent objects made there.
    QObject* context() { return m_context; }
    // The HTTP transfers of every engine; used on the network thread only.
    HttpFetcher* http() { return m_http; }

private:
    QThread m_thread;
    QObject* m_context;
    HttpFetcher* m_http;
};
