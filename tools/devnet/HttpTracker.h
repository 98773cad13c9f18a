#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "HttpHost.h"

namespace devnet {

// A BitTorrent tracker over HTTP (BEP 3, compact peer lists of BEP 23) on 127.0.0.1: /announce
// keeps each peer that announces an info hash and answers with the others; "left=0" marks a
// seed. Peers are kept until the tracker stops.
class HttpTracker : public HttpHost {
public:
    HttpTracker();

    // http://127.0.0.1:PORT/announce
    std::string announceUrl() const { return origin() + "/announce"; }
    // Announces received so far.
    int announces() const;

private:
    void answer(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex m_mutex;
    // info hash (20 bytes) -> (IPv4 address, port) -> whether it is a seed
    std::map<std::string, std::map<std::pair<std::uint32_t, std::uint16_t>, bool>> m_peers;
    int m_announces = 0;
};

}  // namespace devnet
