#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/net/FetchResult.h"
#include "engine/net/HttpSettings.h"

class QSocketNotifier;

// A request beyond a plain GET: a POST body, headers of its own, the answer's headers wanted.
struct HttpExchange {
    QString url;
    bool post = false;
    QByteArray body;
    QList<QByteArray> headers;        // "Name: value", sent after the library's own
    QList<QByteArray> answerHeaders;  // names of the answer's headers to hand back
    bool rawBody = false;             // the body as bytes (FetchResult::raw), not decoded
    bool onlyStatus200 = false;       // any other final status keeps no body (as get does)
    bool http10 = false;              // request line version HTTP/1.0
    bool cookies = false;             // the answer's Set-Cookie values into FetchResult::cookies
};

// HTTP on the event loop of the thread it lives on (the network thread): libcurl's multi
// interface driven by socket notifiers and a timer, so any number of transfers run at once
// without a thread of their own, and cancelling one ends it at once. Same requests, limits and
// results as FetchUrl.
class HttpFetcher : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const FetchResult&)>;

    explicit HttpFetcher(QObject* parent = nullptr);
    ~HttpFetcher() override;

    // Starts a GET of url; done is called on this thread when it has ended, unless cancelled
    // first. Returns the transfer's id.
    int get(const QString& url, const HttpSettings& settings, Done done);
    // Starts an exchange of any method with headers of its own (a download server's API):
    // every status keeps its body, and the answer's headers named in exchange come back.
    int send(const HttpExchange& exchange, const HttpSettings& settings, Done done);
    // Ends a transfer at once; its done is not called.
    void cancel(int id);

private:
    struct Transfer;
    static int onSocket(void* easy, int socket, int what, void* self, void* socketData);
    static int onTimer(void* multi, long timeoutMs, void* self);
    void drive(int socket, int events);
    int start(std::unique_ptr<Transfer> transfer);
    void collectFinished();
    void resumeTurns();
    void watchStalls();

    void* m_multi = nullptr;
    int m_nextId = 1;
    bool m_resumeQueued = false;
    std::unordered_map<int, std::unique_ptr<Transfer>> m_transfers;
    QHash<int, std::pair<QSocketNotifier*, QSocketNotifier*>> m_notifiers;  // read, write
    QTimer m_timer;       // the library's own time-outs
    QTimer m_stallWatch;  // transfers that receive nothing for their stall time
};
