#include "engine/ed2k/Ed2kServerSession.h"

#include <arpa/inet.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <new>

#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/ed2k/SearchExpression.h"
#include "engine/net/Inflate.h"
#include "engine/net/ReadTurn.h"

namespace {

constexpr std::size_t kAnswerMax = ed2k::kAnswerAreaSize - 1;  // one byte stays zero
constexpr std::size_t kLoginPacketMax = 65536;

// A search result that lists no file, plain or packed: the server has nothing for the keyword.
bool IsEmptySearchAnswer(std::span<const std::uint8_t> answer) {
    std::uint8_t count[4] = {1, 1, 1, 1};
    if (answer.size() >= 10 && answer[0] == ed2k::kProtocolPlain) {
        std::copy_n(answer.begin() + 6, 4, count);
    } else if (answer.size() > 6 && answer[0] == ed2k::kProtocolPacked) {
        const Inflated start = InflateBounded(
            QByteArrayView(answer.data() + 6, static_cast<qsizetype>(answer.size() - 6)), 4);
        if (start.bytes.size() < 4) return false;
        std::copy_n(start.bytes.constData(), 4, count);
    }
    return count[0] == 0 && count[1] == 0 && count[2] == 0 && count[3] == 0;
}

}  // namespace

Ed2kServerSession::Ed2kServerSession(QString address, std::int32_t port, QString keyword,
                                     Ed2kLimits limits, QObject* parent)
    : QObject(parent),
      m_address(std::move(address)),
      m_port(port),
      m_keyword(std::move(keyword)),
      m_limits(limits) {
    m_phase.setSingleShot(true);
    m_session.setSingleShot(true);
    m_phase.setTimerType(Qt::PreciseTimer);
    m_session.setTimerType(Qt::PreciseTimer);
    connect(&m_session, &QTimer::timeout, this, [this] {
        readWaiting();
        if (m_state == State::Done) return;
        fail(m_state == State::Searching ? QStringLiteral("no search answer: timed out")
                                         : QStringLiteral("timed out"));
    });
    connect(&m_phase, &QTimer::timeout, this, [this] {
        const State before = m_state;
        readWaiting();
        if (m_state != before) return;  // what was waiting moved the exchange on
        if (m_state == State::LoggingIn)
            sendSearch();  // the search goes out once the ID change is in or the time is up
        else if (m_state == State::Searching)
            fail(QStringLiteral("no search answer: timed out"));
        else
            fail(QStringLiteral("timed out"));
    });
}

QString Ed2kServerSession::host() const {
    return QStringLiteral("%1:%2").arg(m_address).arg(m_port);
}

void Ed2kServerSession::start() {
    const QByteArray text = m_address.toLatin1();
    const in_addr_t address = ::inet_addr(text.constData());
    // Not an address (a part above 255, empty text): nothing to connect to. 255.255.255.255
    // reads as that too, and 0.0.0.0 would reach this machine: neither is a server.
    if (address == INADDR_NONE) return fail(QStringLiteral("not an IPv4 address"));
    if (address == INADDR_ANY) return fail(QStringLiteral("0.0.0.0 is no server address"));
    m_state = State::Connecting;
    m_socket = new QTcpSocket(this);
    // A bounded share a turn: the socket takes no more from the system until what it holds is
    // read, so a flooding server leaves the deadlines and a cancel their turn.
    m_socket->setReadBufferSize(read_turn::kBytes);
    connect(m_socket, &QTcpSocket::connected, this, &Ed2kServerSession::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &Ed2kServerSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &Ed2kServerSession::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A look at the socket that found nothing (readWaiting) is no error of the exchange.
        if (error == QAbstractSocket::SocketTimeoutError) return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else if (m_state == State::Searching)
            fail(QStringLiteral("no search answer: %1").arg(m_socket->errorString()));
        else if (m_state == State::LoggingIn)
            fail(QStringLiteral("cannot send the search: %1").arg(m_socket->errorString()));
        else
            fail(m_socket->errorString());
    });
    m_session.start(static_cast<int>(m_limits.sessionMs));
    m_phase.start(static_cast<int>(std::min(m_limits.connectMs, m_limits.sessionMs)));
    m_socket->connectToHost(QHostAddress(ntohl(address)), static_cast<quint16>(m_port & 0xFFFF));
}

void Ed2kServerSession::abort() {
    m_state = State::Done;
    m_phase.stop();
    m_session.stop();
    if (m_socket != nullptr) m_socket->abort();
}

