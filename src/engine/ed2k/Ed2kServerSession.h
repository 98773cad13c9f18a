#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <span>

#include "engine/ed2k/Ed2kPackets.h"
#include "engine/results/SearchResult.h"
#include "engine/search/SearchConstraints.h"

class QTcpSocket;

// Time limits of one server exchange, measured by the clock whatever the server sends: a silent
// or flooding server delays a search by at most these.
struct Ed2kLimits {
    long connectMs = 5000;
    long loginMs = 3000;     // waiting for the server's ID change after the login
    long answerMs = 10000;   // from sending the search to the whole answer
    long sessionMs = 20000;  // from the connect to the end
};

// One server exchange on the event loop of the thread it lives on (the network thread):
// connect and log in, send one search, read the answer, decode it. Reports once, by
// finished(); abort() ends it at once in any state, without a report.
class Ed2kServerSession : public QObject {
    Q_OBJECT
public:
    // address: dotted IPv4 text; port: its low 16 bits are used.
    Ed2kServerSession(QString address, std::int32_t port, QString keyword, Ed2kLimits limits,
                      QObject* parent = nullptr);

    // What the servers filter by beside the keyword; none unless set before start().
    void setConstraints(const SearchConstraints& constraints) { m_constraints = constraints; }
    void start();
    void abort();
    // "ADDRESS:PORT", as failures name the server.
    QString host() const;

signals:
    // The connection is open and the login sent.
    void connected();
    // The end: found < 0 when the exchange failed (error says why), else the decoder's value
    // (0: the server has nothing for the keyword); results in the server's order.
    void finished(int found, const QList<SearchResult>& results, const QString& error);

private:
    enum class State { Idle, Connecting, LoggingIn, Searching, Done };

    void onConnected();
    void onReadyRead();
    void onClosed();
    // Reads what waits in the socket, once.
    void readWaiting();
    void sendSearch();
    // Takes the packets received so far; true once the exchange has ended.
    bool takePackets(bool streamEnded);
    void answer(std::span<const std::uint8_t> packet);
    void fail(const QString& error);
    void end(int found, const QList<SearchResult>& results, const QString& error);

    QString m_address;
    std::int32_t m_port;
    QString m_keyword;
    SearchConstraints m_constraints;
    Ed2kLimits m_limits;
    State m_state = State::Idle;
    QTcpSocket* m_socket = nullptr;
    QTimer m_phase;    // the deadline of the phase under way
    QTimer m_session;  // the deadline of the whole exchange
    ed2k::PacketReader m_reader;
};

Q_DECLARE_METATYPE(Ed2kLimits)
