#pragma once

#include <QString>

// What HttpClient::get and HttpClient::postForm hand back: the body of the response and all its
// Set-Cookie values joined without a separator.
struct HttpReply {
    QString body;
    QString cookies;
};
