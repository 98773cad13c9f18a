#pragma once

#include <QJsonObject>

#include "engine/downloaders/DownloadServer.h"

// Transmission's RPC: every request carries the session id the daemon hands out with a 409,
// and the user and password (when set) as HTTP basic authentication.
class TransmissionServer : public DownloadServer {
    Q_OBJECT
public:
    TransmissionServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs);

protected:
    void readVersion(std::function<void(const QString&, const QString&)> done) override;
    void add(const QList<PreparedLink>& links,
             std::function<void(const QStringList&)> done) override;
    void list(std::function<void(const QSet<QString>&, const QString&)> done) override;

private:
    // Calls method; done gets the answer's arguments or why not.
    void call(const QString& method, const QJsonObject& arguments,
              std::function<void(const QJsonObject& arguments, const QString& error)> done,
              bool newSession = false);

    QByteArray m_sessionId;
};
