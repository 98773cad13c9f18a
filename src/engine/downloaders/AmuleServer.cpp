#include "engine/downloaders/AmuleServer.h"

#include "engine/downloaders/AmuleEcConnection.h"

namespace {

// A dropped connection is worth one more try; a refused login or a time-out is not.
bool WorthRetrying(const QString& reason) {
    for (const char* word : {"password", "login", "refused", "time", "version"})
        if (reason.contains(QLatin1String(word), Qt::CaseInsensitive)) return false;
    return true;
}

}  // namespace

bool AmuleAvailable() {
    return true;
}

AmuleServer::AmuleServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs)
    : DownloadServer(address, fetcher, timeoutMs) {}

AmuleServer::~AmuleServer() {
    abandon();
}

void AmuleServer::abandon() {
    m_request = nullptr;
    m_failed = nullptr;
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->deleteLater();
    }
}

void AmuleServer::run(std::function<void(AmuleEcConnection*)> request, Step failed) {
    m_request = std::move(request);
    m_failed = std::move(failed);
    if (!m_connection) {
        m_connection = new AmuleEcConnection(address().host, static_cast<quint16>(address().port),
                                             address().password, timeoutMs());
        m_connection->setParent(this);
        connect(m_connection, &AmuleEcConnection::versionRead, this, [this](const QString& v) {
            if (auto done = std::exchange(m_versionRead, nullptr)) done(v);
        });
        connect(m_connection, &AmuleEcConnection::linksAdded, this,
                [this](const QList<QString>& reasons) {
                    if (auto done = std::exchange(m_linksAdded, nullptr)) done(reasons);
                });
        connect(m_connection, &AmuleEcConnection::downloadsListed, this,
                [this](const QList<QByteArray>& hashes) {
                    if (auto done = std::exchange(m_downloadsListed, nullptr)) done(hashes);
                });
        connect(m_connection, &AmuleEcConnection::failed, this, &AmuleServer::connectionFailed);
    }
    m_request(m_connection);
}

void AmuleServer::connectionFailed(const QString& reason) {
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    if (!m_retried && WorthRetrying(reason) && m_request) {
        m_retried = true;
        run(m_request, m_failed);
        return;
    }
    m_versionRead = nullptr;
    m_linksAdded = nullptr;
    m_downloadsListed = nullptr;
    if (auto failed = std::exchange(m_failed, nullptr)) failed(QStringLiteral("aMule: ") + reason);
}

void AmuleServer::readVersion(std::function<void(const QString&, const QString&)> done) {
    run(
        [this, done](AmuleEcConnection* connection) {
            m_versionRead = [done](const QString& version) {
                done(QStringLiteral("aMule ") + version, {});
            };
            connection->readVersion();
        },
        [done](const QString& error) { done({}, error); });
}

void AmuleServer::add(const QList<PreparedLink>& links,
                      std::function<void(const QStringList&)> done) {
    QStringList texts;
    for (const PreparedLink& link : links) texts << link.link;
    run(
        [this, texts, done](AmuleEcConnection* connection) {
            m_linksAdded = [done, count = texts.size()](const QList<QString>& reasons) {
                QStringList errors = reasons;
                while (errors.size() < count) errors << QString();
                done(errors);
            };
            connection->addLinks(texts);
        },
        [done, count = links.size()](const QString& error) { done(QStringList(count, error)); });
}

void AmuleServer::list(std::function<void(const QSet<QString>&, const QString&)> done) {
    run(
        [this, done](AmuleEcConnection* connection) {
            m_downloadsListed = [done](const QList<QByteArray>& hashes) {
                QSet<QString> hexes;
                for (const QByteArray& hash : hashes)
                    hexes.insert(
                        QString::fromLatin1(hash.size() == 16 ? hash.toHex() : hash.toLower()));
                done(hexes, {});
            };
            connection->listDownloads();
        },
        [done](const QString& error) { done({}, error); });
}
