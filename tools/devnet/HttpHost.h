#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devnet {

class TlsIdentity;

// One simulated web host on 127.0.0.1 with an ephemeral port, plain HTTP, or HTTPS with the
// certificate of a TlsIdentity. Records every request target and can be told to answer any
// path with a fixed status and body, or a redirect.
class HttpHost {
public:
    // tls, when given, must outlive the host.
    explicit HttpHost(const TlsIdentity* tls = nullptr);
    virtual ~HttpHost();
    HttpHost(const HttpHost&) = delete;
    HttpHost& operator=(const HttpHost&) = delete;

    // Binds and starts serving; handlers must be registered before.
    void start();
    void stop();

    int port() const { return m_port; }
    // False once stop() has begun: streaming answers end then.
    bool running() const { return !m_stopping; }
    // "127.0.0.1:PORT", the form the QUIMB_*_HOST variables take.
    std::string hostPort() const;
    // "http" or "https".
    std::string scheme() const { return m_tls ? "https" : "http"; }
    // scheme://127.0.0.1:PORT
    std::string origin() const { return scheme() + "://" + hostPort(); }

    // Answers path (exact target, query included) with status and body from now on.
    void setOverride(const std::string& target, int status, const std::string& body,
                     const std::string& setCookie = {});
    // Answers target with status (a 3xx) and a Location header from now on.
    void setRedirect(const std::string& target, int status, const std::string& location);
    void clearOverrides();
    // Answers target (status 200) with chunk after chunk, pauseMs apart, for ever (until the
    // client goes or the host stops): an endless body, or with a one-byte chunk and a pause, a
    // trickle.
    void setEndless(const std::string& target, const std::string& chunk, int pauseMs);

    std::vector<std::string> requests() const;  // targets in arrival order
    void clearRequests();

private:
    bool m_tls;
    std::unique_ptr<httplib::Server> m_ownedServer;  // an SSLServer for HTTPS

protected:
    httplib::Server& m_server;  // where the hosts register their handlers

private:
    int m_port = 0;
    std::atomic_bool m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    struct Override {
        int status;
        std::string body;
        std::string setCookie;
        std::string location;
        bool endless = false;
        int pauseMs = 0;
    };
    std::map<std::string, Override> m_overrides;
};

}  // namespace devnet
