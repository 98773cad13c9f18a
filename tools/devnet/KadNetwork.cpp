/*
 * Simulates a whole Kad network inside one process. The constructor makes random nodes, then for
 * each keyword a few index nodes whose IDs share the keyword target's first three bytes, and gives
 * every node a routing view. start binds one UDP socket per node on its own 127.0.x.y address,
 * puts them all and a wake eventfd in one epoll set, and runs serve on a thread. serve reads
 * datagrams into handle, which answers bootstrap, hello, routing and keyword search requests;
 * replies wait in a min-heap until their send time. Loss, liars, per-sender rate limits,
 * double-encoded names and floods model misbehaving nodes.
 */
#include "KadNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <queue>
#include <unordered_map>

#include "Random.h"
#include "SearchTreeMatch.h"
#include "engine/kad/NodesDat.h"

namespace devnet {

namespace {

using Clock = std::chrono::steady_clock;

// Up to 10 contacts in each of 128 buckets, so a view holds at most 1280.
constexpr int kBucketSize = 10;  // contacts a node knows per bucket
// Results per search datagram; a search answer never holds more than kMaxResults in all.
constexpr int kAnswerResults = 50;
constexpr int kMaxResults = 300;
// The rate limits count requests over the last 60 seconds.
constexpr auto kWindow = std::chrono::seconds(60);

KadId RandomId(std::uint64_t& state) {
    std::array<std::uint8_t, 16> bytes{};
    // Each ID uses two steps of state, so the same seed gives the same IDs in the same order.
    const std::uint64_t a = Mix(state++);
    const std::uint64_t b = Mix(state++);
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
        bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    return KadId(bytes);
}

// The node address of index i: 127.0.1.1, 127.0.1.2, ... (250 to a /24).
std::uint32_t NodeAddress(std::size_t i) {
    return 0x7F000000u | static_cast<std::uint32_t>(1 + i / 250) << 8 |
           static_cast<std::uint32_t>(1 + i % 250);
}

// UTF-8 read as Latin-1 and written as UTF-8 again, as some nodes send names.
std::string DoubleEncoded(const std::string& utf8) {
    // Every byte from 0x80 up is taken as a Latin-1 character and written as two bytes: é (C3 A9)
    // becomes C3 83 C2 A9.
    std::string out;
    for (const unsigned char c : utf8) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A tag whose name is the single id byte.
kad::Tag IntegerTag(std::uint8_t id, std::uint8_t type, std::uint64_t value) {
    kad::Tag tag;
    tag.name = std::string(1, static_cast<char>(id));
    tag.type = type;
    tag.integer = value;
    return tag;
}

kad::Tag BytesTag(std::uint8_t id, std::uint8_t type, std::string bytes) {
    kad::Tag tag;
    tag.name = std::string(1, static_cast<char>(id));
    tag.type = type;
    tag.bytes = std::move(bytes);
    return tag;
}

// A search entry as eMule-style nodes write it: name, size, file type, sources and complete
// sources in their smallest width, and extra tags of every other type (a bsob, a float, a hash,
// a tag with a long name).
kad::SearchEntry EntryOf(const KadFile& file, bool doubleEncode) {
    kad::SearchEntry entry;
    entry.hash = KadId(file.hash);
    entry.tags.push_back(BytesTag(kad::kTagIdName, kad::kTagString,
                                  doubleEncode ? DoubleEncoded(file.name) : file.name));
    entry.tags.push_back(IntegerTag(
        kad::kTagIdSize, file.size > 0xFFFFFFFFu ? kad::kTagUint64 : kad::kTagUint32, file.size));
    entry.tags.push_back(BytesTag(0x03, kad::kTagString, Ed2kTypeOf(file.name)));
    // Example: 200 sources use uint8, 300 use uint16, 70000 use uint32.
    const std::uint8_t sourcesType = file.sources > 0xFFFF ? kad::kTagUint32
                                     : file.sources > 0xFF ? kad::kTagUint16
                                                           : kad::kTagUint8;
    entry.tags.push_back(IntegerTag(kad::kTagIdSources, sourcesType, file.sources));
    // Complete sources are the source count mod 7, always below 7, so uint8.
    entry.tags.push_back(IntegerTag(kad::kTagIdCompleteSources, kad::kTagUint8, file.sources % 7));
    entry.tags.push_back(BytesTag(0xD3, kad::kTagBsob, std::string("\x01\x02\x03\x04", 4)));
    kad::Tag real;
    real.name = "\xD4";
    real.type = kad::kTagFloat;
    real.real = 4.5f;
    entry.tags.push_back(real);
    entry.tags.push_back(BytesTag(0xD5, kad::kTagHash, std::string(16, '\x5A')));
    // Built with id 0 and then renamed, giving an integer tag with a name longer than one byte.
    kad::Tag named = IntegerTag(0, kad::kTagUint16, 1234);
    named.name = "publishinfo";
    entry.tags.push_back(named);
    return entry;
}

}  // namespace

std::vector<KadFile> KadPoolFor(const std::string& keyword, int count) {
    static const char* const kExtra[] = {"1080p", "remux", "extended", "collection"};
    static const char* const kExtensions[] = {".mkv", ".avi", ".mp4", ".iso", ".rar"};
    std::vector<KadFile> pool;
    // The pool depends only on keyword and count, so every node and every run lists the same
    // files.
    const std::uint64_t base = HashText(keyword);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t r = Mix(base + static_cast<std::uint64_t>(i));
        KadFile file;
        const std::uint64_t h1 = Mix(r ^ 1);
        const std::uint64_t h2 = Mix(r ^ 2);
        for (int b = 0; b < 8; ++b) {
            file.hash[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(h1 >> (8 * b));
            file.hash[static_cast<std::size_t>(8 + b)] = static_cast<std::uint8_t>(h2 >> (8 * b));
        }
        // Example name: "<keyword> remux part 3.mkv", with the part number counting from 1.
        file.name = keyword + " " + kExtra[r % 4] + " part " + std::to_string(i + 1) +
                    kExtensions[(r >> 8) % 5];
        // Files 10, 20, 30 and so on are 5 GB plus a little, past 4 GiB; the others 1 MB to about
        // 901 MB.
        file.size = i % 10 == 9 ? 5'000'000'000ull + r % 1000 : 1'000'000 + r % 900'000'000;
        // Files 17, 34 and so on have 70000 sources, past 65535; the others 1 to 2000.
        file.sources = i % 17 == 16 ? 70'000 : static_cast<std::uint32_t>(1 + (r >> 16) % 2000);
        pool.push_back(std::move(file));
    }
    return pool;
}

struct KadNetwork::Node {
    KadId id;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    int fd = -1;
    bool liar = false;
    int pool = -1;  // index into m_pools of the keyword it stores; -1: none
    bool doubleEncode = false;
    // Indices into m_nodes; buildViews fills them.
    std::vector<std::size_t> view;  // the nodes it knows
    // Request times per sender address, kept per node, for the rate limits in handle.
    std::unordered_map<std::uint32_t, std::vector<Clock::time_point>> reqTimes;
    std::unordered_map<std::uint32_t, std::vector<Clock::time_point>> searchTimes;
};

struct KadNetwork::Pending {
    Clock::time_point at;
    // Nodes are held by unique_ptr, so this pointer stays valid while m_nodes exists.
    const Node* node;
    std::uint32_t ip;
    std::uint16_t port;
    std::vector<std::uint8_t> datagram;
    // With std::greater this makes the heap a min-heap: the earliest send time stays at the front.
    bool operator>(const Pending& other) const { return at > other.at; }
};

KadNetwork::KadNetwork(KadNetworkConfig config)
    : m_config(std::move(config)), m_pending(std::make_unique<std::vector<Pending>>()) {
    // Every later random choice draws from this state, so one config gives the same network each
    // time.
    m_random = Mix(m_config.seed + 0x4B4144ull);
    for (int i = 0; i < m_config.nodes; ++i) {
        auto node = std::make_unique<Node>();
        node->id = RandomId(m_random);
        // Only the random nodes can be liars; index nodes keep liar false.
        node->liar = static_cast<int>(Mix(m_random++) % 100) < m_config.liarsPercent;
        m_nodes.push_back(std::move(node));
    }
    for (const std::string& keyword : m_config.keywords) {
        m_pools.emplace_back(keyword, KadPoolFor(keyword, m_config.poolSize));
        const KadId target = KadId::ofKeyword(QString::fromStdString(keyword));
        for (int k = 0; k < m_config.indexNodesPerKeyword; ++k) {
            // Near the target: its top 24 bits, then random ones.
            auto bytes = RandomId(m_random).bytes();
            for (int b = 0; b < 3; ++b)
                bytes[static_cast<std::size_t>(b)] = target.bytes()[static_cast<std::size_t>(b)];
            auto node = std::make_unique<Node>();
            node->id = KadId(bytes);
            node->pool = static_cast<int>(m_pools.size() - 1);
            node->doubleEncode = k % 2 == 1;
            m_nodes.push_back(std::move(node));
        }
    }
    // Addresses follow the final index, random nodes first, then index nodes.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) m_nodes[i]->ip = NodeAddress(i);
    buildViews();
}

KadNetwork::~KadNetwork() {
    stop();
}

void KadNetwork::buildViews() {
    m_byId.resize(m_nodes.size());
    for (std::size_t i = 0; i < m_nodes.size(); ++i) m_byId[i] = i;
    // m_byId holds node indices sorted by ID, so each bucket is one contiguous range of it.
    std::sort(m_byId.begin(), m_byId.end(),
              [this](std::size_t a, std::size_t b) { return m_nodes[a]->id < m_nodes[b]->id; });
    auto firstAtLeast = [this](const KadId& id) {
        return static_cast<std::size_t>(
            std::lower_bound(m_byId.begin(), m_byId.end(), id,
                             [this](std::size_t a, const KadId& v) { return m_nodes[a]->id < v; }) -
            m_byId.begin());
    };
    for (auto& node : m_nodes) {
        // Bucket i: the nodes that share the first i bits with this one and differ in bit i,
        // a range of the sorted IDs.
        for (int i = 0; i < 128; ++i) {
            std::array<std::uint8_t, 16> low = node->id.bytes();
            const std::size_t byte = static_cast<std::size_t>(i / 8);
            const int bit = 7 - i % 8;
            // Flipping bit i and clearing the bits after it gives the lowest ID of the bucket,
            // setting them gives the highest. Example, i 0 and an ID starting 0x3A: the bucket
            // runs from 0x80 00... to 0xFF FF..., the other half of the ID space.
            low[byte] = static_cast<std::uint8_t>(low[byte] ^ (1u << bit));
            low[byte] = static_cast<std::uint8_t>(low[byte] & ~((1u << bit) - 1));
            std::array<std::uint8_t, 16> high = low;
            high[byte] = static_cast<std::uint8_t>(high[byte] | ((1u << bit) - 1));
            // The bytes after the bit's byte get zeros in low and 0xFF in high.
            for (std::size_t b = byte + 1; b < 16; ++b) low[b] = 0, high[b] = 0xFF;
            const std::size_t from = firstAtLeast(KadId(low));
            std::size_t to = firstAtLeast(KadId(high));
            // lower_bound gives the first ID not below high, so a node exactly at high is added;
            // the range is inclusive.
            if (to < m_byId.size() && m_nodes[m_byId[to]]->id == KadId(high)) ++to;
            const std::size_t count = to - from;
            if (count == 0) continue;
            // Up to 10 nodes taken in a row from a random offset, wrapping inside the range; the
            // node itself never falls in a bucket, since bit i differs.
            const std::size_t offset = Mix(m_random++) % count;
            for (std::size_t k = 0; k < std::min<std::size_t>(count, kBucketSize); ++k)
                node->view.push_back(m_byId[from + (offset + k) % count]);
        }
    }
}

bool KadNetwork::start() {
    // Thousands of sockets: take every descriptor the system allows.
    rlimit limit{};
    // Raises only the soft limit, up to the hard one; one socket per node can take thousands of
    // descriptors.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    // The wake event is marked with all bits set, which no node index reaches, so serve can tell
    // it apart.
    wakeEvent.data.u64 = ~std::uint64_t{0};
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wakeEvent);
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        Node& node = *m_nodes[i];
        node.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(node.ip);
        // Port 0 on each node's own address lets the system choose, read back by getsockname.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (node.fd < 0 ||
            bind(node.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(node.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "quimb-devnet: cannot bind a Kad node to %s: %s\n",
                         inet_ntoa(address.sin_addr), std::strerror(errno));
            // stop() closes the sockets already opened, along with the epoll set and the eventfd.
            stop();
            return false;
        }
        node.port = ntohs(address.sin_port);
        epoll_event event{};
        event.events = EPOLLIN;
        // The node's index rides in the event, so serve finds the node without a lookup.
        event.data.u64 = i;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, node.fd, &event);
    }
    // Cleared so a start after an earlier stop runs serve again.
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void KadNetwork::stop() {
    m_stop = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        // Writing to the eventfd wakes epoll_wait at once instead of after up to 100 ms.
        [[maybe_unused]] const auto written = write(m_wake, &one, sizeof one);
    }
    // Joined before the sockets close, so serve never uses a closed descriptor.
    if (m_thread.joinable()) m_thread.join();
    for (auto& node : m_nodes) {
        if (node->fd >= 0) close(node->fd);
        node->fd = -1;
    }
    if (m_epoll >= 0) close(m_epoll);
    if (m_wake >= 0) close(m_wake);
    m_epoll = m_wake = -1;
}

