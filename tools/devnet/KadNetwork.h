#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/kad/KadPackets.h"

namespace devnet {

// One file of a keyword's pool, as the nodes near the keyword's target store it.
struct KadFile {
    std::array<std::uint8_t, 16> hash{};  // the eD2k hash (digest order)
    std::string name;                     // UTF-8
    std::uint64_t size = 0;
    std::uint32_t sources = 0;
};

// The files every index node of keyword lists: names hold the keyword (and for some, words
// a multi-word search can narrow by), sizes past 4 GiB and source counts past 65,500 among them.
std::vector<KadFile> KadPoolFor(const std::string& keyword, int count);

struct KadNetworkConfig {
    int nodes = 200;                    // nodes with random IDs
    std::vector<std::string> keywords;  // each gets index nodes holding its pool
    int indexNodesPerKeyword = 4;
    int poolSize = 120;    // files per keyword (at most 300 are answered)
    double loss = 0;       // chance that a datagram is lost, each way
    int delayMs = 0;       // delay each way
    int liarsPercent = 0;  // nodes whose answers name contacts that never answer
    std::uint32_t seed = 1;
    // Index nodes answer a keyword search with its answer again and again, as fast as they can
    // send, until the network stops.
    bool floodSearch = false;
};

// Kad nodes on loopback, each on its own address 127.0.x.y (from 127.0.1.1) with a port of its
// own, all served by one thread: they answer bootstrap, hello, REQ (only when the receiver ID
// is theirs) and keyword searches as real nodes do, and keep per-address limits (10 REQs and
// 3 keyword searches a minute), counting every request beyond them.
class KadNetwork {
public:
    explicit KadNetwork(KadNetworkConfig config);
    ~KadNetwork();
    KadNetwork(const KadNetwork&) = delete;
    KadNetwork& operator=(const KadNetwork&) = delete;

    // Binds every node and starts serving; false with a message on stderr when a bind fails.
    bool start();
    void stop();

    // count nodes with random IDs, as a client's bootstrap list.
    std::vector<kad::Contact> bootstrap(int count) const;
    // Writes a version-2 nodes.dat of count such nodes; false when it cannot.
    bool writeNodesDat(const std::string& path, int count) const;
    const std::vector<KadFile>& pool(const std::string& keyword) const;
    std::size_t size() const { return m_nodes.size(); }

    // Requests received beyond a node's per-address limits, and in all.
    int violations() const { return m_violations; }
    int reqs() const { return m_reqs; }
    int searches() const { return m_searches; }
    int datagrams() const { return m_datagrams; }
    // Datagrams the flooding nodes sent (floodSearch).
    long floodSent() const { return m_floodSent; }
    // The expression trees of the keyword searches received, as they came.
    std::vector<std::vector<std::uint8_t>> trees() const;

private:
    struct Node;
    struct Pending;
    void serve();
    void handle(Node& node, const std::uint8_t* data, std::size_t size, std::uint32_t fromIp,
                std::uint16_t fromPort);
    void reply(const Node& node, std::uint32_t ip, std::uint16_t port,
               std::vector<std::uint8_t> datagram);
    std::vector<kad::Contact> closestKnown(const Node& node, const KadId& target, int count) const;
    void buildViews();

    KadNetworkConfig m_config;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<std::pair<std::string, std::vector<KadFile>>> m_pools;
    std::vector<std::size_t> m_byId;  // node indexes in ID order
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::atomic_int m_violations{0};
    std::atomic_int m_reqs{0};
    std::atomic_int m_searches{0};
    std::atomic_int m_datagrams{0};
    mutable std::mutex m_treesMutex;
    std::vector<std::vector<std::uint8_t>> m_trees;
    std::unique_ptr<std::vector<Pending>> m_pending;  // the delay queue, a heap
    std::vector<Pending> m_floods;                    // answers sent again and again
    std::atomic_long m_floodSent{0};
    std::uint64_t m_random = 0;
};

}  // namespace devnet
