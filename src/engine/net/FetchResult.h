#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "engine/net/HttpSettings.h"

// What one HTTP exchange gave: the body decoded from UTF-8, and why it failed, if it did.
struct FetchResult {
    QString body;   // empty unless the status was 200; what arrived when the transfer broke off
    QString error;  // empty on success: the library's reason, or "HTTP STATUS"
    bool failed = false;    // the exchange itself failed (no answer, broken off, timed out)
    bool timedOut = false;  // it failed on a time limit
    QString retryAfter;     // the Retry-After header of a failed answer, when it had one
    // HttpFetcher::send only: the final status, the headers asked for (by the name asked, the
    // first of each) and, when asked for, the body's bytes.
    long status = 0;
    QHash<QByteArray, QString> headers;
    QByteArray raw;
    QString cookies;  // asked for: the final answer's Set-Cookie values, joined without separator
};