void KadNetwork::serve() {
    std::vector<epoll_event> events(256);
    std::vector<std::uint8_t> buffer(65536);
    auto& pending = *m_pending;
    while (!m_stop) {
        // With floods running the wait is zero and the loop turns without pause; otherwise it
        // waits until the earliest pending reply is due, at most 100 ms.
        int timeout = m_floods.empty() ? 100 : 0;
        if (!pending.empty() && timeout > 0) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(pending.front().at - Clock::now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 100));
        }
        const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeout);
        for (int e = 0; e < n; ++e) {
            const std::uint64_t index = events[static_cast<std::size_t>(e)].data.u64;
            if (index == ~std::uint64_t{0}) continue;
            Node& node = *m_nodes[index];
            // The sockets are non-blocking, so this drains each ready one until recvfrom fails.
            for (;;) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(node.fd, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                if (got < 0) break;
                ++m_datagrams;
                handle(node, buffer.data(), static_cast<std::size_t>(got),
                       ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
            }
        }
        const auto now = Clock::now();
        while (!pending.empty() && pending.front().at <= now) {
            // pop_heap moves the earliest entry to the back, where it is sent and removed.
            std::pop_heap(pending.begin(), pending.end(), std::greater<>{});
            const Pending& next = pending.back();
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(next.ip);
            to.sin_port = htons(next.port);
            sendto(next.node->fd, next.datagram.data(), next.datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
            pending.pop_back();
        }
        // A burst of each flood, then a look at the sockets again.
        for (const Pending& flood : m_floods) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(flood.ip);
            to.sin_port = htons(flood.port);
            for (int i = 0; i < 256; ++i)
                sendto(flood.node->fd, flood.datagram.data(), flood.datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
            m_floodSent += 256;
        }
    }
}

