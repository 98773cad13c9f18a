#include "Ed2kServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "Ed2kAnswer.h"
#include "SearchTreeMatch.h"

namespace devnet {

namespace {

using std::chrono::milliseconds;

// Reads one frame (header and body); false on close, error, time-out or stop.
bool ReadFrame(int fd, const std::atomic_bool& stop, std::vector<std::uint8_t>& frame) {
    // Cleared first, so on true the vector holds exactly one frame: five header bytes, then the
    // body.
    frame.clear();
    // The header is a protocol byte and a 32-bit little-endian length; once it is in, wanted grows
    // to 5 plus that length.
    std::size_t wanted = 5;
    // One deadline for the whole frame, not per read, so a client that trickles a byte at a time
    // still ends the connection after 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (frame.size() < wanted) {
        if (stop || std::chrono::steady_clock::now() > deadline) return false;
        pollfd readable{fd, POLLIN, 0};
        // Polling in 50 ms steps keeps stop and the deadline checked while no data comes.
        if (::poll(&readable, 1, 50) <= 0) continue;
        std::uint8_t buffer[4096];
        // Never reads more than the frame still lacks, so bytes of the next frame stay in the
        // socket for the next call; the first read is at most the five header bytes.
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, wanted - frame.size()), 0);
        if (got <= 0) return false;
        frame.insert(frame.end(), buffer, buffer + got);
        // Because of that limit the header always completes alone, so this runs once per frame.
        // Example: E3 06 00 00 00 gives length 6 and wanted 11, the opcode then sitting at
        // frame[5].
        if (frame.size() == 5 && wanted == 5) {
            const std::uint32_t length = frame[1] | (frame[2] << 8) | (frame[3] << 16) |
                                         (static_cast<std::uint32_t>(frame[4]) << 24);
            // A length past 1 MiB ends the connection instead of buffering it; a length of 0 makes
            // a five-byte frame, which serve passes over.
            if (length > (1u << 20)) return false;
            wanted = 5 + length;
        }
    }
    return true;
}

// MSG_NOSIGNAL makes a send to a client that has gone return an error rather than raise SIGPIPE.
void SendBytes(int fd, const std::vector<std::uint8_t>& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Sleeps in 5 ms steps and returns early once stop is set, so stop() never waits out a long answer
// delay; ms of zero or less returns at once.
void Pause(const std::atomic_bool& stop, int ms) {
    const auto end = std::chrono::steady_clock::now() + milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
}

}  // namespace

Ed2kServer::Ed2kServer(Ed2kServerConfig config) : m_config(config) {}

Ed2kServer::~Ed2kServer() {
    stop();
}

void Ed2kServer::start() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only; the port stays 0, so bind takes an ephemeral port, read back by getsockname
    // below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("devnet: cannot bind an eD2k port");
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (m_config.mode == Ed2kMode::Refuse) {
        // Bound but never listening: connections to the port are refused.
        return;
    }
    ::listen(m_listen, 64);
    // The accept thread runs until m_stop is set.
    m_acceptThread = std::thread([this] {
        // Told apart from the client's threads; the connection threads inherit the name.
        pthread_setname_np(pthread_self(), "devnet");
        acceptLoop();
    });
}

void Ed2kServer::stop() {
    // Set first, so the accept loop, ReadFrame, flood and Pause all end within their next 50 ms or
    // 5 ms step.
    m_stop = true;
    {
        // Taken so that no held answer misses the wake-up between its check and its wait.
        std::lock_guard lock(m_mutex);
    }
    // The held answers' wait predicate includes m_stop, so this notify frees them.
    m_releasedChanged.notify_all();
    // The accept thread is joined before the swap, so no connection thread can be added after the
    // list is taken.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock but joined outside it, since connection threads take m_mutex
        // in recordSearch and answerSearch and would deadlock against a join made while holding
        // it.
        threads.swap(m_connectionThreads);
    }
    for (std::thread& thread : threads) thread.join();
    // A second stop() (the destructor calls it too) finds nothing joinable and m_listen at -1, so
    // it does nothing.
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
}

