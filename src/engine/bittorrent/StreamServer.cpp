#include "engine/bittorrent/StreamServer.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>

#include "engine/bittorrent/StreamConnection.h"
#include "engine/bittorrent/StreamSource.h"

namespace {

// 256 bits from the system's cryptographic source, as URL-safe text.
QByteArray RandomToken() {
    // Eight 32-bit words make 32 bytes, which Base64url without padding turns into 43 characters.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Equal texts, compared in a time that does not tell how much of a guess was right.
bool SameSecret(const QByteArray& a, const QByteArray& b) {
    // Every byte pair is XORed into one accumulator with no early exit, so equal-length texts take
    // the same loop whichever byte differs first.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

StreamServer::StreamServer(StreamSource* source, QObject* parent, StreamServerLimits limits)
    : QObject(parent), m_source(source), m_limits(limits) {}

StreamServer::~StreamServer() {
    stop();
}

bool StreamServer::start(QString* error) {
    // Restarting drops the old port and its connections, and port 0 lets the system choose a free
    // one.
    stop();
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        if (error != nullptr) *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // A fresh token on each start, so an address from before a restart no longer matches.
    m_token = RandomToken();
    connect(m_server, &QTcpServer::newConnection, this, &StreamServer::accept);
    return true;
}

void StreamServer::stop() {
    if (m_server != nullptr) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    // The list is emptied before any connection is touched, so the signal reports zero; each
    // connection is cut off from this server before it is aborted, so its closed signal no longer
    // reaches forget.
    const QList<StreamConnection*> connections = std::exchange(m_connections, {});
    for (StreamConnection* connection : connections) {
        connection->disconnect(this);
        connection->abort();
        delete connection;
    }
    if (!connections.isEmpty()) emit connectionCountChanged(0);
}

bool StreamServer::isListening() const {
    return m_server != nullptr && m_server->isListening();
}

quint16 StreamServer::port() const {
    return isListening() ? m_server->serverPort() : 0;
}

QUrl StreamServer::url() const {
    if (!isListening()) return {};
    // For example, port 40000 and the file "my film.mkv" give "/TOKEN/my%20film.mkv"; with no
    // source or an empty name, the last part is "stream".
    QString name = m_source ? QFileInfo(m_source->fileName()).fileName() : QString();
    if (name.isEmpty()) name = QStringLiteral("stream");
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/%2/%3")
            .arg(port())
            .arg(QString::fromLatin1(m_token), QString::fromLatin1(QUrl::toPercentEncoding(name))),
        QUrl::StrictMode);
}

qint64 StreamServer::queuedBytes() const {
    qint64 queued = 0;
    for (const StreamConnection* connection : m_connections) queued += connection->queuedBytes();
    return queued;
}

void StreamServer::accept() {
    while (m_server != nullptr && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        // Sockets beyond the limit, or any socket once the source object is gone, are aborted;
        // m_nextReader gives each accepted connection a new reader id: 1, 2, 3 and so on.
        if (m_connections.size() >= m_limits.maxConnections || !m_source) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new StreamConnection(
            socket, m_source, m_nextReader++, m_limits,
            [this](const QByteArray& path) { return acceptsPath(path); }, this);
        m_connections << connection;
        connect(connection, &StreamConnection::closed, this,
                [this, connection] { forget(connection); });
        emit connectionCountChanged(connectionCount());
    }
}

bool StreamServer::acceptsPath(const QByteArray& path) const {
    // "/TOKEN" or "/TOKEN/anything": the name after the token is only for the player's title.
    if (!path.startsWith('/')) return false;
    const qsizetype slash = path.indexOf('/', 1);
    // The token is the text between the first and second slash: "/abc/x.mkv" compares "abc", and
    // "/abc" compares everything after the first slash.
    return SameSecret(path.mid(1, slash < 0 ? -1 : slash - 1), m_token);
}

void StreamServer::forget(StreamConnection* connection) {
    // removeOne ignores a connection that is already gone; deleteLater is used because this runs
    // inside the connection's own signal.
    if (!m_connections.removeOne(connection)) return;
    connection->disconnect(this);
    connection->deleteLater();
    emit connectionCountChanged(connectionCount());
}
