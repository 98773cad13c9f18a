/*
 * An announce-only tracker on HttpHost: the constructor routes GET /announce to answer, which
 * checks the request, updates the peer table of its info hash under m_mutex, and writes a bencoded
 * reply with seed and leecher counts and a compact list of the other peers. Failure builds a
 * bencoded error dict: "bad announce" gives d14:failure reason12:bad announcee.
 */
#include "HttpTracker.h"

#include <arpa/inet.h>

namespace devnet {

namespace {

std::string Failure(const std::string& reason) {
    return "d14:failure reason" + std::to_string(reason.size()) + ":" + reason + "e";
}

}  // namespace

HttpTracker::HttpTracker() {
    m_server.Get("/announce", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    });
}

int HttpTracker::announces() const {
    std::lock_guard lock(m_mutex);
    return m_announces;
}

void HttpTracker::answer(const httplib::Request& request, httplib::Response& response) {
    const std::string type = "text/plain";
    const std::string hash = request.get_param_value("info_hash");
    const int port = std::atoi(request.get_param_value("port").c_str());
    in_addr address{};
    // Rejects an info hash not exactly 20 bytes, a port outside 1 to 65535, or a remote address
    // that is not IPv4.
    if (hash.size() != 20 || port <= 0 || port > 65535 ||
        inet_pton(AF_INET, request.remote_addr.c_str(), &address) != 1) {
        response.set_content(Failure("bad announce"), type);
        return;
    }
    const bool seed = request.get_param_value("left") == "0";
    // The peer is the connection's own address with the announced port, so one host announcing two
    // ports counts as two peers.
    const std::pair peer{ntohl(address.s_addr), static_cast<std::uint16_t>(port)};
    std::string compact;
    int complete = 0;
    int incomplete = 0;
    {
        std::lock_guard lock(m_mutex);
        ++m_announces;
        auto& peers = m_peers[hash];
        // "stopped" removes the peer; any other announce adds it or updates its seed flag.
        if (request.get_param_value("event") == "stopped")
            peers.erase(peer);
        else
            peers[peer] = seed;
        for (const auto& [other, isSeed] : peers) {
            (isSeed ? complete : incomplete) += 1;
            if (other == peer) continue;
            // Six bytes per peer, address and port in network order; three other peers give
            // "5:peers18:" followed by the 18 bytes.
            const std::uint32_t ip = htonl(other.first);
            const std::uint16_t otherPort = htons(other.second);
            compact.append(reinterpret_cast<const char*>(&ip), 4);
            compact.append(reinterpret_cast<const char*>(&otherPort), 2);
        }
    }
    response.set_content("d8:completei" + std::to_string(complete) + "e10:incompletei" +
                             std::to_string(incomplete) + "e8:intervali30e5:peers" +
                             std::to_string(compact.size()) + ":" + compact + "e",
                         type);
}

}  // namespace devnet