void KadNetwork::reply(const Node& node, std::uint32_t ip, std::uint16_t port,
                       std::vector<std::uint8_t> datagram) {
    // Example: loss 0.1 drops a reply when the draw mod 1,000,000 is below 100,000, about one in
    // ten.
    if (m_config.loss > 0 && static_cast<double>(Mix(m_random++) % 1'000'000) < m_config.loss * 1e6)
        return;
    auto& pending = *m_pending;
    // The request's way and the answer's, at once.
    pending.push_back({Clock::now() + std::chrono::milliseconds(2 * m_config.delayMs), &node, ip,
                       port, std::move(datagram)});
    std::push_heap(pending.begin(), pending.end(), std::greater<>{});
}

std::vector<kad::Contact> KadNetwork::closestKnown(const Node& node, const KadId& target,
                                                   int count) const {
    std::vector<std::size_t> known = node.view;
    // A view smaller than count gives fewer contacts.
    count = std::min(count, static_cast<int>(known.size()));
    std::partial_sort(
        known.begin(), known.begin() + count, known.end(), [&](std::size_t a, std::size_t b) {
            return m_nodes[a]->id.distanceTo(target) < m_nodes[b]->id.distanceTo(target);
        });
    std::vector<kad::Contact> out;
    for (int i = 0; i < count; ++i) {
        const Node& other = *m_nodes[known[static_cast<std::size_t>(i)]];
        out.push_back({other.id, other.ip, other.port, other.port, kad::kOwnVersion});
    }
    if (node.liar) {
        // Contacts nearer the target than any, on addresses where nothing listens.
        for (kad::Contact& contact : out) {
            // Each false contact takes the target's first 15 bytes, then addresses in 127.0.254.x
            // and ports 1 to 1000.
            auto bytes = target.bytes();
            bytes[15] = static_cast<std::uint8_t>(Mix(m_random + bytes[15]));
            contact.id = KadId(bytes);
            contact.ip = 0x7F00FE00u | static_cast<std::uint32_t>(1 + Mix(contact.ip) % 250);
            contact.udpPort = static_cast<std::uint16_t>(1 + Mix(contact.udpPort) % 1000);
        }
    }
    return out;
}