void Ed2kServer::releaseAnswers() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so a waiter cannot see false and then miss the notify below.
        m_released = true;
    }
    m_releasedChanged.notify_all();
}

// Only waits that check the flag after this are held; a waiter already woken goes on.
void Ed2kServer::holdAnswers() {
    std::lock_guard lock(m_mutex);
    m_released = false;
}

std::string Ed2kServer::listEntry() const {
    return "svr:127.0.0.1:" + std::to_string(m_port) + ";";
}

std::vector<std::string> Ed2kServer::keywords() {
    std::lock_guard lock(m_mutex);
    // Each getter returns a copy taken under the lock, as connection threads append to these
    // vectors.
    return m_keywords;
}

std::vector<std::vector<std::uint8_t>> Ed2kServer::requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::chrono::steady_clock::time_point Ed2kServer::lastAnswerSent() {
    std::lock_guard lock(m_mutex);
    return m_lastAnswerSent;
}

void Ed2kServer::acceptLoop() {
    while (!m_stop) {
        pollfd waiting{m_listen, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        // Each accepted socket is CLOEXEC, as is the listener.
        const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ++m_connections;
        // The thread list is only ever touched under m_mutex.
        std::lock_guard lock(m_mutex);
        // The connection thread closes its own descriptor once serve returns, and only then counts
        // as ended; the thread object stays in the list until stop().
        m_connectionThreads.emplace_back([this, connection] {
            serve(connection);
            ::close(connection);
            ++m_connectionsEnded;
        });
    }
}

void Ed2kServer::serve(int fd) {
    switch (m_config.mode) {
        case Ed2kMode::CloseAtOnce:
            // Returning makes the thread close the connection at once.
            return;
        case Ed2kMode::Silent: {
            std::vector<std::uint8_t> frame;
            while (!m_stop && ReadFrame(fd, m_stop, frame)) {
                // Counts plain (0xE3) login frames, opcode 0x01, but never writes a byte.
                if (frame.size() >= 6 && frame[0] == 0xE3 && frame[5] == 0x01) ++m_logins;
            }
            return;
        }
        default:
            break;
    }
    // As a real server: every packet is read, a login is answered, every search on the
    // connection is answered, and what the server does not handle (a client's list of shared
    // files, packed packets...) is passed over. The connection stays until the client closes.
    std::vector<std::uint8_t> frame;
    while (!m_stop && ReadFrame(fd, m_stop, frame)) {
        // Frames that are too short to hold an opcode or not plain 0xE3, such as packed 0xD4 ones,
        // are passed over.
        if (frame.size() < 6 || frame[0] != 0xE3) continue;
        if (frame[5] == 0x01) ++m_logins;
        if (frame[5] == 0x01 && m_config.mode == Ed2kMode::FloodAfterLogin) return flood(fd);
        if (frame[5] == 0x01)
            sendLoginReplies(fd);
        else if (frame[5] == 0x16 && m_config.mode == Ed2kMode::FloodInsteadOfAnswer) {
            // The search is recorded before the flood, so tests still see its keyword.
            recordSearch(frame);
            return flood(fd);
        } else if (frame[5] == 0x16)
            answerSearch(fd, frame);
    }
}

void Ed2kServer::sendLoginReplies(int fd) {
    // A real server answers a login with several packets, each its own write.
    const std::string message = "欢迎来到 devnet 服务器 " + std::to_string(m_port);
    // The two-byte little-endian length counts UTF-8 bytes, not characters: each Chinese character
    // here takes three.
    std::vector<std::uint8_t> text(2 + message.size());
    text[0] = static_cast<std::uint8_t>(message.size());
    text[1] = static_cast<std::uint8_t>(message.size() >> 8);
    std::copy(message.begin(), message.end(), text.begin() + 2);
    SendBytes(fd, Frame(0xE3, 0x38, text));
    // The 5 ms gaps keep the three packets in separate writes, so a client has to put replies
    // together across reads.
    Pause(m_stop, 5);
    SendBytes(fd, Frame(0xE3, 0x40, {0x01, 0x00, 0x00, 0x7F, 0x19, 0x03, 0x00, 0x00}));
    Pause(m_stop, 5);
    SendBytes(fd, Frame(0xE3, 0x34, {0x10, 0x27, 0x00, 0x00, 0x40, 0x42, 0x0F, 0x00}));
}

void Ed2kServer::flood(int fd) {
    // Empty server messages (opcode 0x38 with nothing after it), 64 KiB of them per write.
    std::vector<std::uint8_t> messages;
    // 10922 messages of six bytes (0xE3, length 1 little-endian, opcode 0x38) make 65532 bytes,
    // just under 64 KiB.
    for (int i = 0; i < 10922; ++i)
        messages.insert(messages.end(), {0xE3, 0x01, 0x00, 0x00, 0x00, 0x38});
    // Offset into the buffer; as it holds whole messages, wrapping to 0 keeps the stream a
    // seamless run of messages.
    std::size_t at = 0;
    while (!m_stop) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 50) <= 0) continue;
        if (writable.revents & (POLLERR | POLLHUP)) return;
        const ssize_t sent =
            ::send(fd, messages.data() + at, messages.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return;  // the client has gone
        if (sent > 0) {
            // Example: at 65000, a send of 532 bytes gives 65532 % 65532 = 0, back at the start.
            at = (at + static_cast<std::size_t>(sent)) % messages.size();
            m_floodedBytes += sent;
        }
    }
}

