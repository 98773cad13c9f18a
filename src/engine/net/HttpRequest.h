#pragma once

#include <QString>

struct HttpExchange;

// A browser-like request with hand-made cookies: where to, the form and the cookie. Every field
// starts empty, so a request names only what it sets.
struct HttpRequest {
    QString host{};    // "host" or "host:port" (plain HTTP), or "scheme://host[:port]"
    QString path{};    // path with query; empty means the root document
    QString form{};    // body of a POST, sent in the ANSI code page; a GET ignores it
    QString cookie{};  // value of the Cookie header
};

// The exchange that sends request as a GET, or as a form POST: HTTP/1.0 with a fixed,
// browser-like set of headers, the cookie put in by the caller and the answer's Set-Cookie
// values handed back (FetchResult::cookies); every status keeps its body. A form follows a
// redirect only on its own origin.
HttpExchange BrowserExchange(const HttpRequest& request, bool post);
