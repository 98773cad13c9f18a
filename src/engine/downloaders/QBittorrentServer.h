#pragma once

#include "engine/downloaders/DownloadServer.h"

// qBittorrent's WebUI API v2: a login that gives a session cookie (a wrong one is "Fails." with
// status 200), renewed once when a later request is answered 403.
class QBittorrentServer : public DownloadServer {
    Q_OBJECT
public:
    QBittorrentServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs);

protected:
    void open(Step done) override;
    void readVersion(std::function<void(const QString&, const QString&)> done) override;
    void add(const QList<PreparedLink>& links,
             std::function<void(const QStringList&)> done) override;
    void list(std::function<void(const QSet<QString>&, const QString&)> done) override;

private:
    // A request with the session cookie; a 403 logs in again and repeats it once.
    void request(const QString& path, const QByteArray& form, Answer done, bool renewed = false);

    QByteArray m_cookie;  // "SID=..."
};
