#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "engine/bittorrent/StreamServer.h"

class QTcpSocket;
class StreamSource;

// One player's connection to a StreamServer: reads a request head (within the limits), answers
// it from the source, and reads the next one when the answer is out (keep-alive). The body is
// written as the socket drains and as the source's bytes become ready, so that neither a slow
// reader nor a slow swarm holds more than one chunk and the socket's queue in memory.
class StreamConnection : public QObject {
    Q_OBJECT
public:
    using PathCheck = std::function<bool(const QByteArray& path)>;

    StreamConnection(QTcpSocket* socket, StreamSource* source, quint64 reader,
                     const StreamServerLimits& limits, PathCheck acceptsPath,
                     QObject* parent = nullptr);
    ~StreamConnection() override;

    // Ends the connection at once, without a word to the peer.
    void abort();
    qint64 queuedBytes() const;

signals:
    // The connection has ended; the server deletes it.
    void closed();

private:
    enum class State { ReadingHead, SendingBody, Closing };

    void readHead();
    void answer(const QByteArray& head);
    // An answer without a body, then the connection ends.
    void refuse(int status, const QByteArray& reason, const QByteArray& extraHeaders = {});
    void sendHead(int status, const QByteArray& reason, const QByteArray& headers, bool keepAlive);
    void pump();
    void finishAnswer();
    void close();

    QTcpSocket* m_socket;
    QPointer<StreamSource> m_source;
    quint64 m_reader;
    StreamServerLimits m_limits;
    PathCheck m_acceptsPath;
    QTimer m_idle;
    State m_state = State::ReadingHead;
    QByteArray m_head;  // what has come of the next request head
    qint64 m_position = 0;
    qint64 m_end = 0;
    bool m_keepAlive = false;
    qint64 m_told = -1;  // the last place the source was told of
    bool m_ended = false;
};
