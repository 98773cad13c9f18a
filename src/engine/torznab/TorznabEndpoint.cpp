#include "engine/torznab/TorznabEndpoint.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

QString Encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// url with query appended after its own query items, before any fragment.
QString WithQuery(const QString& url, const QString& query) {
    QString base = url;
    const qsizetype hash = base.indexOf(u'#');
    if (hash >= 0) base.truncate(hash);
    if (base.contains(u'?'))
        return base +
               (base.endsWith(u'?') || base.endsWith(u'&') ? QString() : QStringLiteral("&")) +
               query;
    return base + u'?' + query;
}

QString KeyItem(const TorznabEndpoint& endpoint) {
    return endpoint.key.isEmpty() ? QString() : QStringLiteral("&apikey=") + Encoded(endpoint.key);
}

}  // namespace

QList<TorznabEndpoint> ParseTorznabEndpoints(const QString& text) {
    QList<TorznabEndpoint> endpoints;
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype bar = entry.indexOf(u'|');
        TorznabEndpoint endpoint;
        endpoint.url = (bar < 0 ? entry : entry.left(bar)).trimmed();
        if (bar >= 0) endpoint.key = entry.mid(bar + 1).trimmed();
        if (!endpoint.url.isEmpty()) endpoints.append(endpoint);
    }
    return endpoints;
}

QString TorznabEndpointsText(const QList<TorznabEndpoint>& endpoints) {
    QStringList entries;
    for (const TorznabEndpoint& endpoint : endpoints)
        entries << (endpoint.key.isEmpty() ? endpoint.url : endpoint.url + u'|' + endpoint.key);
    return entries.join(u',');
}

QString TorznabHostText(const QString& url) {
    QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        // Not an address: named by what precedes any query, which is where a key would be.
        return url.section(u'?', 0, 0).left(200);
    }
    parsed.setUserInfo({});
    parsed.setFragment({});
    if (parsed.hasQuery()) {
        // Item names stay (they tell endpoints apart); no value is shown, a key may be one.
        QStringList names;
        for (const auto& item : QUrlQuery(parsed).queryItems(QUrl::FullyEncoded))
            names << item.first + QStringLiteral("=…");
        parsed.setQuery(names.join(u'&'));
    }
    return parsed.toString(QUrl::PrettyDecoded);
}

bool IsTorznabUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == u"http" || parsed.scheme() == u"https") &&
           !parsed.host().isEmpty();
}

QString TorznabSearchUrl(const TorznabEndpoint& endpoint, const QString& keyword,
                         const QString& category, int limit, qint64 offset) {
    QString query = QStringLiteral("t=search&q=") + Encoded(keyword);
    if (!category.isEmpty()) query += QStringLiteral("&cat=") + Encoded(category);
    query += KeyItem(endpoint);
    query += QStringLiteral("&limit=%1&offset=%2").arg(limit).arg(offset);
    return WithQuery(endpoint.url, query);
}

QString TorznabCapsUrl(const TorznabEndpoint& endpoint) {
    return WithQuery(endpoint.url, QStringLiteral("t=caps") + KeyItem(endpoint));
}
