#pragma once

#include <QHash>
#include <QObject>
#include <memory>

#include "engine/net/HttpFetcher.h"

class NetworkThread;

// HTTP for objects of another thread (a window, a command's main thread): each exchange runs on
// the HttpFetcher of a network thread, and its done is called back on this object's thread,
// never after cancel() or the object's end. The network thread is its own, made on the first
// exchange and ended with it.
class HttpRequester : public QObject {
    Q_OBJECT
public:
    using Done = HttpFetcher::Done;

    explicit HttpRequester(QObject* parent = nullptr);
    ~HttpRequester() override;

    // As HttpFetcher::get and HttpFetcher::send. Returns the exchange's id.
    int get(const QString& url, const HttpSettings& settings, Done done);
    int send(const HttpExchange& exchange, const HttpSettings& settings, Done done);
    // Ends an exchange at once; its done is not called.
    void cancel(int id);
    void cancelAll();
    // Cancels what is under way and ends the network thread with the connections it keeps open
    // for reuse, so that a host is not held once the work is done; the next exchange makes a
    // new one.
    void closeConnections();
    bool busy() const { return !m_pending.isEmpty(); }

private:
    struct Mailbox;
    int start(const HttpExchange& exchange, bool plainGet, const HttpSettings& settings, Done done);
    NetworkThread& network();
    void deliver(int id, const FetchResult& result);

    std::unique_ptr<NetworkThread> m_network;
    std::shared_ptr<Mailbox> m_mailbox;
    QHash<int, Done> m_pending;
    int m_nextId = 1;
};
