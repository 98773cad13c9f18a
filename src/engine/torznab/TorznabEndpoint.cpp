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

// The request's items. Each value goes in encoded in full: QUrlQuery alone leaves "+", "/", "?"
// and other marks as they are, which an indexer may read otherwise.
class RequestItems {
public:
    RequestItems& add(const QString& name, const QString& value) {
        m_items.addQueryItem(name, Encoded(value));
        return *this;
    }
    RequestItems& addKey(const TorznabEndpoint& endpoint) {
        return endpoint.key.isEmpty() ? *this : add(QStringLiteral("apikey"), endpoint.key);
    }
    QString text() const { return m_items.query(QUrl::FullyEncoded); }

private:
    QUrlQuery m_items;
};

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
    RequestItems items;
    items.add(QStringLiteral("t"), QStringLiteral("search")).add(QStringLiteral("q"), keyword);
    if (!category.isEmpty()) items.add(QStringLiteral("cat"), category);
    items.addKey(endpoint)
        .add(QStringLiteral("limit"), QString::number(limit))
        .add(QStringLiteral("offset"), QString::number(offset));
    return WithQuery(endpoint.url, items.text());
}

QString TorznabCapsUrl(const TorznabEndpoint& endpoint) {
    return WithQuery(
        endpoint.url,
        RequestItems().add(QStringLiteral("t"), QStringLiteral("caps")).addKey(endpoint).text());
}
