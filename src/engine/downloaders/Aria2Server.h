#pragma once

#include <QJsonArray>
#include <QJsonValue>

#include "engine/downloaders/DownloadServer.h"

// aria2's JSON-RPC: the secret as "token:SECRET" before every call's parameters. A magnet goes
// in with aria2.addUri; a .torrent file fetched by us with aria2.addTorrent, since aria2 would
// queue the fetch of its address behind its running downloads.
class Aria2Server : public DownloadServer {
    Q_OBJECT
public:
    Aria2Server(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs);

protected:
    void readVersion(std::function<void(const QString&, const QString&)> done) override;
    void add(const QList<PreparedLink>& links,
             std::function<void(const QStringList&)> done) override;
    void list(std::function<void(const QSet<QString>&, const QString&)> done) override;

private:
    // Calls method with params (the token put first); done gets the result or why not.
    void call(const QString& method, QJsonArray params,
              std::function<void(const QJsonValue& result, const QString& error)> done);
};
