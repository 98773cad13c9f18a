#include "engine/net/HttpFetcher.h"

#include <curl/curl.h>

#include <QSocketNotifier>

#include "engine/net/CurlTransfer.h"
#include "engine/net/ReadTurn.h"

struct HttpFetcher::Transfer {
    TransferRequest request;
    HttpSettings settings;
    FetchResult result;
    std::unique_ptr<CurlTransfer> curl;
    Done done;
    QList<QByteArray> answerHeaders;
    bool cookies = false;
};

HttpFetcher::HttpFetcher(QObject* parent)
    : QObject(parent), m_timer(this), m_stallWatch(this) {  // children: they move with it
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpFetcher::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpFetcher::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    m_stallWatch.setInterval(100);
    connect(&m_stallWatch, &QTimer::timeout, this, &HttpFetcher::watchStalls);
}

HttpFetcher::~HttpFetcher() {
    for (auto& [id, transfer] : m_transfers)
        curl_multi_remove_handle(m_multi, transfer->curl->handle());
    m_transfers.clear();
    for (const auto& pair : std::as_const(m_notifiers)) {
        delete pair.first;
        delete pair.second;
    }
    curl_multi_cleanup(m_multi);
}

int HttpFetcher::get(const QString& url, const HttpSettings& settings, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->settings = settings;
    transfer->request.url = url.toUtf8();
    transfer->request.keepOnlyStatus200 = true;
    transfer->done = std::move(done);
    return start(std::move(transfer));
}

int HttpFetcher::send(const HttpExchange& exchange, const HttpSettings& settings, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->settings = settings;
    transfer->request.url = exchange.url.toUtf8();
    transfer->request.post = exchange.post;
    transfer->request.postBody = exchange.body;
    transfer->request.headers = exchange.headers;
    transfer->request.keepOnlyStatus200 = exchange.onlyStatus200;
    transfer->request.http10 = exchange.http10;
    transfer->cookies = exchange.cookies;
    if (exchange.rawBody) transfer->request.rawBody = &transfer->result.raw;
    transfer->answerHeaders = exchange.answerHeaders;
    transfer->done = std::move(done);
    return start(std::move(transfer));
}

int HttpFetcher::start(std::unique_ptr<Transfer> transfer) {
    const int id = m_nextId++;
    transfer->request.limits = &transfer->settings;
    transfer->curl =
        std::make_unique<CurlTransfer>(transfer->request, transfer->result.body,
                                       transfer->cookies ? &transfer->result.cookies : nullptr);
    void* easy = transfer->curl->handle();
    if (easy == nullptr || curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        // Reported from the loop, as every other end is.
        FetchResult failed;
        failed.error = QStringLiteral("cannot start the transfer");
        failed.failed = true;
        QTimer::singleShot(0, this, [failed, callback = transfer->done] { callback(failed); });
        return id;
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    transfer->curl->setTurnShare(read_turn::kBytes);
    m_transfers.emplace(id, std::move(transfer));
    if (!m_stallWatch.isActive()) m_stallWatch.start();
    return id;
}

void HttpFetcher::cancel(int id) {
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end()) return;
    curl_multi_remove_handle(m_multi, it->second->curl->handle());
    m_transfers.erase(it);
    if (m_transfers.empty()) m_stallWatch.stop();
}

