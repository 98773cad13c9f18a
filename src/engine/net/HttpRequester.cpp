#include "engine/net/HttpRequester.h"

#include <mutex>

#include "engine/net/NetworkThread.h"

// What the two threads share: the owner's address while it lives (answers are posted to it
// under the lock, so it cannot go half-way), and the fetcher's id of each exchange under way
// (network thread only).
struct HttpRequester::Mailbox {
    std::mutex mutex;
    HttpRequester* owner = nullptr;
    QHash<int, int> transfers;  // exchange id -> the fetcher's id
};

HttpRequester::HttpRequester(QObject* parent)
    : QObject(parent), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->owner = this;
}

HttpRequester::~HttpRequester() {
    {
        const std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->owner = nullptr;
    }
    closeConnections();
}

void HttpRequester::closeConnections() {
    cancelAll();
    m_network.reset();  // its loop runs the cancels before it ends
}

NetworkThread& HttpRequester::network() {
    if (!m_network) m_network = std::make_unique<NetworkThread>();
    return *m_network;
}

int HttpRequester::get(const QString& url, const HttpSettings& settings, Done done) {
    HttpExchange exchange;
    exchange.url = url;
    return start(exchange, true, settings, std::move(done));
}

int HttpRequester::send(const HttpExchange& exchange, const HttpSettings& settings, Done done) {
    return start(exchange, false, settings, std::move(done));
}

int HttpRequester::start(const HttpExchange& exchange, bool plainGet, const HttpSettings& settings,
                         Done done) {
    const int id = m_nextId++;
    m_pending.insert(id, std::move(done));
    HttpFetcher* fetcher = network().http();
    QMetaObject::invokeMethod(
        network().context(),
        [fetcher, exchange, plainGet, settings, id, mailbox = m_mailbox] {
            auto answer = [mailbox, id](const FetchResult& result) {
                mailbox->transfers.remove(id);
                const std::lock_guard lock(mailbox->mutex);
                if (mailbox->owner == nullptr) return;
                HttpRequester* owner = mailbox->owner;
                QMetaObject::invokeMethod(
                    owner, [owner, id, result] { owner->deliver(id, result); },
                    Qt::QueuedConnection);
            };
            const int transfer = plainGet ? fetcher->get(exchange.url, settings, answer)
                                          : fetcher->send(exchange, settings, answer);
            mailbox->transfers.insert(id, transfer);
        },
        Qt::QueuedConnection);
    return id;
}

void HttpRequester::deliver(int id, const FetchResult& result) {
    const Done done = m_pending.take(id);
    if (done) done(result);
}

void HttpRequester::cancel(int id) {
    if (!m_pending.remove(id) || !m_network) return;
    HttpFetcher* fetcher = m_network->http();
    QMetaObject::invokeMethod(
        m_network->context(),
        [fetcher, id, mailbox = m_mailbox] {
            const auto it = mailbox->transfers.constFind(id);
            if (it == mailbox->transfers.cend()) return;
            fetcher->cancel(it.value());
            mailbox->transfers.erase(it);
        },
        Qt::QueuedConnection);
}

void HttpRequester::cancelAll() {
    const QList<int> ids = m_pending.keys();
    for (const int id : ids) cancel(id);
}
