#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QMap>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <optional>

// How long a test waits for what should come at once on loopback before it fails.
inline constexpr int kWaitMs = 10000;

struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// Runs the event loop until a condition holds, looking again each time it is poked (from a
// signal's slot): no fixed waits, and no sleeping between turns of the loop.
class LoopWait {
public:
    // False when kWaitMs (or ms) pass before done() holds.
    bool until(const std::function<bool()>& done, int ms = kWaitMs) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
        limit.start(ms);
        while (!done())
            if (m_loop.exec() != 0) return done();
        return true;
    }
    void poke() { m_loop.quit(); }

private:
    QEventLoop m_loop;
};

// A player's side of one connection: sends requests and reads answers, on the test's event
// loop (the server runs on the same loop).
class HttpProbe {
public:
    explicit HttpProbe(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_received += m_socket.readAll();
            m_wait.poke();
        });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_wait.poke(); });
    }
    QTcpSocket& socket() { return m_socket; }

    void send(const QByteArray& request) { m_socket.write(request); }
    void get(const QByteArray& path, const QByteArray& extraHeaders = {}) {
        send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    }

    // The next answer; its body is read unless the request was HEAD.
    std::optional<Reply> reply(bool head = false) {
        std::optional<Reply> answer;
        m_wait.until([&] { return (answer = take(head)).has_value() || closed(); });
        return answer;
    }
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    bool waitClosed() {
        return m_wait.until([this] { return closed(); });
    }

private:
    std::optional<Reply> take(bool head) {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        Reply reply;
        const QList<QByteArray> lines = m_received.left(end).split('\n');
        reply.status = lines.first().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                 lines[i].mid(colon + 1).trimmed());
        }
        const qint64 length = head ? 0 : reply.headers.value("content-length").toLongLong();
        if (m_received.size() - end - 4 < length) return std::nullopt;
        reply.body = m_received.mid(end + 4, length);
        m_received.remove(0, end + 4 + length);
        return reply;
    }

    LoopWait m_wait;  // before the socket, whose end pokes it
    QTcpSocket m_socket;
    QByteArray m_received;
};
