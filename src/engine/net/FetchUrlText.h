#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>

#include "engine/net/HttpSettings.h"

// What one GET gave: the body decoded from UTF-8, and why it failed, if it did.
struct FetchResult {
    QString body;   // empty unless the status was 200; what arrived when the transfer broke off
    QString error;  // empty on success: the library's reason, or "HTTP STATUS"
    bool timedOut = false;  // it failed on a time limit
    QString retryAfter;     // the Retry-After header of a failed answer, when it had one
    // HttpFetcher::send only: the final status, the headers asked for (by the name asked, the
    // first of each) and, when asked for, the body's bytes.
    long status = 0;
    QHash<QByteArray, QString> headers;
    QByteArray raw;
};

// One GET of a complete "http://" (or "https://") address. Never throws. cancel, when given
// and set, ends the transfer early; settings, when given, replace the
// default HTTP settings.
FetchResult FetchUrl(const QString& url, const std::atomic_bool* cancel = nullptr,
                     const HttpSettings* settings = nullptr);

// The body of FetchUrl alone: an empty text when the address cannot be opened or the status is
// not 200; a transfer that breaks off returns what has arrived.
QString FetchUrlText(const QString& url, const std::atomic_bool* cancel = nullptr);
