#include "engine/downloaders/AmuleEcConnection.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTimer>

namespace quimb::downloaders {

namespace {

constexpr qsizetype kMaxLinkBytes = 65536;
constexpr qsizetype kMaxReasonChars = 200;

QByteArray md5Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// What aMule said, fit for a message: one line, bounded.
QString reasonText(const ec::Packet& packet) {
    const ec::Tag* tag = packet.tag(ec::kTagString);
    if (tag == nullptr) return {};
    QString text = tag->text().left(kMaxReasonChars);
    for (QChar& c : text)
        if (!c.isPrint()) c = QLatin1Char(' ');
    return text.trimmed();
}

QString opcodeText(std::uint8_t opcode) {
    return QStringLiteral("0x%1").arg(opcode, 2, 16, QLatin1Char('0'));
}

}  // namespace

AmuleEcConnection::AmuleEcConnection(QString host, quint16 port, QString password, int timeoutMs,
                                     QObject* parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_port(port),
      m_passwordMd5Hex(md5Hex(password.toUtf8())),
      m_timeoutMs(timeoutMs),
      m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &AmuleEcConnection::onDeadline);
}

AmuleEcConnection::~AmuleEcConnection() = default;

void AmuleEcConnection::readVersion() {
    enqueue({Job::Version, {}});
}

void AmuleEcConnection::addLinks(QStringList ed2kLinks) {
    enqueue({Job::AddLinks, std::move(ed2kLinks)});
}

void AmuleEcConnection::listDownloads() {
    enqueue({Job::List, {}});
}

void AmuleEcConnection::enqueue(Operation operation) {
    // Queued to this object's thread, so that a call from another thread touches nothing
    // here and no result is signalled inside the call.
    QMetaObject::invokeMethod(
        this,
        [this, operation = std::move(operation)] {
            m_queue.enqueue(operation);
            startNext();
        },
        Qt::QueuedConnection);
}

void AmuleEcConnection::startNext() {
    if (m_busy || m_queue.isEmpty()) return;
    m_busy = true;
    m_current = m_queue.dequeue();
    m_attempt = 0;
    m_reasons.clear();
    m_hashes.clear();
    m_version.clear();
    connectOnce();
}

void AmuleEcConnection::connectOnce() {
    ++m_attempt;
    m_reader.clear();
    m_state = State::Connecting;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &AmuleEcConnection::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &AmuleEcConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &AmuleEcConnection::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &AmuleEcConnection::onSocketError);
    m_deadline->start(m_timeoutMs);
    m_socket->connectToHost(m_host, m_port);
}

void AmuleEcConnection::onConnected() {
    if (m_state != State::Connecting) return;
    ec::Packet login{ec::kOpAuthRequest, {}};
    login.tags.append(ec::stringTag(ec::kTagClientName, QByteArrayLiteral("Quimb")));
    login.tags.append(ec::stringTag(
        ec::kTagClientVersion, QByteArrayLiteral(QT_STRINGIFY(QUIMB_VERSION_MAJOR) "." QT_STRINGIFY(
                                   QUIMB_VERSION_MINOR) "." QT_STRINGIFY(QUIMB_VERSION_PATCH))));
    login.tags.append(ec::numberTag(ec::kTagProtocolVersion, ec::kProtocolVersion));
    login.tags.append(ec::emptyTag(ec::kTagCanZlib));
    login.tags.append(ec::emptyTag(ec::kTagCanUtf8Numbers));
    m_state = State::AwaitingSalt;
    send(login);
}

void AmuleEcConnection::onReadyRead() {
    if (m_socket == nullptr) return;
    const QByteArray bytes = m_socket->readAll();
    if (m_state == State::Idle || m_state == State::Connecting) return;
    m_reader.append(bytes.constData(), bytes.size());
    takeFrames();
}

void AmuleEcConnection::takeFrames() {
    // Stops as soon as the operation has ended (the socket is gone then).
    while (m_socket != nullptr && m_state != State::Idle) {
        ec::Packet packet;
        QString error;
        switch (m_reader.next(packet, error)) {
            case ec::FrameReader::Result::NeedMore:
                return;
            case ec::FrameReader::Result::Bad:
                return fail(error);
            case ec::FrameReader::Result::Frame:
                handle(packet);
                break;
        }
    }
}

