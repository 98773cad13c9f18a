#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpServer;
class StreamConnection;
class StreamSource;

// What a StreamServer allows each connection.
struct StreamServerLimits {
    int maxConnections = 16;          // players open two or three
    int maxHeadBytes = 16 * 1024;     // request line and headers together
    int maxHeaderLines = 100;         // headers in one request
    int idleTimeoutMs = 60 * 1000;    // a connection that sends no whole request in this time
    qint64 chunkBytes = 64 * 1024;    // read from the source at once
    qint64 queuedBytes = 256 * 1024;  // written to a socket and not yet taken by the kernel
};

// Serves one file of a StreamSource over HTTP to a player on this machine: 127.0.0.1 at a
// random port, under a path made from a cryptographic random token (any other path is 404).
// HEAD and GET, one byte range per request (206 with Content-Range, 416 when it holds no byte
// of the file), keep-alive, the Content-Type by the file's extension. A request waits for
// bytes that are not ready yet and tells the source where it reads; a reader that stops
// reading is sent no more than its socket takes. Lives on the network thread; every call
// comes from there.
class StreamServer : public QObject {
    Q_OBJECT
public:
    explicit StreamServer(StreamSource* source, QObject* parent = nullptr,
                          StreamServerLimits limits = {});
    ~StreamServer() override;

    // Listens; false, with the reason in error, when no port can be had.
    bool start(QString* error = nullptr);
    // Closes every connection and the port. The source is no longer called.
    void stop();
    bool isListening() const;

    // The stream's address, "http://127.0.0.1:PORT/TOKEN/NAME" with the file's name
    // percent-encoded; empty while not listening.
    QUrl url() const;
    quint16 port() const;
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // Bytes written to the sockets that their peers have not taken yet.
    qint64 queuedBytes() const;

signals:
    // A connection came or went.
    void connectionCountChanged(int count);

private:
    void accept();
    bool acceptsPath(const QByteArray& path) const;
    void forget(StreamConnection* connection);

    QPointer<StreamSource> m_source;
    StreamServerLimits m_limits;
    QTcpServer* m_server = nullptr;
    QByteArray m_token;
    QList<StreamConnection*> m_connections;
    quint64 m_nextReader = 1;
};
