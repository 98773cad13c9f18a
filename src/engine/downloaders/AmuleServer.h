#pragma once

#include <QPointer>

#include "engine/downloaders/DownloadServer.h"

class AmuleEcConnection;

// aMule's daemon over External Connections: ed2k links added, and found again in its download
// queue by their eD2k hash. A connection the daemon drops is tried once more; a refused login
// or a time-out is not.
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
    // Runs request on the connection (made when there is none); a dropped connection runs it
    // once more on a new one. failed gets the reason when it does not succeed.
    void run(std::function<void(AmuleEcConnection*)> request, Step failed);
    void connectionFailed(const QString& reason);

    QPointer<AmuleEcConnection> m_connection;
    std::function<void(AmuleEcConnection*)> m_request;
    Step m_failed;
    bool m_retried = false;
    std::function<void(const QString&)> m_versionRead;
    std::function<void(const QList<QString>&)> m_linksAdded;
    std::function<void(const QList<QByteArray>&)> m_downloadsListed;
};

// Whether EC connections can be made in this build.
bool AmuleAvailable();
