/*
 * An HTTP/1.x connection in three states. In ReadingHead, bytes gather up to maxHeadBytes until a
 * blank line. answer then refuses the request, sends a head alone, or enters SendingBody. pump
 * writes ready chunks while the socket's queue is below queuedBytes, and is called again on
 * bytesWritten and on the source's bytesReady. finishAnswer either closes or goes back to
 * ReadingHead for the next request. The idle timer runs only while a head is awaited. close and
 * abort both cut the socket loose, and only close emits closed.
 */
#include "engine/bittorrent/StreamConnection.h"

#include <QTcpSocket>
#include <algorithm>

#include "engine/bittorrent/StreamContentType.h"
#include "engine/bittorrent/StreamRange.h"
#include "engine/bittorrent/StreamSource.h"

namespace {

// The path of a request target: an absolute URL's path, without query or fragment.
QByteArray TargetPath(QByteArray target) {
    if (const qsizetype scheme = target.indexOf("://"); scheme > 0 && !target.startsWith('/')) {
        const qsizetype slash = target.indexOf('/', scheme + 3);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (const qsizetype end = target.indexOf('?'); end >= 0) target.truncate(end);
    if (const qsizetype end = target.indexOf('#'); end >= 0) target.truncate(end);
    return target;
}

}  // namespace

StreamConnection::StreamConnection(QTcpSocket* socket, StreamSource* source, quint64 reader,
                                   const StreamServerLimits& limits, PathCheck acceptsPath,
                                   QObject* parent)
    : QObject(parent),
      m_socket(socket),
      m_source(source),
      m_reader(reader),
      m_limits(limits),
      m_acceptsPath(std::move(acceptsPath)) {
    // Owned by the connection, so the socket is deleted with it.
    m_socket->setParent(this);
    // Qt's own buffer holds no more than one request head: past it, the kernel's window
    // pushes back on a peer that sends without end.
    m_socket->setReadBufferSize(m_limits.maxHeadBytes);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &StreamConnection::close);
    connect(m_socket, &QTcpSocket::readyRead, this, &StreamConnection::readHead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &StreamConnection::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &StreamConnection::close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &StreamConnection::close);
    // bytesReady may come while no body is being sent; pump returns at once outside SendingBody.
    if (m_source) connect(m_source, &StreamSource::bytesReady, this, &StreamConnection::pump);
    m_idle.start();
    // What came with the connection is read once the server listens to this one.
    QMetaObject::invokeMethod(this, &StreamConnection::readHead, Qt::QueuedConnection);
}

// The reader is released however the connection ended, abort included.
StreamConnection::~StreamConnection() {
    if (m_source) m_source->readerGone(m_reader);
}

// Unlike close, this emits no closed; m_ended makes a later close do nothing.
void StreamConnection::abort() {
    m_ended = true;
    m_state = State::Closing;
    m_idle.stop();
    m_socket->disconnect(this);
    m_socket->abort();
}

qint64 StreamConnection::queuedBytes() const {
    return m_socket->bytesToWrite();
}

void StreamConnection::readHead() {
    if (m_state != State::ReadingHead) return;
    // Only what fits is read; the rest waits in the socket's buffer. m_head may already hold the
    // start of a request that came behind the last one.
    const qint64 room = m_limits.maxHeadBytes - m_head.size();
    if (room > 0) m_head += m_socket->read(room);
    // Empty lines before a request are allowed.
    while (m_head.startsWith("\r\n")) m_head.remove(0, 2);
    const qsizetype end = m_head.indexOf("\r\n\r\n");
    if (end < 0) {
        // A full buffer with no blank line yet can never become a head.
        if (m_head.size() >= m_limits.maxHeadBytes) refuse(431, "Request Header Fields Too Large");
        return;
    }
    const QByteArray head = m_head.left(end);
    // Bytes after the blank line stay in m_head as the start of the next request.
    m_head.remove(0, end + 4);
    answer(head);
}

