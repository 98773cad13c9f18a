#include "engine/downloaders/TransmissionServer.h"

#include <QJsonArray>
#include <QJsonDocument>

TransmissionServer::TransmissionServer(const DownloadServerAddress& address, HttpFetcher* fetcher,
                                       int timeoutMs)
    : DownloadServer(address, fetcher, timeoutMs) {}

void TransmissionServer::call(const QString& method, const QJsonObject& arguments,
                              std::function<void(const QJsonObject&, const QString&)> done,
                              bool newSession) {
    HttpExchange exchange;
    exchange.url = urlOf(address().path);
    exchange.post = true;
    exchange.body = QJsonDocument(QJsonObject{{QStringLiteral("method"), method},
                                              {QStringLiteral("arguments"), arguments}})
                        .toJson(QJsonDocument::Compact);
    exchange.headers << "Content-Type: application/json";
    if (!m_sessionId.isEmpty()) exchange.headers << "X-Transmission-Session-Id: " + m_sessionId;
    // In a header, never in the address: it stays out of any error text.
    if (!address().user.isEmpty() || !address().password.isEmpty())
        exchange.headers << "Authorization: Basic " +
                                (address().user + u':' + address().password).toUtf8().toBase64();
    exchange.answerHeaders << "X-Transmission-Session-Id";
    this->exchange(exchange, [this, method, arguments, done,
                              newSession](const FetchResult& result) {
        if (result.status == 409 && !newSession) {
            m_sessionId = result.headers.value("X-Transmission-Session-Id").toLatin1();
            if (m_sessionId.isEmpty())
                return done({}, QStringLiteral("the client answered 409 without a session id"));
            return call(method, arguments, done, true);
        }
        if (result.status == 401) return done({}, QStringLiteral("wrong user name or password"));
        if (result.status == 403)
            return done({}, QStringLiteral("Transmission does not take requests from this "
                                           "address (rpc-whitelist)"));
        if (result.status != 200) return done({}, failureOf(result));
        const QJsonObject answer = QJsonDocument::fromJson(result.body.toUtf8()).object();
        if (!answer.contains(QStringLiteral("result")))
            return done({}, QStringLiteral("the answer is not Transmission's RPC"));
        const QString outcome = answer.value(QStringLiteral("result")).toString();
        if (outcome != QStringLiteral("success"))
            return done({}, QStringLiteral("Transmission refused it: %1").arg(outcome.left(200)));
        done(answer.value(QStringLiteral("arguments")).toObject(), {});
    });
}

void TransmissionServer::readVersion(std::function<void(const QString&, const QString&)> done) {
    call(QStringLiteral("session-get"),
         {{QStringLiteral("fields"), QJsonArray{QStringLiteral("version")}}},
         [done](const QJsonObject& arguments, const QString& error) {
             if (!error.isEmpty()) return done({}, error);
             done(QStringLiteral("Transmission ") +
                      arguments.value(QStringLiteral("version")).toString(),
                  {});
         });
}

void TransmissionServer::add(const QList<PreparedLink>& links,
                             std::function<void(const QStringList&)> done) {
    addEach(
        links,
        [this](const PreparedLink& link, Step added) {
            // Transmission fetches a .torrent address itself.
            call(QStringLiteral("torrent-add"), {{QStringLiteral("filename"), link.link}},
                 [added](const QJsonObject&, const QString& error) { added(error); });
        },
        std::move(done));
}

void TransmissionServer::list(std::function<void(const QSet<QString>&, const QString&)> done) {
    call(QStringLiteral("torrent-get"),
         {{QStringLiteral("fields"), QJsonArray{QStringLiteral("hashString")}}},
         [done](const QJsonObject& arguments, const QString& error) {
             if (!error.isEmpty()) return done({}, error);
             QSet<QString> hashes;
             for (const QJsonValue& torrent : arguments.value(QStringLiteral("torrents")).toArray())
                 hashes.insert(
                     torrent.toObject().value(QStringLiteral("hashString")).toString().toLower());
             done(hashes, {});
         });
}
