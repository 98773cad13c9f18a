#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TorrentSwarm.h"

namespace libtorrent {
class session;
}

namespace devnet {

struct DhtNetworkConfig {
    int nodes = 8;      // DHT nodes besides the seeders
    int seeders = 2;    // sessions that share the torrents between them
    int torrents = 36;  // torrents announced in all
    // Seconds a node keeps the sample of info hashes it answers with (libtorrent's default
    // is 6 hours); 0 samples anew for every request.
    int sampleIntervalS = 0;
};

// A BitTorrent DHT on 127.0.0.1 to crawl: libtorrent nodes that answer sample_infohashes, and
// seeders that announce generated torrents on it and serve their metadata. The torrents are
// small (one to three files of a few KiB) and named in several scripts (Latin, Chinese,
// Cyrillic, Japanese, Korean, Greek, Arabic), each name unique. A seeder is one session holding
// its share of the torrents, so that a few processes' worth of threads carry thousands of them.
class DhtNetwork {
public:
    explicit DhtNetwork(DhtNetworkConfig config = {});
    ~DhtNetwork();
    DhtNetwork(const DhtNetwork&) = delete;
    DhtNetwork& operator=(const DhtNetwork&) = delete;

    // Writes the torrents' files, starts the nodes and seeders and returns once every torrent
    // is announced on the DHT (false and error when that did not happen in time).
    bool start(std::string* error = nullptr);
    void stop();

    // "127.0.0.1:PORT,...": a few of the nodes, the form QUIMB_DHT_BOOTSTRAP takes.
    std::string bootstrap() const;
    const std::vector<SwarmTorrent>& torrents() const { return m_torrents; }
    std::size_t nodeCount() const { return m_nodes.size(); }

private:
    bool writeTorrents(std::string* error);

    DhtNetworkConfig m_config;
    std::string m_folder;
    std::vector<std::unique_ptr<libtorrent::session>> m_nodes;
    std::vector<std::unique_ptr<libtorrent::session>> m_seeders;
    std::vector<int> m_nodePorts;
    std::vector<SwarmTorrent> m_torrents;
};

}  // namespace devnet
