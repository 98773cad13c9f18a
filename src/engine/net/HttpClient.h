#pragma once

#include <QString>
#include <atomic>

#include "engine/net/HttpReply.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpSettings.h"

// An HTTP/1.0 client with a fixed, browser-like set of headers and hand-made cookies: the caller
// puts the Cookie value into the request, and reads the Set-Cookie values out of the reply.
// get and postForm throw HttpError when the exchange itself fails; an error status is no failure.
// A form follows a redirect only on its own origin: one to another host, port or scheme ends
// postForm with an HttpError that names where it pointed.
class HttpClient {
public:
    HttpReply get(const HttpRequest& request) const;
    HttpReply postForm(const HttpRequest& request) const;
    // The bounds and User-Agent of every exchange from now on (the defaults until set).
    void SetSettings(const HttpSettings& settings) { m_settings = settings; }
    const HttpSettings& settings() const { return m_settings; }
    // A flag that, once raised from another thread, ends the exchange under way (HttpError)
    // and every later one; nullptr for none.
    void SetCancel(const std::atomic_bool* cancel) { m_cancel = cancel; }

private:
    HttpReply exchange(const HttpRequest& request, bool post) const;

    HttpSettings m_settings;
    const std::atomic_bool* m_cancel = nullptr;
};
