#pragma once

#include <netinet/in.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/ed2k/Ed2kPackets.h"
#include "engine/net/TcpConnection.h"
#include "engine/results/SearchResult.h"

// Time limits of one server exchange: a silent server delays a search by at most these.
struct Ed2kLimits {
    long connectMs = 5000;
    long loginMs = 3000;     // waiting for the server's ID change after the login
    long answerMs = 10000;   // from sending the search to the whole answer
    long sessionMs = 20000;  // from the connect to the end, whatever the server sends
};

// One server exchange: connect and log in, send one search, read the answer, decode it.
class Ed2kSession {
public:
    explicit Ed2kSession(const Ed2kLimits& limits = {}, const std::atomic_bool* cancel = nullptr);

    // address: dotted IPv4 text; port: its low 16 bits are used. 0 when the connection is
    // open and the login sent, -1 when no connection could be made (the socket is closed).
    int ConnectAndLogin(const char* address, std::int32_t port);
    // -1 when the exchange failed, else the decoder's value (positive: results waiting).
    // The connection is closed on return.
    int Search(const QString& keyword);

    QString m_error;                // why ConnectAndLogin or Search failed
    QList<SearchResult> m_results;  // in the server's order
    TcpConnection m_socket;
    sockaddr_in m_serverAddress{};

private:
    // Reads the next whole packet (frame header included), at most maxSize bytes; the view
    // holds until the next read. Returns false on close, error, time-out or cancel: the
    // deadline holds however many bytes keep arriving. A stream that does not start with a
    // known protocol byte is returned as it stands (one packet of whatever has arrived).
    bool ReadPacket(std::span<const std::uint8_t>& packet, std::size_t maxSize,
                    TcpConnection::Clock::time_point deadline);
    // deadline, or the end of the whole session when that comes first.
    TcpConnection::Clock::time_point Bounded(TcpConnection::Clock::time_point deadline) const;

    Ed2kLimits m_limits;
    TcpConnection::Clock::time_point m_sessionEnd = TcpConnection::Clock::time_point::max();
    ed2k::PacketReader m_reader;  // received bytes not yet taken as a packet
};