void KadNetwork::handle(Node& node, const std::uint8_t* data, std::size_t size,
                        std::uint32_t fromIp, std::uint16_t fromPort) {
    // Loss applies on receipt as well, so a request and its reply can each be dropped.
    if (m_config.loss > 0 && static_cast<double>(Mix(m_random++) % 1'000'000) < m_config.loss * 1e6)
        return;
    const auto datagram = kad::ReadDatagram(data, size);
    if (!datagram) return;
    // Counts requests from fromIp in the last minute; false (and a violation) past limit.
    auto allowed = [&](std::unordered_map<std::uint32_t, std::vector<Clock::time_point>>& table,
                       int limit) {
        const auto now = Clock::now();
        auto& times = table[fromIp];
        // Only the last minute counts; the new time is stored before the check, so refused
        // requests count too and a sender that keeps asking stays refused. Example: limit 10, the
        // 11th request within 60 seconds is refused.
        std::erase_if(times, [&](Clock::time_point t) { return now - t >= kWindow; });
        times.push_back(now);
        if (static_cast<int>(times.size()) <= limit) return true;
        ++m_violations;
        return false;
    };
    switch (datagram->opcode) {
        case kad::kOpBootstrapReq: {
            // The 20 view entries nearest a random ID, so a bootstrap returns a varying sample.
            std::vector<kad::Contact> contacts = closestKnown(node, RandomId(m_random), 20);
            reply(node, fromIp, fromPort,
                  kad::MakeDatagram(
                      kad::kOpBootstrapRes,
                      kad::BootstrapResPayload(node.id, node.port, kad::kOwnVersion, contacts)));
            break;
        }
        case kad::kOpHelloReq:
            if (!kad::ReadHello(datagram->payload)) return;
            reply(node, fromIp, fromPort,
                  kad::MakeDatagram(kad::kOpHelloRes,
                                    kad::HelloPayload(node.id, node.port, kad::kOwnVersion)));
            break;
        case kad::kOpReq: {
            const auto req = kad::ReadReq(datagram->payload);
            if (!req) return;
            // Counted before the rate limit and the receiver check, so refused and misaddressed
            // requests are included.
            ++m_reqs;
            if (!allowed(node.reqTimes, 10)) return;
            if (req->receiver != node.id) return;  // meant for another node
            // The low five bits of the type give the contacts wanted; zero gets no answer.
            const int count = req->type & 0x1F;
            if (count == 0) return;
            reply(node, fromIp, fromPort,
                  kad::MakeDatagram(
                      kad::kOpRes,
                      kad::ResPayload(req->target, closestKnown(node, req->target, count))));
            break;
        }
        case kad::kOpSearchKeyReq: {
            const auto req = kad::ReadSearchKeyReq(datagram->payload);
            if (!req) return;
            ++m_searches;
            // The tree is stored before the rate limit and the node checks, so trees() holds every
            // parsed search, answered or not.
            if (req->hasTree) {
                std::lock_guard lock(m_treesMutex);
                m_trees.push_back(req->tree);
            }
            // At most three searches per sender per minute, and only index nodes whose keyword's
            // target matches answer.
            if (!allowed(node.searchTimes, 3)) return;
            if (node.pool < 0) return;
            const auto& [keyword, files] = m_pools[static_cast<std::size_t>(node.pool)];
            if (req->target != KadId::ofKeyword(QString::fromStdString(keyword))) return;
            // The node applies the whole tree (words, NOT, OR, type, size, extension, sources).
            const std::vector<std::uint8_t> tree =
                req->hasTree ? req->tree : std::vector<std::uint8_t>{};
            std::vector<kad::SearchEntry> entries;
            for (const KadFile& file : files) {
                // At most 300 entries go out per search.
                if (static_cast<int>(entries.size()) >= kMaxResults) break;
                if (MatchesSearchTree(tree,
                                      {file.name, file.size, file.sources, Ed2kTypeOf(file.name)}))
                    entries.push_back(EntryOf(file, node.doubleEncode));
            }
            // Nothing stored for it: no answer at all.
            for (std::size_t from = 0; from < entries.size(); from += kAnswerResults) {
                const std::vector<kad::SearchEntry> part(
                    entries.begin() + static_cast<std::ptrdiff_t>(from),
                    entries.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(entries.size(), from + kAnswerResults)));
                const auto payload = kad::SearchResPayload(node.id, req->target, part);
                reply(node, fromIp, fromPort,
                      kad::MakeDatagram(kad::kOpSearchRes, payload, payload.size() > 200));
            }
            // The flood: every file in one packed datagram, the most work for the receiver.
            if (m_config.floodSearch && !entries.empty())
                m_floods.push_back(
                    {Clock::now(), &node, fromIp, fromPort,
                     kad::MakeDatagram(kad::kOpSearchRes,
                                       kad::SearchResPayload(node.id, req->target, entries),
                                       true)});
            break;
        }
        default:
            break;
    }
}