std::string Ed2kServer::recordSearch(const std::vector<std::uint8_t>& frame) {
    // A keyword search: expression type 1, its 16-bit length, the UTF-8 keyword. In a tree of
    // operators and constraints, its first word stands for the keyword.
    std::string keyword;
    // Skips the five header bytes and the opcode.
    std::size_t at = 6;
    // Reads a little-endian 16-bit value at i; past the end it gives frame.size(), which pushes at
    // beyond the end and ends the walk.
    auto u16 = [&](std::size_t i) -> std::size_t {
        return i + 1 < frame.size() ? (frame[i] | (frame[i + 1] << 8)) : frame.size();
    };
    while (at < frame.size()) {
        const std::uint8_t kind = frame[at];
        if (kind == 0x01) {
            const std::size_t length = u16(at + 1);
            // Start and length are both clamped, so a cut-off frame gives a shorter keyword, never
            // a read past the end. Example: 01 05 00 h e l l o gives "hello".
            const std::size_t start = std::min(at + 3, frame.size());
            keyword.assign(frame.begin() + static_cast<long>(start),
                           frame.begin() + static_cast<long>(start) +
                               static_cast<long>(std::min(length, frame.size() - start)));
            break;
        }
        // Walks the tree in order until the first word: 0x00 takes two bytes; 0x02 a 16-bit length
        // and value, then a 16-bit name length and name; 0x03 and 0x08 a 4- or 8-byte value, one
        // byte, then the name. Any other kind stops the walk with the keyword empty.
        if (kind == 0x00)
            at += 2;
        else if (kind == 0x02)
            at += 3 + u16(at + 1), at += 2 + u16(at);
        else if (kind == 0x03 || kind == 0x08)
            at += 1 + (kind == 0x03 ? 4 : 8) + 1, at += 2 + u16(at);
        else
            break;
    }
    // The keyword is stored even when empty, and the request without its header.
    std::lock_guard lock(m_mutex);
    m_keywords.push_back(keyword);
    m_requests.emplace_back(frame.begin() + std::min<std::size_t>(6, frame.size()), frame.end());
    return keyword;
}