void StreamConnection::answer(const QByteArray& head) {
    // Split on "\n" only; the trimming below removes each "\r". Every line after the first is a
    // header line.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.size() - 1 > m_limits.maxHeaderLines)
        return refuse(431, "Request Header Fields Too Large");
    // Exactly method, target and version; a double space yields an empty field and a count of 4,
    // which is refused.
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return refuse(400, "Bad Request");
    const QByteArray& method = request[0];
    const bool http10 = request[2] == "HTTP/1.0";
    QByteArray range;
    QByteArray connection;
    bool rangeSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A folded line (starting with white space) is no longer HTTP.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            return refuse(400, "Bad Request");
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Only the first Range header counts; for Connection the last one does.
        if (name == "range" && !rangeSeen) {
            range = value;
            rangeSeen = true;
        } else if (name == "connection") {
            connection = value.toLower();
        }
    }
    // The path is checked before the method, so an unknown path answers 404 even to POST.
    if (!m_acceptsPath(TargetPath(request[1]))) return refuse(404, "Not Found");
    if (method != "GET" && method != "HEAD")
        return refuse(405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
    if (!m_source) return refuse(503, "Service Unavailable");
    // HTTP/1.0 stays open only when asked ("keep-alive"); HTTP/1.1 stays open unless "close" is
    // named.
    m_keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

    const qint64 size = m_source->size();
    const StreamRange chosen = StreamRange::parse(range, size);
    const QByteArray type = "Content-Type: " + StreamContentType(m_source->fileName()) + "\r\n";
    const QByteArray ranges = "Accept-Ranges: bytes\r\n";
    if (chosen.kind == StreamRange::Kind::Unsatisfiable) {
        sendHead(416, "Range Not Satisfiable",
                 "Content-Range: bytes */" + QByteArray::number(size) + "\r\n" + ranges +
                     "Content-Length: 0\r\n",
                 m_keepAlive);
        return finishAnswer();
    }
    const bool part = chosen.kind == StreamRange::Kind::Part;
    // m_end is exclusive. Example: "bytes=500-999" on a 2000-byte file gives 500 and 1000,
    // Content-Length 500 and "Content-Range: bytes 500-999/2000".
    m_position = part ? chosen.begin : 0;
    m_end = part ? chosen.end : size;
    QByteArray headers = type + ranges;
    headers += "Content-Length: " + QByteArray::number(m_end - m_position) + "\r\n";
    if (part)
        headers += "Content-Range: bytes " + QByteArray::number(m_position) + '-' +
                   QByteArray::number(m_end - 1) + '/' + QByteArray::number(size) + "\r\n";
    sendHead(part ? 206 : 200, part ? "Partial Content" : "OK", headers, m_keepAlive);
    // HEAD gets the same headers as GET, with no body.
    if (method == "HEAD") return finishAnswer();
    m_state = State::SendingBody;
    m_idle.stop();
    // Reset, so pump tells the source of the body's first position.
    m_told = -1;
    pump();
}

void StreamConnection::refuse(int status, const QByteArray& reason,
                              const QByteArray& extraHeaders) {
    // Every refusal closes the connection, whatever the request asked for.
    sendHead(status, reason, extraHeaders + "Content-Length: 0\r\n", false);
    m_keepAlive = false;
    finishAnswer();
}

void StreamConnection::sendHead(int status, const QByteArray& reason, const QByteArray& headers,
                                bool keepAlive) {
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
                    "Cache-Control: no-store\r\n" +
                    (keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n") + "\r\n");
}

void StreamConnection::pump() {
    if (m_state != State::SendingBody) return;
    if (!m_source) return close();
    // The loop stops once the queue reaches queuedBytes, and bytesWritten resumes it. Each read is
    // capped at chunkBytes and at what the body still lacks.
    while (m_position < m_end && m_socket->bytesToWrite() < m_limits.queuedBytes) {
        const qint64 ready =
            m_source->readyLength(m_position, std::min(m_limits.chunkBytes, m_end - m_position));
        // Nothing is ready at this position: the source's bytesReady calls pump again.
        if (ready <= 0) break;
        const QByteArray bytes = m_source->read(m_position, ready);
        // Bytes reported ready that cannot be read end the connection.
        if (bytes.isEmpty()) return close();
        m_socket->write(bytes);
        m_position += std::min<qint64>(bytes.size(), ready);
    }
    // The source learns where this reader is (waiting or moving on), once per place.
    if (m_position < m_end && m_position != m_told && m_source) {
        m_told = m_position;
        m_source->readerAt(m_reader, m_position);
    }
    // The whole body is queued, though not yet sent; finishAnswer closes or reads on.
    if (m_position >= m_end) finishAnswer();
}

void StreamConnection::finishAnswer() {
    // The disconnected that follows calls close, which emits closed.
    if (!m_keepAlive) {
        m_state = State::Closing;
        m_idle.stop();
        // Sends what is queued, then closes; disconnected follows.
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::ReadingHead;
    // The idle timer restarts only between requests, so a slow body never times out.
    m_idle.start();
    // A request that came behind this one is read on the next turn of the loop.
    if (!m_head.isEmpty() || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &StreamConnection::readHead, Qt::QueuedConnection);
}

// m_ended stops a second closed when disconnected and errorOccurred both arrive. The socket is cut
// loose before abort, so the signals abort raises do not come back here.
void StreamConnection::close() {
    if (m_ended) return;
    m_ended = true;
    m_state = State::Closing;
    m_idle.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    emit closed();
}