std::vector<kad::Contact> KadNetwork::bootstrap(int count) const {
    std::vector<kad::Contact> out;
    // Only the first m_config.nodes are drawn, the random nodes; index nodes, added after them,
    // never appear.
    const std::size_t random = static_cast<std::size_t>(m_config.nodes);
    // A state of its own, so the list depends on the seed alone and leaves m_random untouched.
    std::uint64_t state = Mix(m_config.seed + 77);
    for (int i = 0; i < count && random > 0; ++i) {
        const Node& node = *m_nodes[Mix(state++) % random];
        const kad::Contact contact{node.id, node.ip, node.port, node.port, kad::kOwnVersion};
        // Repeated draws are skipped, so the list can hold fewer than count contacts.
        if (std::find(out.begin(), out.end(), contact) == out.end()) out.push_back(contact);
    }
    return out;
}

bool KadNetwork::writeNodesDat(const std::string& path, int count) const {
    const std::vector<std::uint8_t> bytes = kad::WriteNodesDat(bootstrap(count));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // True when opening and writing the file both succeeded.
    return static_cast<bool>(file);
}

std::vector<std::vector<std::uint8_t>> KadNetwork::trees() const {
    std::lock_guard lock(m_treesMutex);
    return m_trees;
}

const std::vector<KadFile>& KadNetwork::pool(const std::string& keyword) const {
    // An unknown keyword gets this empty static vector, so the returned reference is always valid.
    static const std::vector<KadFile> kNone;
    for (const auto& [word, files] : m_pools)
        if (word == keyword) return files;
    return kNone;
}

}  // namespace devnet
