#include "engine/net/CurlTransfer.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine/net/HttpSettings.h"
#include "engine/net/Utf8ChunkDecoder.h"
#include "engine/text/AnsiCodec.h"

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TransferState {
    CURL* curl = nullptr;
    const TransferRequest* request = nullptr;
    HttpSettings limits;
    Utf8ChunkDecoder decoder;
    QString* body = nullptr;
    QString* cookies = nullptr;
    std::size_t keptBytes = 0;
    bool capped = false;
    bool refused = false;  // status other than 200 where only 200 is kept
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastActivity = started;
    bool stalled = false;
    bool received = false;                     // a header line or body bytes came through
    curl_socket_t socketFd = CURL_SOCKET_BAD;  // the last one opened for it
    bool socketReceived = false;               // its connection had received bytes when it stalled
    long headerStatus = 0;          // status line of the response whose headers are coming in
    std::string refusedOrigin;      // a form's redirect that was not followed, when not empty
    bool refusedDowngrade = false;  // ... because it left HTTPS for plain HTTP
    qint64 turnShare = 0;           // body bytes between two pauses for the loop; 0: no pauses
    qint64 turnLeft = 0;
    bool pausedForTurn = false;
};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

// scheme://host:port, the port always written out so that a default one compares equal.
std::string OriginOf(CURLU* url) {
    return QByteArray::fromStdString(UrlPart(url, CURLUPART_SCHEME) + "://" +
                                     UrlPart(url, CURLUPART_HOST) + ":" +
                                     UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT))
        .toLower()
        .toStdString();
}

// A form may follow a redirect only on its own origin: the password never goes to a host it
// was not typed for, nor in the clear after HTTPS. The Location is resolved against the
// current address as the library resolves it when following; one it cannot make out is
// refused as well.
bool RefuseFormRedirect(TransferState& state, const QByteArray& location) {
    char* current = nullptr;
    curl_easy_getinfo(state.curl, CURLINFO_EFFECTIVE_URL, &current);
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || current == nullptr ||
        curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK) {
        state.refusedOrigin = "an unreadable address";
        return true;
    }
    const std::string from = OriginOf(url.get());
    const bool fromHttps = UrlPart(url.get(), CURLUPART_SCHEME) == "https";
    if (curl_url_set(url.get(), CURLUPART_URL, location.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        state.refusedOrigin = "an unreadable address";
        return true;
    }
    if (OriginOf(url.get()) == from) return false;
    // Named as a user would write it: the port only when it is not the scheme's own.
    const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const std::string port = UrlPart(url.get(), CURLUPART_PORT);
    state.refusedOrigin = scheme + "://" + UrlPart(url.get(), CURLUPART_HOST);
    if (!port.empty()) state.refusedOrigin += ":" + port;
    state.refusedDowngrade = fromHttps && scheme != "https";
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    state->lastActivity = std::chrono::steady_clock::now();
    state->received = true;
    if (state->turnShare > 0) {
        // The library keeps these bytes until the driver lets the transfer go on.
        if (state->turnLeft <= 0) {
            state->pausedForTurn = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        state->turnLeft -= static_cast<qint64>(bytes);
    }
    if (state->request->keepOnlyStatus200) {
        long status = 0;
        curl_easy_getinfo(state->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            state->refused = true;
            return 0;  // ends the transfer; nothing is kept
        }
    }
    size_t take = bytes;
    if (state->keptBytes + take > state->limits.maxBodyBytes) {
        take = state->limits.maxBodyBytes - state->keptBytes;
        state->capped = true;
    }
    if (state->request->rawBody != nullptr)
        state->request->rawBody->append(data, static_cast<qsizetype>(take));
    else
        state->decoder.append(data, take, *state->body);
    state->keptBytes += take;
    return state->capped ? 0 : bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    state->lastActivity = std::chrono::steady_clock::now();
    state->received = true;
    QByteArray line(data, static_cast<qsizetype>(bytes));
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or an interim answer): only the final one counts.
        if (state->cookies != nullptr) state->cookies->clear();
        const QList<QByteArray> parts = line.simplified().split(' ');
        state->headerStatus = parts.size() > 1 ? parts[1].toLong() : 0;
        return bytes;
    }
    // Decided here, before the library reads on and follows: returning short ends the
    // transfer, so not a byte goes to the other host.
    if (state->request->post && state->headerStatus >= 300 && state->headerStatus < 400 &&
        line.size() > 9 && line.first(9).toLower() == QByteArrayView("location:") &&
        RefuseFormRedirect(*state, line.sliced(9).trimmed()))
        return 0;
    static constexpr char kSetCookie[] = "set-cookie:";
    if (state->cookies != nullptr && line.size() > 11 &&
        line.first(11).toLower() == QByteArrayView(kSetCookie)) {
        const QByteArray value = line.sliced(11).trimmed();
        if (!value.isEmpty()) state->cookies->append(FromAnsi(value));
    }
    return bytes;
}