void AmuleEcConnection::onSocketError(QAbstractSocket::SocketError error) {
    if (m_socket == nullptr) return;
    if (m_state == State::Connecting) {
        if (error == QAbstractSocket::RemoteHostClosedError) return dropped();
        const QString what =
            error == QAbstractSocket::ConnectionRefusedError ? QStringLiteral("connection refused")
            : error == QAbstractSocket::HostNotFoundError    ? QStringLiteral("host not found")
                                                             : m_socket->errorString();
        return fail(QStringLiteral("cannot connect to %1: %2").arg(hostText(), what));
    }
    // Closed or reset after the connect: amuled's occasional drop, unless what came before
    // it (a refused login) ends the operation.
    onReadyRead();
    if (m_socket != nullptr) dropped();
}

void AmuleEcConnection::onClosed() {
    if (m_socket == nullptr) return;
    // What came with the close is read first: it may end the operation.
    onReadyRead();
    if (m_socket != nullptr) dropped();
}

void AmuleEcConnection::onDeadline() {
    if (m_socket == nullptr) return;
    const QString phase = m_state == State::Connecting ? QStringLiteral("connecting to %1")
                          : m_state == State::Working
                              ? QStringLiteral("waiting for an answer from %1")
                              : QStringLiteral("logging in to %1");
    fail(QStringLiteral("timed out %1 (%2 ms)").arg(phase.arg(hostText())).arg(m_timeoutMs));
}

void AmuleEcConnection::handle(const ec::Packet& packet) {
    if (m_state == State::AwaitingSalt || m_state == State::AwaitingLogin)
        handleLogin(packet);
    else if (m_state == State::Working)
        handleAnswer(packet);
}

void AmuleEcConnection::handleLogin(const ec::Packet& packet) {
    if (packet.opcode == ec::kOpAuthFail) {
        const QString reason = reasonText(packet);
        if (reason.contains(QLatin1String("wrong password"), Qt::CaseInsensitive))
            return fail(QStringLiteral("wrong password for %1").arg(hostText()));
        return fail(
            QStringLiteral("%1 refused the login: %2")
                .arg(hostText(), reason.isEmpty() ? QStringLiteral("no reason given") : reason));
    }
    if (m_state == State::AwaitingSalt) {
        const ec::Tag* salt = packet.tag(ec::kTagPasswordSalt);
        const auto value = salt != nullptr ? salt->number() : std::nullopt;
        if (packet.opcode != ec::kOpAuthSalt || !value)
            return fail(QStringLiteral("%1 answered the login with no salt (opcode %2)")
                            .arg(hostText(), opcodeText(packet.opcode)));
        // MD5 of the password's MD5 in hex and the salt's MD5 in hex, the salt written as
        // upper-case hex digits.
        const QByteArray saltHex = md5Hex(QByteArray::number(*value, 16).toUpper());
        const QByteArray answer =
            QCryptographicHash::hash(m_passwordMd5Hex + saltHex, QCryptographicHash::Md5);
        m_state = State::AwaitingLogin;
        return send({ec::kOpAuthPassword, {ec::hashTag(ec::kTagPasswordHash, answer)}});
    }
    if (packet.opcode != ec::kOpAuthOk)
        return fail(QStringLiteral("%1 answered the password with opcode %2")
                        .arg(hostText(), opcodeText(packet.opcode)));
    if (const ec::Tag* version = packet.tag(ec::kTagServerVersion))
        m_version = version->text().left(kMaxReasonChars);
    m_state = State::Working;
    sendRequest();
}

