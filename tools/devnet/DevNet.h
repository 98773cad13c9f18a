#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BaiduHosts.h"
#include "Ed2kServer.h"
#include "HttpHost.h"
#include "MagnetSite.h"
#include "ServiceHost.h"
#include "TlsIdentity.h"
#include "TorrentSwarm.h"
#include "TorznabIndexer.h"
#include "engine/net/HttpSettings.h"
#include "engine/settings/ServiceHosts.h"

namespace devnet {

// The whole simulated network on loopback: Quimb's service and statistics hosts, the Baidu
// Netdisk, passport and verification-image hosts (test account quimb / s3cret), the magnet
// site, and any Torznab indexers added. The verification-image host speaks HTTPS with a certificate
// made for this network, which the client trusts through caFile(). Started in-process by tests and
// benchmarks, or by the quimb-devnet program.
class DevNet {
public:
    DevNet();
    ~DevNet();

    void start();
    void stop();

    // The host settings that point the program at this network.
    ServiceHosts hosts() const;
    // The PEM file of the certificate its HTTPS hosts present.
    const std::string& caFile() const { return tls.certificateFile(); }
    // The default HTTP settings, trusting that certificate.
    HttpSettings httpSettings() const;
    // "export QUIMB_..._HOST=..." lines and QUIMB_CA_FILE, for a shell.
    std::string environmentText() const;
    // The eD2k servers as a server.met file, with a name and a description for each.
    std::vector<std::uint8_t> serverMet() const;

    // Adds an eD2k server (started at once when the network runs) and lists it in
    // emulesvr.txt.
    Ed2kServer& addEd2kServer(const Ed2kServerConfig& config);
    // emulesvr.txt lists this many servers in all: the simulated ones, then addresses on
    // loopback where nothing listens.
    void listManyServers(int total);
    // A mix for the demo: count answering servers (compact tags, some packed; old-style tags;
    // some answers in pieces), plus one that refuses connections.
    void addDemoEd2kServers(int count);
    // Adds a Torznab indexer (started at once when the network runs) with its own key; the
    // environment then lists every indexer in QUIMB_TORZNAB.
    TorznabIndexer& addTorznabIndexer();
    // Adds a BitTorrent swarm on loopback (started with the network; its torrents' magnets are
    // listed first by the magnet site and the Torznab indexers), and the environment then sets
    // QUIMB_DHT_BOOTSTRAP to its nodes. Null from swarm() when it could not start.
    void addSwarm(SwarmConfig config = {});
    TorrentSwarm* swarm() { return m_swarm.get(); }
    // "URL|KEY,URL|KEY..." of the indexers, empty when there are none.
    std::string torznabEndpoints() const;

    // The hosts, open to the tests and benchmarks that shape their answers.
    const TlsIdentity tls;  // before the hosts that present it
    ServiceHost service;
    HttpHost stats;
    MagnetSite magnet;
    NetdiskHost netdisk;
    PassportHost passport;
    VcodeHost vcode;
    std::vector<std::unique_ptr<Ed2kServer>> ed2kServers;
    std::vector<std::unique_ptr<TorznabIndexer>> torznab;

private:
    std::unique_ptr<TorrentSwarm> m_swarm;
    void publishServerList();
    void startSwarm();
    bool m_started = false;
    int m_listedServers = 0;
};

}  // namespace devnet
