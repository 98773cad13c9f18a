#pragma once

#include <QString>

// What HttpClient::get and HttpClient::postForm send: where to, the form and the cookie.
// Every field starts empty, so a request names only what it sets.
struct HttpRequest {
    QString host{};    // "host" or "host:port" (plain HTTP), or "scheme://host[:port]"
    QString path{};    // path with query; empty means the root document
    QString form{};    // body of postForm, sent in the ANSI code page; get ignores it
    QString cookie{};  // value of the Cookie header
};
