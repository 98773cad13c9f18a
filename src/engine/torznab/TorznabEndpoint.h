#pragma once

#include <QList>
#include <QString>

// One Torznab API: its address (Jackett's ".../torznab/api", Prowlarr's "/{id}/api") and the
// user's API key, a secret that goes only into this endpoint's own requests.
struct TorznabEndpoint {
    QString url;
    QString key;
    bool operator==(const TorznabEndpoint&) const = default;
};

// Endpoints from "URL|KEY[,URL|KEY...]" (the settings file's and QUIMB_TORZNAB's form): blanks
// around the parts are dropped, an entry without "|" has no key, empty entries are skipped.
QList<TorznabEndpoint> ParseTorznabEndpoints(const QString& text);
// The same form back, for the settings file.
QString TorznabEndpointsText(const QList<TorznabEndpoint>& endpoints);

// How the endpoint is named in failures and count tooltips: its address without any API key
// (an "apikey" query item, a password) and without the query's other items' values.
QString TorznabHostText(const QString& url);
// Whether url is an http or https address with a host.
bool IsTorznabUrl(const QString& url);

// A search request: t=search&q=KEYWORD[&cat=CATEGORY][&apikey=KEY]&limit=LIMIT&offset=OFFSET,
// every value percent-encoded from UTF-8, after the endpoint's own query items if it has any.
QString TorznabSearchUrl(const TorznabEndpoint& endpoint, const QString& keyword,
                         const QString& category, int limit, qint64 offset);
// The capabilities request: t=caps[&apikey=KEY].
QString TorznabCapsUrl(const TorznabEndpoint& endpoint);
