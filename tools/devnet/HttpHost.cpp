/*
 * Runs one httplib server, plain or TLS, on its own thread at 127.0.0.1. A pre-routing handler
 * sees every request first: it logs the target, answers it from the override map when the exact
 * target is there, and otherwise hands it on to handlers derived classes register on m_server. The
 * log and overrides share m_mutex, since the handler runs on the server's threads while tests
 * change them.
 */
#include "HttpHost.h"

#include <chrono>
#include <stdexcept>

#include "TlsIdentity.h"

namespace devnet {

namespace {

std::unique_ptr<httplib::Server> MakeServer(const TlsIdentity* tls) {
    if (tls == nullptr) return std::make_unique<httplib::Server>();
    // With an identity the server is an SSLServer; if it rejects the certificate or key,
    // construction throws.
    auto server = std::make_unique<httplib::SSLServer>(tls->certificate(), tls->key());
    if (!server->is_valid()) throw std::runtime_error("devnet: cannot set up TLS");
    return server;
}

}  // namespace

HttpHost::HttpHost(const TlsIdentity* tls)
    : m_tls(tls != nullptr), m_ownedServer(MakeServer(tls)), m_server(*m_ownedServer) {
    m_server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request.target);
            const auto it = m_overrides.find(request.target);
            if (it == m_overrides.end()) return httplib::Server::HandlerResponse::Unhandled;
            response.status = it->second.status;
            if (!it->second.setCookie.empty())
                response.set_header("Set-Cookie", it->second.setCookie);
            if (!it->second.location.empty()) response.set_header("Location", it->second.location);
            if (it->second.endless) {
                // Chunk and pause are copied into the provider, so later changes to the map cannot
                // touch a running stream.
                const std::string chunk = it->second.body;
                const int pauseMs = it->second.pauseMs;
                response.set_chunked_content_provider(
                    "text/html; charset=utf-8",
                    [this, chunk, pauseMs](std::size_t, httplib::DataSink& sink) {
                        if (pauseMs > 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                        // Returning false ends the stream, on stop() or when the client has gone
                        // and the write fails.
                        return !m_stopping && sink.write(chunk.data(), chunk.size());
                    });
            } else {
                response.set_content(it->second.body, "text/html; charset=utf-8");
            }
            return httplib::Server::HandlerResponse::Handled;
        });
}

HttpHost::~HttpHost() {
    stop();
}

void HttpHost::start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("devnet: cannot bind a port on 127.0.0.1");
    // start returns only once the server thread reports it is running.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpHost::stop() {
    // Returns when never started or already stopped, so the destructor's call after an explicit
    // stop is harmless.
    if (!m_thread.joinable()) return;
    // Set before m_server.stop() so endless streams end and the server thread can be joined.
    m_stopping = true;
    m_server.stop();
    m_thread.join();
}

std::string HttpHost::hostPort() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void HttpHost::setOverride(const std::string& target, int status, const std::string& body,
                           const std::string& setCookie) {
    std::lock_guard lock(m_mutex);
    // Replaces any earlier override for the target; the Location stays empty.
    m_overrides[target] = {status, body, setCookie, {}};
}

void HttpHost::setEndless(const std::string& target, const std::string& chunk, int pauseMs) {
    std::lock_guard lock(m_mutex);
    m_overrides[target] = {200, chunk, {}, {}, true, pauseMs};
}

void HttpHost::setRedirect(const std::string& target, int status, const std::string& location) {
    std::lock_guard lock(m_mutex);
    m_overrides[target] = {status, {}, {}, location};
}

void HttpHost::clearOverrides() {
    std::lock_guard lock(m_mutex);
    m_overrides.clear();
}

std::vector<std::string> HttpHost::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HttpHost::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

}  // namespace devnet