void Ed2kServer::answerSearch(int fd, const std::vector<std::uint8_t>& frame) {
    const std::string keyword = recordSearch(frame);
    // The delay comes first, then the hold, as the config's comment says.
    Pause(m_stop, m_config.answerDelayMs);
    if (m_config.heldAnswer) {
        std::unique_lock lock(m_mutex);
        // Waiting with m_stop in the predicate lets stop() end the hold.
        m_releasedChanged.wait(lock, [this] { return m_released || m_stop; });
    }

    std::vector<std::uint8_t> answer;
    if (m_config.mode == Ed2kMode::NoHits) {
        answer = SearchAnswerPacket({}, m_config.packed, m_config.dialect);
    } else if (m_config.mode == Ed2kMode::NamelessRecords) {
        answer = NamelessRecordsAnswer();
    } else if (m_config.mode == Ed2kMode::TinyRecords) {
        answer = TinyRecordsAnswer(m_config.packed, m_config.seed);
    } else if (m_config.mode == Ed2kMode::ZlibBomb) {
        answer = ZlibBombAnswer();
    } else if (m_config.mode == Ed2kMode::HugeFrame) {
        // The header's four length bytes become 0xFF, so the frame claims 0xFFFFFFFF body bytes;
        // the whole is then grown or cut to exactly 3 MiB, zeros filling any rest.
        answer = TinyRecordsAnswer(false, m_config.seed);
        std::fill(answer.begin() + 1, answer.begin() + 5, 0xFF);  // 4 GiB to follow
        answer.resize(3u << 20, 0);
    } else if (m_config.mode == Ed2kMode::Garbage) {
        for (int i = 0; i < 300; ++i)
            answer.push_back(static_cast<std::uint8_t>((i * 73 + 41) & 0xFF));
        // The 300 bytes follow (i * 73 + 41) & 0xFF, the same every time; the first is forced to
        // 0x47, which is neither 0xE3 nor 0xD4.
        answer[0] = 0x47;
    } else {
        const int hits =
            m_config.hits >= 0 ? m_config.hits : 5 + static_cast<int>(m_config.seed * 7 % 36);
        // The pool is what the server lists under the first word; the whole tree (the other
        // words, NOT, OR, type, size, extension, sources) then narrows it, as real servers do.
        const std::vector<std::uint8_t> tree(frame.begin() + std::min<std::size_t>(6, frame.size()),
                                             frame.end());
        std::vector<Ed2kHit> found;
        for (Ed2kHit& hit : Ed2kHitsFor(keyword, m_config.seed, hits, true, m_config.pool)) {
            const TreeFile file{hit.name, hit.size, hit.sources, Ed2kTypeOf(hit.name)};
            // The word test accepts exactly the recorded keyword; every other part of the tree is
            // checked against the hit's name, size, source count and type.
            if (MatchesSearchTree(tree, file,
                                  [&](const std::string& word) { return word == keyword; }))
                found.push_back(std::move(hit));
        }
        answer = SearchAnswerPacket(found, m_config.packed, m_config.dialect);
    }
    // At least one piece; step rounds up, so 1000 bytes in 3 pieces go as 334, 334 and 332.
    const std::size_t pieces = static_cast<std::size_t>(std::max(1, m_config.segments));
    const std::size_t step = (answer.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < answer.size() && !m_stop; at += step) {
        if (at > 0) Pause(m_stop, m_config.segmentPauseMs);
        // The piece that reaches the end takes the timestamp just before its send; an empty answer
        // sends nothing and leaves the time unchanged.
        if (at + step >= answer.size()) {
            std::lock_guard lock(m_mutex);
            m_lastAnswerSent = std::chrono::steady_clock::now();  // as the last piece goes out
        }
        SendBytes(fd, std::vector<std::uint8_t>(
                          answer.begin() + static_cast<long>(at),
                          answer.begin() + static_cast<long>(std::min(answer.size(), at + step))));
    }
}

}  // namespace devnet
