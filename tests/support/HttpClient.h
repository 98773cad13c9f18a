#pragma once

#include <QString>
#include <cstddef>

#include "engine/net/FetchResult.h"
#include "engine/net/HttpReply.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpSettings.h"

// The HTTP layer waited on, for tests: each call runs its exchange on a network thread of its
// own and spins the caller's event loop until the answer is back.

// A browser-like exchange (BrowserExchange): get and postForm throw HttpError when the exchange
// itself fails; an error status is no failure.
class HttpClient {
public:
    HttpReply get(const HttpRequest& request) const;
    HttpReply postForm(const HttpRequest& request) const;
    void setSettings(const HttpSettings& settings) { m_settings = settings; }

private:
    HttpReply exchange(const HttpRequest& request, bool post) const;

    HttpSettings m_settings;
};

// One GET as HttpFetcher::get makes it (settings: the defaults when nullptr).
FetchResult FetchUrl(const QString& url, std::nullptr_t = nullptr,
                     const HttpSettings* settings = nullptr);
// Its body alone.
QString FetchUrlText(const QString& url);