int HttpFetcher::onSocket(void*, int socket, int what, void* self, void*) {
    auto* fetcher = static_cast<HttpFetcher*>(self);
    auto& notifiers = fetcher->m_notifiers;
    if (what == CURL_POLL_REMOVE) {
        const auto pair = notifiers.take(socket);
        // Deleted later: this may run inside one of their own activations.
        for (QSocketNotifier* notifier : {pair.first, pair.second}) {
            if (notifier == nullptr) continue;
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        return 0;
    }
    auto& pair = notifiers[socket];
    if (pair.first == nullptr) {
        pair.first = new QSocketNotifier(socket, QSocketNotifier::Read, fetcher);
        connect(pair.first, &QSocketNotifier::activated, fetcher,
                [fetcher, socket] { fetcher->drive(socket, CURL_CSELECT_IN); });
        pair.second = new QSocketNotifier(socket, QSocketNotifier::Write, fetcher);
        connect(pair.second, &QSocketNotifier::activated, fetcher,
                [fetcher, socket] { fetcher->drive(socket, CURL_CSELECT_OUT); });
    }
    pair.first->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    pair.second->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int HttpFetcher::onTimer(void*, long timeoutMs, void* self) {
    auto* fetcher = static_cast<HttpFetcher*>(self);
    if (timeoutMs < 0)
        fetcher->m_timer.stop();
    else
        fetcher->m_timer.start(static_cast<int>(timeoutMs));
    return 0;
}

void HttpFetcher::drive(int socket, int events) {
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collectFinished();
    // A transfer that took its share goes on at the next turn, after the timers and a cancel.
    if (m_resumeQueued) return;
    for (const auto& [id, transfer] : m_transfers) {
        if (!transfer->curl->pausedForTurn()) continue;
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &HttpFetcher::resumeTurns, Qt::QueuedConnection);
        return;
    }
}

void HttpFetcher::resumeTurns() {
    m_resumeQueued = false;
    std::vector<int> ids;
    for (const auto& [id, transfer] : m_transfers) ids.push_back(id);
    // Each by its id: a transfer may end while the library hands over what it kept.
    for (const int id : ids) {
        const auto it = m_transfers.find(id);
        if (it != m_transfers.end()) it->second->curl->resumeTurn();
    }
    collectFinished();
}

void HttpFetcher::collectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        char* privateData = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
        const int id = static_cast<int>(reinterpret_cast<intptr_t>(privateData));
        curl_multi_remove_handle(m_multi, easy);
        auto node = m_transfers.extract(id);
        if (node.empty()) continue;
        Transfer& transfer = *node.mapped();
        const TransferResult result = transfer.curl->finish(code);
        transfer.result.status = result.status;
        for (const QByteArray& name : std::as_const(transfer.answerHeaders)) {
            curl_header* header = nullptr;
            if (curl_easy_header(easy, name.constData(), 0, CURLH_HEADER, -1, &header) ==
                    CURLHE_OK &&
                header != nullptr)
                transfer.result.headers.insert(name, QString::fromLatin1(header->value));
        }
        if (result.code != 0) {
            transfer.result.error = QString::fromStdString(result.error);
            transfer.result.failed = true;
            transfer.result.timedOut = result.code == CURLE_OPERATION_TIMEDOUT;
        } else if (result.status != 200) {
            transfer.result.error = QStringLiteral("HTTP %1").arg(result.status);
            // A host that asks to be left alone says for how long (429, 503).
            curl_header* header = nullptr;
            if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
                header != nullptr)
                transfer.result.retryAfter = QString::fromLatin1(header->value).trimmed();
        }
        transfer.done(transfer.result);
    }
    if (m_transfers.empty()) m_stallWatch.stop();
}

void HttpFetcher::watchStalls() {
    // A host that sends nothing drives no socket event: the time since its last byte is looked
    // at here, at a finer grain than the library's own whole-second speed check.
    std::vector<int> stalled;
    for (auto& [id, transfer] : m_transfers)
        if (transfer->curl->stalledNow()) stalled.push_back(id);
    for (const int id : stalled) {
        auto node = m_transfers.extract(id);
        Transfer& transfer = *node.mapped();
        curl_multi_remove_handle(m_multi, transfer.curl->handle());
        const TransferResult result = transfer.curl->finish(CURLE_OPERATION_TIMEDOUT);
        transfer.result.error = QString::fromStdString(result.error);
        transfer.result.failed = true;
        transfer.result.timedOut = true;
        transfer.done(transfer.result);
    }
    if (m_transfers.empty()) m_stallWatch.stop();
}
