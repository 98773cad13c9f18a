#pragma once

#include <QPointer>

#include "engine/downloaders/DownloadServer.h"

namespace quimb::downloaders {
class AmuleEcConnection;
}

// aMule's daemon over External Connections: ed2k links added, and found again in its download
// queue by their eD2k hash. The connection itself tries a dropped connection once more.
class AmuleServer : public DownloadServer {
    Q_OBJECT
public:
    AmuleServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs);
    ~AmuleServer() override;

protected:
    void readVersion(std::function<void(const QString&, const QString&)> done) override;
    void add(const QList<PreparedLink>& links,
             std::function<void(const QStringList&)> done) override;
    void list(std::function<void(const QSet<QString>&, const QString&)> done) override;
    void abandon() override;

private:
    using Connection = quimb::downloaders::AmuleEcConnection;
    // The connection, made on first use; failed gets the reason of any request that fails.
    Connection* connection();

    QPointer<Connection> m_connection;
    Step m_failed;
    std::function<void(const QString&)> m_versionRead;
    std::function<void(const QList<QString>&)> m_linksAdded;
    std::function<void(const QList<QByteArray>&)> m_downloadsListed;
};