void Ed2kServerSession::onConnected() {
    if (m_state != State::Connecting) return;
    const auto& login = ed2k::LoginPacket();
    m_socket->write(reinterpret_cast<const char*>(login.data()), static_cast<qint64>(login.size()));
    m_state = State::LoggingIn;
    m_phase.start(static_cast<int>(m_limits.loginMs));
    emit connected();
}

void Ed2kServerSession::sendSearch() {
    if (m_state != State::LoggingIn) return;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(QStringLiteral("cannot send the search: the server closed the connection"));
    const std::vector<std::uint8_t> request = ed2k::SearchRequestFor(m_keyword, m_constraints);
    m_socket->write(reinterpret_cast<const char*>(request.data()),
                    static_cast<qint64>(request.size()));
    m_state = State::Searching;
    m_phase.start(static_cast<int>(m_limits.answerMs));
    // Packets that came with the login replies may hold the answer already.
    takePackets(false);
}

void Ed2kServerSession::onReadyRead() {
    if (m_state != State::LoggingIn && m_state != State::Searching) {
        m_socket->readAll();
        return;
    }
    char chunk[65536];
    for (;;) {
        const qint64 got = m_socket->read(chunk, sizeof chunk);
        if (got <= 0) break;
        m_reader.append(reinterpret_cast<const std::uint8_t*>(chunk),
                        static_cast<std::size_t>(got));
        // Taken apart as it comes, so a flood never piles up unread.
        if (takePackets(false)) return;
    }
}

void Ed2kServerSession::readWaiting() {
    // The thread may have been busy (decoding another server's answer) while this one's came:
    // what already waits in the socket is read once before the deadline counts. A flood gets
    // no more than that one read.
    if (m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState &&
        (m_state == State::LoggingIn || m_state == State::Searching))
        m_socket->waitForReadyRead(0);  // emits readyRead when something was there
}

void Ed2kServerSession::onClosed() {
    if (m_state == State::LoggingIn) {
        // The login replies decide nothing: the search is tried, and its failure said.
        takePackets(true);
        sendSearch();
    } else if (m_state == State::Searching) {
        if (!takePackets(true))
            fail(QStringLiteral("closed the connection without a search answer"));
    }
}

bool Ed2kServerSession::takePackets(bool streamEnded) {
    std::span<const std::uint8_t> packet;
    while (m_state == State::LoggingIn || m_state == State::Searching) {
        const bool searching = m_state == State::Searching;
        if (!m_reader.next(searching ? kAnswerMax : kLoginPacketMax, streamEnded, packet))
            return false;
        const bool framed = ed2k::IsProtocolByte(packet[0]);
        if (!searching) {
            // Messages, status... are passed over; the ID change sends the search.
            if (packet.size() >= 6 && framed && packet[5] == ed2k::kOpIdChange) sendSearch();
            continue;
        }
        // Packets before the search result (server messages, status) are passed over.
        if (!framed || (packet.size() >= 6 && packet[5] == ed2k::kOpSearchResult)) {
            answer(packet);
            return true;
        }
    }
    return true;
}

void Ed2kServerSession::answer(std::span<const std::uint8_t> packet) {
    if (IsEmptySearchAnswer(packet)) return end(0, {}, {});
    if (packet.size() < 50)
        return fail(QStringLiteral("a search answer of %1 bytes").arg(packet.size()));
    QList<SearchResult> results;
    try {
        const int found = ed2k::DecodeSearchAnswer(packet.data(), packet.size(), results);
        end(found, results, {});
    } catch (const std::bad_alloc&) {
        // No memory for the decoding areas: the search failed like any other.
        fail(QStringLiteral("out of memory"));
    }
}

void Ed2kServerSession::fail(const QString& error) {
    end(-1, {}, error);
}

void Ed2kServerSession::end(int found, const QList<SearchResult>& results, const QString& error) {
    if (m_state == State::Done) return;
    m_state = State::Done;
    m_phase.stop();
    m_session.stop();
    if (m_socket != nullptr) {
        // Closed from the loop: this may run inside the socket's own signal, which Qt has not
        // finished with yet.
        m_socket->disconnect(this);
        QMetaObject::invokeMethod(m_socket, &QTcpSocket::abort, Qt::QueuedConnection);
    }
    m_reader.clear();
    emit finished(found, results, error);
}
