#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HttpTracker.h"

namespace libtorrent {
class session;
}

namespace devnet {

// One torrent the swarm seeds.
struct SwarmTorrent {
    std::string name;
    std::string infoHash;  // v1, 40 lower-case hex digits
    std::uint64_t size = 0;
    int pieceSize = 0;
    // The files as the metadata names them (untrusted paths kept as they are), with their sizes;
    // pad files left out.
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::string torrentFile;  // the .torrent file's bytes
};

struct SwarmConfig {
    int dhtNodes = 6;  // DHT nodes besides the seeders
    int seeders = 2;
};

// A BitTorrent swarm on 127.0.0.1: DHT nodes and seeders, each a libtorrent session of this
// process, and an HTTP tracker, seeding generated files from a folder of their own:
//   0  a small video (a few MiB, .mp4) whose bytes follow VideoByte,
//   1  a multi-file torrent with Chinese names,
//   2  a torrent whose metadata names hostile paths (.., absolute, control characters), its
//      info dictionary written by hand since libtorrent cleans paths when it makes one.
// The nodes share one address, so the DHT's rules for the public internet are lifted on them
// (as the program does when its bootstrap nodes are on loopback), and their per-address
// limits raised.
class TorrentSwarm {
public:
    explicit TorrentSwarm(SwarmConfig config = {});
    ~TorrentSwarm();
    TorrentSwarm(const TorrentSwarm&) = delete;
    TorrentSwarm& operator=(const TorrentSwarm&) = delete;

    // Writes the files, starts the tracker, nodes and seeders, and returns once every torrent
    // is announced on the DHT (false and error when that did not happen within 20 s).
    bool start(std::string* error = nullptr);
    void stop();

    // "127.0.0.1:PORT,...": the DHT nodes, the form QUIMB_DHT_BOOTSTRAP takes.
    std::string bootstrap() const;
    // "127.0.0.1:PORT" of seeder i.
    std::string seederEndpoint(int seeder) const;
    const std::vector<SwarmTorrent>& torrents() const { return m_torrents; }
    std::size_t seederCount() const { return m_seederPorts.size(); }
    HttpTracker& tracker() { return m_tracker; }

    // A magnet link of torrent i: its hash and name, plus the tracker and the seeders' endpoints
    // as asked.
    std::string magnet(int torrent, bool withTracker = true, bool withPeers = true) const;
    // Byte offset of the video.
    static std::uint8_t videoByte(std::uint64_t offset);
    static constexpr std::uint64_t kVideoSize = (3u << 20) + 12345;

private:
    bool writeTorrents(std::string* error);

    SwarmConfig m_config;
    std::string m_folder;
    HttpTracker m_tracker;
    std::vector<std::unique_ptr<libtorrent::session>> m_nodes;
    std::vector<std::unique_ptr<libtorrent::session>> m_seeders;
    std::vector<int> m_nodePorts;
    std::vector<int> m_seederPorts;
    std::vector<SwarmTorrent> m_torrents;
    std::vector<std::string> m_savePaths;  // where each torrent's files are
};

}  // namespace devnet
