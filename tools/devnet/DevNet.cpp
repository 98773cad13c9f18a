/*
 * Builds the loopback network and drives it. The constructor makes every host, with vcode built
 * after tls, which it borrows. start() brings up the swarm, the eD2k servers and the indexers
 * before the HTTP hosts, then gives each host the addresses of the others it mentions. stop() ends
 * them all. Servers and indexers can be added before or after start(); m_started decides whether
 * they run at once. The other methods render the network as host settings, shell exports, an
 * emulesvr.txt list and a server.met file.
 */
#include "DevNet.h"

#include <cstdio>

namespace devnet {

DevNet::DevNet() : vcode(tls) {
    stats.setOverride("/Statistics.txt", 200, "1");
}

DevNet::~DevNet() {
    stop();
}

void DevNet::start() {
    m_started = true;
    // The swarm goes first: startSwarm hands its torrents to the magnet site and to the indexers
    // added so far, before those start.
    if (m_swarm) startSwarm();
    for (auto& server : ed2kServers) server->start();
    for (auto& indexer : torznab) indexer->start();
    // The list is set before the service host starts, so its first answer already holds every
    // server added so far.
    publishServerList();
    service.start();
    stats.start();
    magnet.start();
    netdisk.start();
    passport.start();
    vcode.start();
    // The Netdisk's verification answers embed this origin, so it is set once vcode has started.
    netdisk.setVcodeOrigin(vcode.origin());
    service.setAdAddress("http://" + service.hostPort() + "/ad.html");
    service.setOverride("/ad.html", 200,
                        "<html><head><meta charset=\"utf-8\"></head><body><h1>Quimb</h1>"
                        "<p>欢迎使用 Quimb 种子搜索器</p></body></html>");
}

void DevNet::stop() {
    // The destructor also calls this; a swarm that failed to start was reset, so only a live one
    // is stopped.
    if (m_swarm) m_swarm->stop();
    for (auto& server : ed2kServers) server->stop();
    for (auto& indexer : torznab) indexer->stop();
    magnet.stop();
    netdisk.stop();
    passport.stop();
    vcode.stop();
    stats.stop();
    service.stop();
}

void DevNet::addSwarm(SwarmConfig config) {
    m_swarm = std::make_unique<TorrentSwarm>(config);
}

void DevNet::startSwarm() {
    std::string error;
    // On failure the swarm is dropped, so swarm() returns null and environmentText() leaves out
    // the DHT lines.
    if (!m_swarm->start(&error)) {
        std::fprintf(stderr, "quimb-devnet: the swarm does not start: %s\n", error.c_str());
        m_swarm.reset();
        return;
    }
    std::vector<FeaturedHit> hits;
    std::vector<TorznabItem> items;
    for (std::size_t i = 0; i < m_swarm->torrents().size(); ++i) {
        const SwarmTorrent& torrent = m_swarm->torrents()[i];
        const std::string magnet = m_swarm->magnet(static_cast<int>(i));
        char size[32];
        // The size is in MiB with two decimals, so 1572864 bytes gives "1.50 MB". Every item
        // reports the swarm's whole seeder count.
        std::snprintf(size, sizeof size, "%.2f MB", static_cast<double>(torrent.size) / (1 << 20));
        hits.push_back({torrent.name, size, magnet});
        TorznabItem item;
        item.title = torrent.name;
        item.size = torrent.size;
        item.seeders = static_cast<int>(m_swarm->seederCount());
        item.infoHash = torrent.infoHash;
        item.magnetUrl = magnet;
        items.push_back(item);
    }
    magnet.setFeaturedHits(hits);
    // Indexers added after start() get no featured items.
    for (auto& indexer : torznab) indexer->setFeatured(items);
}

Ed2kServer& DevNet::addEd2kServer(const Ed2kServerConfig& config) {
    ed2kServers.push_back(std::make_unique<Ed2kServer>(config));
    // After start() the new server runs at once and the list is republished; before it, start()
    // does both.
    if (m_started) {
        ed2kServers.back()->start();
        publishServerList();
    }
    return *ed2kServers.back();
}

TorznabIndexer& DevNet::addTorznabIndexer() {
    torznab.push_back(
        std::make_unique<TorznabIndexer>("quimb-devnet-key-" + std::to_string(torznab.size() + 1)));
    torznab.back()->setPoolSalt(static_cast<int>(torznab.size() - 1));
    if (m_started) torznab.back()->start();
    return *torznab.back();
}

std::string DevNet::torznabEndpoints() const {
    std::string text;
    for (const auto& indexer : torznab) {
        if (!text.empty()) text += ",";
        text += indexer->endpointText();
    }
    return text;
}

void DevNet::addDemoEd2kServers(int count) {
    for (int i = 0; i < count; ++i) {
        Ed2kServerConfig config;
        // Settings cycle by index: i = 0 compact, 1 compact packed, 2 old-style, 3 compact in 4
        // segments. The delays are 100, 250, 400 and 550 ms, and the seeds are 3, 14, 25 and 36.
        config.seed = static_cast<std::uint32_t>(i * 11 + 3);
        // Both kinds of server: compact tags (plain or packed) and old-style tags.
        config.dialect = i % 3 == 2 ? Ed2kDialect::OldStyle : Ed2kDialect::Compact;
        config.packed = i % 3 == 1;
        config.segments = i % 4 == 3 ? 4 : 1;
        config.answerDelayMs = 100 + 150 * (i % 4);
        addEd2kServer(config);
    }
    Ed2kServerConfig refusing;
    refusing.mode = Ed2kMode::Refuse;
    // count + 1 servers are added in all.
    addEd2kServer(refusing);
}

void DevNet::listManyServers(int total) {
    m_listedServers = total;
    if (m_started) publishServerList();
}

void DevNet::publishServerList() {
    std::string list;
    for (const auto& server : ed2kServers) list += server->listEntry() + "\r\n";
    for (int i = static_cast<int>(ed2kServers.size()); i < m_listedServers; ++i)
        list +=
            "svr:127.0.1." + std::to_string(1 + i % 250) + ":" + std::to_string(1 + i) + ";\r\n";
    service.setServerList(list);
}

std::vector<std::uint8_t> DevNet::serverMet() const {
    std::vector<std::uint8_t> file{0xE0};
    auto put = [&file](std::uint64_t value, int bytes) {
        // Numbers go low byte first, so a count of 2 is written 02 00 00 00.
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // Old-style string tags: type 2, a one-byte name, a 16-bit length and the text.
    auto text = [&](std::uint8_t id, const std::string& value) {
        // After the type, 0x01, 0x00 is the one-byte name's length in 16 bits, low byte first, and
        // the id follows.
        file.insert(file.end(), {0x02, 0x01, 0x00, id});
        put(value.size(), 2);
        file.insert(file.end(), value.begin(), value.end());
    };
    put(ed2kServers.size(), 4);
    for (std::size_t i = 0; i < ed2kServers.size(); ++i) {
        file.insert(file.end(), {127, 0, 0, 1});
        put(static_cast<std::uint64_t>(ed2kServers[i]->port()), 2);
        put(3, 4);  // tags: name, description, and the users as a compact integer
        text(0x01, "devnet eD2k " + std::to_string(i + 1));
        text(0x0B, "simulated server on loopback");
        // i * 7 is cut to a byte, so it wraps from i = 37 on.
        file.insert(file.end(), {0x89, 0x87, static_cast<std::uint8_t>(i * 7)});
    }
    return file;
}

ServiceHosts DevNet::hosts() const {
    // Starting from the defaults, every host not set below keeps its default.
    ServiceHosts hosts = ServiceHosts::defaults();
    hosts.service = QString::fromStdString(service.hostPort());
    hosts.stats = QString::fromStdString(stats.hostPort());
    hosts.magnet = QString::fromStdString(magnet.hostPort());
    // Each Baidu stand-in's setting names its scheme: the Netdisk and the passport speak plain
    // HTTP, the verification-image host HTTPS.
    hosts.netdisk = QString::fromStdString(netdisk.origin());
    hosts.passport = QString::fromStdString(passport.origin());
    hosts.vcode = QString::fromStdString(vcode.origin());
    return hosts;
}

HttpSettings DevNet::httpSettings() const {
    HttpSettings settings;
    settings.caFile = QString::fromStdString(caFile());
    return settings;
}

std::string DevNet::environmentText() const {
    const ServiceHosts h = hosts();
    std::string text;
    auto line = [&text](const char* name, const QString& value) {
        text += std::string("export ") + name + "=" + value.toStdString() + "\n";
    };
    line("QUIMB_SERVICE_HOST", h.service);
    line("QUIMB_STATS_HOST", h.stats);
    line("QUIMB_MAGNET_HOST", h.magnet);
    line("QUIMB_NETDISK_HOST", h.netdisk);
    line("QUIMB_PASSPORT_HOST", h.passport);
    line("QUIMB_VCODE_HOST", h.vcode);
    // Quoted for the shell: "|" separates an address from its key.
    if (!torznab.empty())
        line("QUIMB_TORZNAB", QString::fromStdString("'" + torznabEndpoints() + "'"));
    if (m_swarm) {
        line("QUIMB_DHT_BOOTSTRAP", QString::fromStdString(m_swarm->bootstrap()));
        line("QUIMB_BT_LISTEN", QStringLiteral("127.0.0.1:0"));
    }
    // Quoted for the shell: the temporary directory's name is the system's to choose.
    QString quoted = QString::fromStdString(caFile());
    // Each ' becomes '\'' inside single quotes, so /tmp/a'b is written as '/tmp/a'\''b'.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    line("QUIMB_CA_FILE", QLatin1Char('\'') + quoted + QLatin1Char('\''));
    return text;
}

}  // namespace devnet
