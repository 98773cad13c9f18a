#include "engine/downloaders/Aria2Server.h"

#include <QJsonDocument>
#include <QJsonObject>

Aria2Server::Aria2Server(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs)
    : DownloadServer(address, fetcher, timeoutMs) {}

void Aria2Server::call(const QString& method, QJsonArray params,
                       std::function<void(const QJsonValue&, const QString&)> done) {
    if (!address().password.isEmpty())
        params.prepend(QStringLiteral("token:") + address().password);
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), QStringLiteral("quimb")},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    HttpExchange exchange;
    exchange.url = urlOf(address().path);
    exchange.post = true;
    exchange.body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    exchange.headers << "Content-Type: application/json";
    this->exchange(exchange, [this, done](const FetchResult& result) {
        // aria2 answers an error with a status of 400 and the error in the body.
        const QJsonObject answer = QJsonDocument::fromJson(result.body.toUtf8()).object();
        const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
        if (!error.isEmpty()) {
            const QString message = error.value(QStringLiteral("message")).toString();
            if (message == QStringLiteral("Unauthorized"))
                return done({}, QStringLiteral("wrong secret (aria2 answered Unauthorized)"));
            return done({}, QStringLiteral("aria2 refused it: %1").arg(message.left(200)));
        }
        if (result.status != 200) return done({}, failureOf(result));
        if (!answer.contains(QStringLiteral("result")))
            return done({}, QStringLiteral("the answer is not aria2's JSON-RPC"));
        done(answer.value(QStringLiteral("result")), {});
    });
}

void Aria2Server::readVersion(std::function<void(const QString&, const QString&)> done) {
    call(QStringLiteral("aria2.getVersion"), {},
         [done](const QJsonValue& result, const QString& error) {
             if (!error.isEmpty()) return done({}, error);
             done(QStringLiteral("aria2 ") +
                      result.toObject().value(QStringLiteral("version")).toString(),
                  {});
         });
}

void Aria2Server::add(const QList<PreparedLink>& links,
                      std::function<void(const QStringList&)> done) {
    addEach(
        links,
        [this](const PreparedLink& link, Step added) {
            const auto answered = [added](const QJsonValue&, const QString& error) {
                added(error);
            };
            if (link.kind == LinkKind::TorrentFile)
                call(QStringLiteral("aria2.addTorrent"),
                     {QString::fromLatin1(link.torrentFile.toBase64())}, answered);
            else
                call(QStringLiteral("aria2.addUri"), {QJsonArray{link.link}}, answered);
        },
        std::move(done));
}

void Aria2Server::list(std::function<void(const QSet<QString>&, const QString&)> done) {
    // The three lists in one request: system.multicall takes the token inside each call.
    const QJsonArray keys{QStringLiteral("infoHash")};
    QJsonArray calls;
    const QString token = QStringLiteral("token:") + address().password;
    const auto withToken = [&](QJsonArray params) {
        if (!address().password.isEmpty()) params.prepend(token);
        return params;
    };
    calls << QJsonObject{{QStringLiteral("methodName"), QStringLiteral("aria2.tellActive")},
                         {QStringLiteral("params"), withToken({keys})}}
          << QJsonObject{{QStringLiteral("methodName"), QStringLiteral("aria2.tellWaiting")},
                         {QStringLiteral("params"), withToken({0, 1000, keys})}}
          << QJsonObject{{QStringLiteral("methodName"), QStringLiteral("aria2.tellStopped")},
                         {QStringLiteral("params"), withToken({0, 1000, keys})}};
    HttpExchange exchange;
    exchange.url = urlOf(address().path);
    exchange.post = true;
    exchange.body =
        QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("id"), QStringLiteral("quimb")},
                                  {QStringLiteral("method"), QStringLiteral("system.multicall")},
                                  {QStringLiteral("params"), QJsonArray{calls}}})
            .toJson(QJsonDocument::Compact);
    exchange.headers << "Content-Type: application/json";
    this->exchange(exchange, [this, done](const FetchResult& result) {
        const QJsonObject answer = QJsonDocument::fromJson(result.body.toUtf8()).object();
        if (result.status != 200 || !answer.value(QStringLiteral("result")).isArray())
            return done({}, result.status != 200 ? failureOf(result)
                                                 : QStringLiteral("the list is not readable"));
        QSet<QString> hashes;
        // Each call's answer is a one-element array holding the list, or an error object.
        for (const QJsonValue& one : answer.value(QStringLiteral("result")).toArray())
            for (const QJsonValue& download : one.toArray().first().toArray())
                hashes.insert(
                    download.toObject().value(QStringLiteral("infoHash")).toString().toLower());
        done(hashes, {});
    });
}
