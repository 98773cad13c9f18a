#include "engine/downloaders/QBittorrentServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QByteArray FormValue(const QString& value) {
    return QUrl::toPercentEncoding(value);
}

}  // namespace

QBittorrentServer::QBittorrentServer(const DownloadServerAddress& address, HttpFetcher* fetcher,
                                     int timeoutMs)
    : DownloadServer(address, fetcher, timeoutMs) {}

void QBittorrentServer::open(Step done) {
    HttpExchange exchange;
    exchange.url = urlOf(QStringLiteral("/api/v2/auth/login"));
    exchange.post = true;
    exchange.body =
        "username=" + FormValue(address().user) + "&password=" + FormValue(address().password);
    exchange.headers << "Content-Type: application/x-www-form-urlencoded";
    // qBittorrent checks a Referer against its own address when one is sent.
    exchange.headers << "Referer: " + urlOf(QStringLiteral("/")).toUtf8();
    exchange.answerHeaders << "Set-Cookie";
    this->exchange(exchange, [this, done](const FetchResult& result) {
        if (result.status == 403)
            return done(
                QStringLiteral("qBittorrent refuses logins from here for now (too many "
                               "failed logins)"));
        if (result.status != 200) return done(failureOf(result));
        // A wrong login is status 200 too: only the body tells.
        if (result.body.trimmed() == QStringLiteral("Fails."))
            return done(QStringLiteral("wrong user name or password"));
        const QString cookie = result.headers.value("Set-Cookie");
        if (result.body.trimmed() != QStringLiteral("Ok.") || !cookie.startsWith(u"SID="))
            return done(QStringLiteral("the answer to the login is not qBittorrent's"));
        m_cookie = cookie.section(u';', 0, 0).toUtf8();
        done({});
    });
}

void QBittorrentServer::request(const QString& path, const QByteArray& form, Answer done,
                                bool renewed) {
    HttpExchange exchange;
    exchange.url = urlOf(path);
    exchange.post = !form.isNull();
    exchange.body = form;
    if (exchange.post) exchange.headers << "Content-Type: application/x-www-form-urlencoded";
    exchange.headers << "Referer: " + urlOf(QStringLiteral("/")).toUtf8();
    exchange.headers << "Cookie: " + m_cookie;
    this->exchange(exchange, [this, path, form, done, renewed](const FetchResult& result) {
        if (result.status != 403 || renewed) return done(result);
        // The session ended (qBittorrent restarted, or the cookie timed out): once more.
        open([this, path, form, done, result](const QString& error) {
            if (!error.isEmpty()) return done(result);
            request(path, form, done, true);
        });
    });
}

void QBittorrentServer::readVersion(std::function<void(const QString&, const QString&)> done) {
    request(QStringLiteral("/api/v2/app/version"), {}, [this, done](const FetchResult& result) {
        if (result.status != 200) return done({}, failureOf(result));
        done(QStringLiteral("qBittorrent ") + result.body.trimmed().left(64), {});
    });
}

void QBittorrentServer::add(const QList<PreparedLink>& links,
                            std::function<void(const QStringList&)> done) {
    addEach(
        links,
        [this](const PreparedLink& link, Step added) {
            // qBittorrent fetches a .torrent address itself.
            request(QStringLiteral("/api/v2/torrents/add"), "urls=" + FormValue(link.link),
                    [this, added](const FetchResult& result) {
                        if (result.status == 415)
                            return added(QStringLiteral("qBittorrent refused the torrent"));
                        if (result.status != 200) return added(failureOf(result));
                        if (result.body.trimmed() == QStringLiteral("Fails."))
                            return added(QStringLiteral("qBittorrent refused the link"));
                        added({});
                    });
        },
        std::move(done));
}

void QBittorrentServer::list(std::function<void(const QSet<QString>&, const QString&)> done) {
    request(QStringLiteral("/api/v2/torrents/info"), {}, [this, done](const FetchResult& result) {
        if (result.status != 200) return done({}, failureOf(result));
        const QJsonDocument answer = QJsonDocument::fromJson(result.body.toUtf8());
        if (!answer.isArray()) return done({}, QStringLiteral("the list is not readable"));
        QSet<QString> hashes;
        for (const QJsonValue& torrent : answer.array()) {
            const QJsonObject fields = torrent.toObject();
            hashes.insert(fields.value(QStringLiteral("hash")).toString().toLower());
            // qBittorrent 4.4+ names the v1 hash apart for hybrid torrents.
            hashes.insert(fields.value(QStringLiteral("infohash_v1")).toString().toLower());
        }
        done(hashes, {});
    });
}