void AmuleEcConnection::handleAnswer(const ec::Packet& packet) {
    switch (m_current.job) {
        case Job::Version:
            if (packet.opcode != ec::kOpStats)
                return fail(QStringLiteral("%1 answered the status request with opcode %2")
                                .arg(hostText(), opcodeText(packet.opcode)));
            return succeed();
        case Job::AddLinks:
            if (packet.opcode == ec::kOpNoop) {
                m_reasons.append(QString());
            } else if (packet.opcode == ec::kOpFailed) {
                const QString reason = reasonText(packet);
                m_reasons.append(reason.isEmpty() ? QStringLiteral("aMule refused the link")
                                                  : reason);
            } else {
                return fail(QStringLiteral("%1 answered a link with opcode %2")
                                .arg(hostText(), opcodeText(packet.opcode)));
            }
            return sendRequest();
        case Job::List:
            // An empty queue may come as no answer at all but a no-op.
            if (packet.opcode != ec::kOpDownloadQueue && packet.opcode != ec::kOpNoop)
                return fail(QStringLiteral("%1 answered the queue request with opcode %2")
                                .arg(hostText(), opcodeText(packet.opcode)));
            for (const ec::Tag& file : packet.tags) {
                if (file.name != ec::kTagPartFile) continue;
                // amuled 2.3 names a file by a number and gives the hash as a child; older ones
                // give the hash as the file tag's own value.
                const ec::Tag* hash = file.child(ec::kTagPartFileHash);
                const QByteArray& bytes = hash != nullptr ? hash->data : file.data;
                if (bytes.size() == 16) m_hashes.append(bytes);
            }
            return succeed();
    }
}

void AmuleEcConnection::sendRequest() {
    switch (m_current.job) {
        case Job::Version:
            return send({ec::kOpStatRequest, {ec::numberTag(ec::kTagDetailLevel, 0)}});
        case Job::AddLinks:
            // Links no daemon could take are answered here, without asking.
            while (m_reasons.size() < m_current.links.size()) {
                const QByteArray link = m_current.links.at(m_reasons.size()).trimmed().toUtf8();
                if (link.isEmpty())
                    m_reasons.append(QStringLiteral("an empty link"));
                else if (link.contains('\0'))
                    m_reasons.append(QStringLiteral("a link with a NUL character"));
                else if (link.size() > kMaxLinkBytes)
                    m_reasons.append(
                        QStringLiteral("a link longer than %1 bytes").arg(kMaxLinkBytes));
                else
                    return send({ec::kOpAddLink, {ec::stringTag(ec::kTagString, link)}});
            }
            return succeed();
        case Job::List:
            return send({ec::kOpGetDownloadQueue, {}});
    }
}

void AmuleEcConnection::send(const ec::Packet& packet) {
    const QByteArray frame = ec::encodeFrame(packet);
    m_socket->write(frame);
}

void AmuleEcConnection::dropped() {
    if (m_socket == nullptr) return;
    const State state = m_state;
    if (m_attempt < 2) {
        // Links answered before the drop keep their answers; the rest go on the new connection.
        // One whose answer the drop took goes again: amuled takes a file it already downloads
        // as added.
        closeSocket();
        return connectOnce();
    }
    fail(state == State::Working
             ? QStringLiteral("%1 closed the connection before answering").arg(hostText())
             : QStringLiteral("%1 closed the connection during the login").arg(hostText()));
}

void AmuleEcConnection::succeed() {
    closeSocket();
    m_busy = false;
    switch (m_current.job) {
        case Job::Version:
            emit versionRead(m_version);
            break;
        case Job::AddLinks:
            emit linksAdded(m_reasons);
            break;
        case Job::List:
            emit downloadsListed(m_hashes);
            break;
    }
    QMetaObject::invokeMethod(this, &AmuleEcConnection::startNext, Qt::QueuedConnection);
}

void AmuleEcConnection::fail(const QString& reason) {
    closeSocket();
    m_busy = false;
    emit failed(reason);
    QMetaObject::invokeMethod(this, &AmuleEcConnection::startNext, Qt::QueuedConnection);
}

void AmuleEcConnection::closeSocket() {
    m_deadline->stop();
    m_state = State::Idle;
    m_reader.clear();
    if (m_socket == nullptr) return;
    // Closed and deleted from the loop: this may run inside one of the socket's own signals,
    // which Qt has not finished with yet.
    m_socket->disconnect(this);
    QMetaObject::invokeMethod(m_socket, &QTcpSocket::abort, Qt::QueuedConnection);
    m_socket->deleteLater();
    m_socket = nullptr;
}

QString AmuleEcConnection::hostText() const {
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    return QStringLiteral("aMule at %1:%2").arg(host).arg(m_port);
}

}  // namespace quimb::downloaders
