#include "engine/downloaders/AmuleServer.h"

#include "engine/downloaders/AmuleEcConnection.h"

AmuleServer::AmuleServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs)
    : DownloadServer(address, fetcher, timeoutMs) {}

AmuleServer::~AmuleServer() {
    abandon();
}

void AmuleServer::abandon() {
    m_failed = nullptr;
    m_versionRead = nullptr;
    m_linksAdded = nullptr;
    m_downloadsListed = nullptr;
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->deleteLater();
    }
}

AmuleServer::Connection* AmuleServer::connection() {
    if (m_connection) return m_connection;
    m_connection = new Connection(address().host, static_cast<quint16>(address().port),
                                  address().password, timeoutMs(), this);
    connect(m_connection, &Connection::versionRead, this, [this](const QString& version) {
        if (auto done = std::exchange(m_versionRead, nullptr)) done(version);
    });
    connect(m_connection, &Connection::linksAdded, this, [this](const QList<QString>& reasons) {
        if (auto done = std::exchange(m_linksAdded, nullptr)) done(reasons);
    });
    connect(m_connection, &Connection::downloadsListed, this,
            [this](const QList<QByteArray>& hashes) {
                if (auto done = std::exchange(m_downloadsListed, nullptr)) done(hashes);
            });
    connect(m_connection, &Connection::failed, this, [this](const QString& reason) {
        m_versionRead = nullptr;
        m_linksAdded = nullptr;
        m_downloadsListed = nullptr;
        if (auto failed = std::exchange(m_failed, nullptr)) failed(reason);
    });
    return m_connection;
}

void AmuleServer::readVersion(std::function<void(const QString&, const QString&)> done) {
    m_failed = [done](const QString& error) { done({}, error); };
    m_versionRead = [done](const QString& version) {
        done(QStringLiteral("aMule ") + version, {});
    };
    connection()->readVersion();
}

void AmuleServer::add(const QList<PreparedLink>& links,
                      std::function<void(const QStringList&)> done) {
    QStringList texts;
    for (const PreparedLink& link : links) texts << link.link;
    m_failed = [done, count = links.size()](const QString& error) {
        done(QStringList(count, error));
    };
    m_linksAdded = [done, count = texts.size()](const QList<QString>& reasons) {
        QStringList errors = reasons;
        while (errors.size() < count) errors << QString();
        done(errors);
    };
    connection()->addLinks(texts);
}

void AmuleServer::list(std::function<void(const QSet<QString>&, const QString&)> done) {
    m_failed = [done](const QString& error) { done({}, error); };
    m_downloadsListed = [done](const QList<QByteArray>& hashes) {
        QSet<QString> hexes;
        for (const QByteArray& hash : hashes) hexes.insert(QString::fromLatin1(hash.toHex()));
        done(hexes, {});
    };
    connection()->listDownloads();
}
