#pragma once

#include <QtGlobal>

// How much one engine run takes from its peers in one turn of the network thread's event loop.
// What is left waits in the socket (or the library) for the next turn, so that the run's
// deadline timer, a cancel and the other runs get their turn however fast a peer sends.
namespace read_turn {

// Datagrams a UDP run (Kad) reads before it gives the loop back.
inline constexpr int kDatagrams = 64;
// Bytes a TCP session (an eD2k server) or an HTTP transfer takes in one turn.
inline constexpr qint64 kBytes = 256 * 1024;

}  // namespace read_turn

// Counts what one turn has taken against its share.
class ReadTurn {
public:
    explicit ReadTurn(qint64 share) : m_left(share) {}
    // Whether the turn may take more.
    bool more() const { return m_left > 0; }
    void took(qint64 amount) { m_left -= amount; }

private:
    qint64 m_left;
};