int OnSocketOpen(void* user, curl_socket_t fd, curlsocktype) {
    static_cast<TransferState*>(user)->socketFd = fd;
    return CURL_SOCKOPT_OK;
}

// Marks the transfer stalled. Bytes that trickle without completing a header line reach no
// callback: the connection's own count tells a trickle from silence.
void NoteStall(TransferState& state) {
    state.stalled = true;
    if (state.socketFd == CURL_SOCKET_BAD) return;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(state.socketFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
        state.socketReceived = info.tcpi_bytes_received > 0;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(user);
    // "No byte for this long", in milliseconds: CURLOPT_LOW_SPEED_TIME counts whole seconds of
    // low average speed, which a server dripping a byte a second would pass.
    const auto idle = std::chrono::steady_clock::now() - state->lastActivity;
    if (idle > std::chrono::milliseconds(state->limits.stallTimeoutMs)) {
        NoteStall(*state);
        return 1;
    }
    return 0;
}

}  // namespace

QByteArray AgentNameOf(const QString& programPath) {
    return QFileInfo(programPath).completeBaseName().toUtf8();
}

struct CurlTransfer::State : TransferState {};

CurlTransfer::CurlTransfer(const TransferRequest& request, QString& body, QString* cookies)
    : m_state(std::make_unique<State>()) {
    GlobalInit();
    m_easy = curl_easy_init();
    if (m_easy == nullptr) return;
    State& state = *m_state;
    state.curl = m_easy;
    state.request = &request;
    state.limits = request.limits != nullptr ? *request.limits : HttpSettings{};
    state.body = &body;
    state.cookies = cookies;

    curl_slist* list = nullptr;
    for (const QByteArray& header : request.headers) {
        curl_slist* appended = curl_slist_append(list, header.constData());
        if (appended == nullptr) break;
        list = appended;
    }
    m_headers = list;

    CURL* h = m_easy;
    curl_easy_setopt(h, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // HTTPS verifies the peer against the system's CA store (libcurl's default), and the
    // settings' CA file when there is one.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (!state.limits.caFile.isEmpty()) {
        const QByteArray caFile = QFile::encodeName(state.limits.caFile);
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());  // the library copies it
    }
    if (!state.limits.userAgent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, state.limits.userAgent.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, state.limits.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, state.limits.totalTimeoutMs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocketOpen);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &state);
    if (request.http10) curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (request.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.postBody.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.postBody.constData());
    }
    if (m_headers != nullptr) curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers);
}

CurlTransfer::~CurlTransfer() {
    if (m_easy != nullptr) curl_easy_cleanup(m_easy);
    if (m_headers != nullptr) curl_slist_free_all(m_headers);
}

void CurlTransfer::setTurnShare(qint64 bytes) {
    m_state->turnShare = bytes;
    m_state->turnLeft = bytes;
}

bool CurlTransfer::pausedForTurn() const {
    return m_state->pausedForTurn;
}

void CurlTransfer::resumeTurn() {
    m_state->turnLeft = m_state->turnShare;
    if (!m_state->pausedForTurn || m_easy == nullptr) return;
    m_state->pausedForTurn = false;
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

bool CurlTransfer::stalledNow() {
    const auto idle = std::chrono::steady_clock::now() - m_state->lastActivity;
    if (idle <= std::chrono::milliseconds(m_state->limits.stallTimeoutMs)) return false;
    NoteStall(*m_state);
    return true;
}

TransferResult CurlTransfer::finish(int libraryCode) {
    TransferResult result;
    if (m_easy == nullptr) {
        result.code = CURLE_FAILED_INIT;
        result.error = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    State& state = *m_state;
    const auto code = static_cast<CURLcode>(libraryCode);
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &result.status);
    QString& body = *state.body;
    state.decoder.finish(body);
    if (!state.refusedOrigin.empty()) {
        result.code = code != CURLE_OK ? code : CURLE_WRITE_ERROR;
        result.error = "the redirect to " + state.refusedOrigin + " was refused: " +
                       (state.refusedDowngrade ? "a form is not sent on from HTTPS to plain HTTP"
                                               : "a form is not sent on to another host");
        return result;
    }
    if (state.refused) {
        body.clear();
        if (state.request->rawBody != nullptr) state.request->rawBody->clear();
    }
    if (code != CURLE_OK && !state.capped && !state.refused) {
        result.code = code;
        if (state.stalled) {
            result.code = CURLE_OPERATION_TIMEDOUT;
            // "No data" only where none came at all; a page that trickled is named by its age.
            const std::chrono::duration<double> age =
                std::chrono::steady_clock::now() - state.started;
            result.error =
                state.received || state.socketReceived
                    ? "Operation timed out: page not complete after " +
                          std::to_string(static_cast<long long>(std::ceil(age.count()))) + " s"
                    : "Operation timed out: no data received for " +
                          std::to_string(state.limits.stallTimeoutMs) + " ms";
        } else {
            result.error = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(code);
        }
    }
    return result;
}
