#pragma once

#include <QString>
#include <atomic>

#include "engine/net/HttpReply.h"
#include "engine/net/HttpSettings.h"

// An HTTP/1.0 client with a fixed, browser-like set of headers and hand-made cookies: the caller
// puts the Cookie value in, and reads the Set-Cookie values of the last response out.
// Get and PostForm throw HttpError when the exchange itself fails; an error status is no failure.
// A form follows a redirect only on its own origin: one to another host, port or scheme ends
// PostForm with an HttpError that names where it pointed.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    HttpReply Get();
    HttpReply PostForm();
    // The bounds and User-Agent of every exchange from now on (the defaults until set).
    void SetSettings(const HttpSettings& settings) { m_settings = settings; }
    const HttpSettings& settings() const { return m_settings; }
    // A flag that, once raised from another thread, ends the exchange under way (HttpError)
    // and every later one; nullptr for none.
    void SetCancel(const std::atomic_bool* cancel) { m_cancel = cancel; }

    QString m_responseBody;     // body of the last response
    QString m_responseCookies;  // every Set-Cookie value of the last response, no separator
    // The request description: set by callers, never changed by the operations.
    QString m_host;      // "host" or "host:port" (plain HTTP), or "scheme://host[:port]"
    QString m_path;      // path with query; empty means the root document
    QString m_formData;  // body of PostForm, sent in the ANSI code page
    QString m_cookie;    // value of the Cookie header

private:
    HttpReply Exchange(bool post);

    HttpSettings m_settings;
    const std::atomic_bool* m_cancel = nullptr;
};
