// quimb-devnet: the simulated network as a program. Prints the QUIMB_* settings that point
// Quimb at it (the CA file of its HTTPS host included), then serves until interrupted.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

#include "DevNet.h"
#include "DhtNetwork.h"
#include "DownloadClient.h"
#include "KadNetwork.h"

namespace {

// Called with stdout for --help (exit 0), and with stderr for an unknown argument, a flag missing
// its value, or an unknown hostile mode (exit 2).
void Usage(std::FILE* out) {
    std::fputs(
        "usage: quimb-devnet [--version TEXT] [--hits N] [--ed2k N] [--silent N]\n"
        "                    [--server-met FILE] [--torznab] [--torznab-delays MS[,MS...]]\n"
        "                    [--torznab-items N] [--kad N] [--downloaders] [--swarm]\n"
        "                    [--dht N [--dht-torrents N] [--dht-seeders N]] [--hostile MODE]...\n"
        "  Serves Quimb's service host, statistics host, a magnet search site, eD2k\n"
        "  servers and Baidu stand-ins (account quimb / s3cret) on 127.0.0.1, prints the\n"
        "  QUIMB_*_HOST settings for them and QUIMB_CA_FILE, the certificate its HTTPS\n"
        "  verification-image host presents, and runs until Ctrl-C.\n"
        "  --version TEXT  the published version text (default 2.0.0.5)\n"
        "  --hits N        hits per keyword on the magnet site (default: 25 to 65)\n"
        "  --ed2k N        answering eD2k servers, plus one that refuses (default 5); they\n"
        "                  answer in compact and in old-style tags\n"
        "  --silent N      eD2k servers that take the login and never answer a search, so\n"
        "                  that a search waits for them until its answer time runs out\n"
        "  --server-met FILE  also write the eD2k servers to FILE as a server.met list\n"
        "  --torznab       a Torznab indexer in Jackett's shape; QUIMB_TORZNAB lists it\n"
        "  --torznab-delays MS[,MS...]  one Torznab indexer per delay, each answering\n"
        "                  after its delay in milliseconds\n"
        "  --torznab-items N  items per keyword on the Torznab indexers (default: 120 to 249)\n"
        "  --kad N         N Kad nodes on 127.0.x.y (from 127.0.1.1), plus index nodes near\n"
        "                  the targets of 星际穿越, 星际, ubuntu and debian, each holding 120\n"
        "                  files of its keyword; writes a nodes.dat of 20 of them and prints\n"
        "                  QUIMB_KAD_NODES, its path\n"
        "  --kad-nodes FILE   write that nodes.dat to FILE (default: a temporary file)\n"
        "  --kad-loss P    lose each Kad datagram with chance P (0 to 1), each way\n"
        "  --kad-delay MS  delay each Kad datagram by MS milliseconds, each way\n"
        "  --kad-liars PERCENT  nodes whose answers name contacts that never answer\n"
        "  --downloaders   also start the installed download clients on 127.0.0.1 (aria2c,\n"
        "                  qbittorrent-nox, transmission-daemon, amuled), each with a\n"
        "                  configuration and password of its own, and print QUIMB_DOWNLOADERS\n"
        "                  naming them aria2, qbittorrent, transmission, amule; they stop\n"
        "                  with the network\n"
        "  --swarm         a BitTorrent swarm on 127.0.0.1: DHT nodes, two seeders and an\n"
        "                  HTTP tracker seeding a small video (quimb-sample.mp4), a torrent\n"
        "                  of files with Chinese names and one whose metadata names hostile\n"
        "                  paths; the magnet site and Torznab indexers list their magnets\n"
        "                  first, and QUIMB_DHT_BOOTSTRAP names the nodes\n"
        "  --dht N         a BitTorrent DHT of N libtorrent nodes on 127.0.0.1 to crawl (nodes\n"
        "                  answer sample_infohashes with a fresh sample every time), and\n"
        "                  seeders that announce generated torrents named in several\n"
        "                  scripts and serve their metadata; QUIMB_DHT_BOOTSTRAP names a few\n"
        "                  nodes (not with --swarm)\n"
        "  --dht-torrents N  torrents announced on that DHT (default 36)\n"
        "  --dht-seeders N   sessions seeding them, each its share (default 2)\n"
        "  --hostile MODE  a hostile network, to try Quimb against (may be given again):\n"
        "    bare-markers, billion-pages, full-pages, endless-body   the magnet site\n"
        "    trickle         the service host sends one byte a second\n"
        "    nameless-records, tiny-records, zlib-bomb, huge-frame   every eD2k server\n"
        "    flood-login, flood-answer   every eD2k server floods 6-byte messages after the\n"
        "                    login, or in place of the search answer\n"
        "    many-servers    emulesvr.txt lists 10,000 servers\n"
        "    kad-flood       the Kad index nodes answer a keyword search again and again,\n"
        "                    as fast as they can send (with --kad N)\n"
        "    torznab-wrong-key, torznab-429, torznab-not-xml, torznab-hang   every Torznab\n"
        "                    indexer (one is added when none is asked for)\n",
        out);
}

// Starts every installed download client; those that are missing or fail are named on
// stderr and left out. Returns the QUIMB_DOWNLOADERS value, empty when none runs.
std::string StartDownloaders(std::vector<std::unique_ptr<devnet::DownloadClient>>& clients) {
    using Kind = devnet::DownloadClient::Kind;
    // The order of this table sets the order of the entries in QUIMB_DOWNLOADERS.
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {{Kind::Aria2, "aria2"},
                 {Kind::QBittorrent, "qbittorrent"},
                 {Kind::Transmission, "transmission"},
                 {Kind::Amule, "amule"}};
    // A password of this run: letters and digits, so that the address needs no escaping.
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36) +
                             QString::number(QRandomGenerator::system()->generate64(), 36);
    // Entries take the form name=address, joined with commas. When qbittorrent is missing, the
    // result reads aria2=…,transmission=…,amule=….
    QStringList servers;
    for (const auto& k : kinds) {
        // An empty program path means the client is not installed, so no DownloadClient is built
        // for it.
        if (devnet::DownloadClient::program(k.kind).isEmpty()) {
            std::cerr << "quimb-devnet: " << k.name << " is not installed, left out\n";
            continue;
        }
        // All clients get the same password of this run.
        auto client = std::make_unique<devnet::DownloadClient>(k.kind, password);
        // start() returns an empty string on success or a reason on failure. A client that fails
        // is destroyed when its unique_ptr goes out of scope at continue.
        if (const QString failed = client->start(); !failed.isEmpty()) {
            std::cerr << "quimb-devnet: " << k.name << " did not start (" << failed.toStdString()
                      << "), left out\n";
            continue;
        }
        servers << QString::fromLatin1(k.name) + QLatin1Char('=') + client->address();
        // The caller's vector owns the running clients, which stay alive until main clears it.
        clients.push_back(std::move(client));
    }
    return servers.join(QLatin1Char(',')).toStdString();
}

}  // namespace

// Parses the flags, validates them, blocks the stop signals, builds DevNet and applies the hostile
// modes, adds the servers, indexers and swarm, and starts it all. It then starts Kad, the DHT and
// the download clients as asked, prints the exports, and waits for a signal before tearing down.
int main(int argc, char** argv) {
    std::string version = "2.0.0.5";
    int hits = 0;
    int ed2kServers = 5;
    int silentServers = 0;
    std::string serverMet;
    std::vector<std::string> hostile;
    std::vector<int> torznabDelays;
    int torznabItems = 0;
    devnet::KadNetworkConfig kad;
    kad.nodes = 0;
    kad.keywords = {"星际穿越", "星际", "ubuntu", "debian"};
    std::string kadNodes;
    bool downloaders = false;
    bool swarm = false;
    devnet::DhtNetworkConfig dht;
    dht.nodes = 0;
    // A flag that takes a value checks i + 1 < argc. Without its value it falls through to the
    // last branch and exits with 2. Numbers go through atoi or atof, so text that is not a number
    // reads as 0.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--version" && i + 1 < argc) {
            version = argv[++i];
        } else if (arg == "--hits" && i + 1 < argc) {
            hits = std::atoi(argv[++i]);
        } else if (arg == "--ed2k" && i + 1 < argc) {
            ed2kServers = std::atoi(argv[++i]);
        } else if (arg == "--silent" && i + 1 < argc) {
            silentServers = std::atoi(argv[++i]);
        } else if (arg == "--server-met" && i + 1 < argc) {
            serverMet = argv[++i];
        } else if (arg == "--torznab") {
            // --torznab adds a zero-delay indexer, and --torznab-delays adds more: --torznab
            // --torznab-delays 500,2000 gives three indexers, with delays 0, 500 and 2000.
            torznabDelays.push_back(0);
        } else if (arg == "--torznab-delays" && i + 1 < argc) {
            const std::string list = argv[++i];
            // The same field loop as the cat filter: "100,,300" gives 100, 0 and 300, and a
            // trailing comma adds a 0.
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                torznabDelays.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (arg == "--torznab-items" && i + 1 < argc) {
            torznabItems = std::atoi(argv[++i]);
        } else if (arg == "--kad" && i + 1 < argc) {
            kad.nodes = std::atoi(argv[++i]);
        } else if (arg == "--kad-nodes" && i + 1 < argc) {
            kadNodes = argv[++i];
        } else if (arg == "--kad-loss" && i + 1 < argc) {
            kad.loss = std::atof(argv[++i]);
        } else if (arg == "--kad-delay" && i + 1 < argc) {
            kad.delayMs = std::atoi(argv[++i]);
        } else if (arg == "--kad-liars" && i + 1 < argc) {
            kad.liarsPercent = std::atoi(argv[++i]);
        } else if (arg == "--swarm") {
            swarm = true;
        } else if (arg == "--dht" && i + 1 < argc) {
            dht.nodes = std::atoi(argv[++i]);
        } else if (arg == "--dht-torrents" && i + 1 < argc) {
            dht.torrents = std::atoi(argv[++i]);
        } else if (arg == "--dht-seeders" && i + 1 < argc) {
            dht.seeders = std::atoi(argv[++i]);
        } else if (arg == "--downloaders") {
            downloaders = true;
        } else if (arg == "--hostile" && i + 1 < argc) {
            hostile.push_back(argv[++i]);
        } else {
            Usage(stderr);
            return 2;
        }
    }
    // --dht 0, the default, means no DHT and passes. --swarm and --dht together are refused
    // because each would supply QUIMB_DHT_BOOTSTRAP.
    if (dht.nodes < 0 || dht.torrents < 0 || dht.seeders < 1 || (dht.nodes > 0 && swarm)) {
        std::cerr << "quimb-devnet: --dht needs a number of nodes, --dht-torrents a number and "
                     "--dht-seeders at least 1; --swarm and --dht each name the DHT, use one\n";
        return 2;
    }
    // Block the stop signals in every thread, so that only the wait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must happen before DevNet or any network starts a thread, because new threads inherit
    // the mask of the thread that creates them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devnet::DevNet net;
    net.service.setVersion(version);
    // 0 leaves the count per keyword to the magnet site.
    net.magnet.setTotalHits(hits);
    std::optional<devnet::Ed2kMode> ed2kMode;
    std::optional<devnet::TorznabMode> torznabMode;
    // Modes apply in the order given. A later eD2k or Torznab mode replaces an earlier one, since
    // each writes the same optional.
    for (const std::string& mode : hostile) {
        using devnet::MagnetMode;
        using devnet::TorznabMode;
        if (mode == "torznab-wrong-key") {
            torznabMode = TorznabMode::WrongKey;
        } else if (mode == "torznab-429") {
            torznabMode = TorznabMode::TooMany;
        } else if (mode == "torznab-not-xml") {
            torznabMode = TorznabMode::NotXml;
        } else if (mode == "torznab-hang") {
            torznabMode = TorznabMode::Hang;
        } else if (mode == "bare-markers") {
            net.magnet.setMode(MagnetMode::BareMarkers);
        } else if (mode == "billion-pages") {
            net.magnet.setMode(MagnetMode::BillionPages);
        } else if (mode == "full-pages") {
            net.magnet.setMode(MagnetMode::FullPages);
        } else if (mode == "endless-body") {
            net.magnet.setMode(MagnetMode::EndlessBody);
        } else if (mode == "trickle") {
            // The trickle applies only to these three paths of the service host.
            for (const char* file : {"/hostname.txt", "/version.txt", "/emulesvr.txt"})
                net.service.setEndless(file, "2", 1000);
        } else if (mode == "nameless-records") {
            ed2kMode = devnet::Ed2kMode::NamelessRecords;
        } else if (mode == "tiny-records") {
            ed2kMode = devnet::Ed2kMode::TinyRecords;
        } else if (mode == "zlib-bomb") {
            ed2kMode = devnet::Ed2kMode::ZlibBomb;
        } else if (mode == "huge-frame") {
            ed2kMode = devnet::Ed2kMode::HugeFrame;
        } else if (mode == "flood-login") {
            ed2kMode = devnet::Ed2kMode::FloodAfterLogin;
        } else if (mode == "flood-answer") {
            ed2kMode = devnet::Ed2kMode::FloodInsteadOfAnswer;
        } else if (mode == "kad-flood") {
            kad.floodSearch = true;
        } else if (mode == "many-servers") {
            net.listManyServers(10000);
        } else {
            std::cerr << "quimb-devnet: unknown hostile mode " << mode << "\n";
            Usage(stderr);
            return 2;
        }
    }
    // With an eD2k hostile mode, every answering server gets it, each with its index as seed. Odd
    // indices are packed, so with 5 servers, servers 1 and 3 answer in compact form.
    if (ed2kMode) {
        for (int i = 0; i < ed2kServers; ++i) {
            devnet::Ed2kServerConfig config;
            config.mode = *ed2kMode;
            config.seed = static_cast<std::uint32_t>(i);
            config.packed = i % 2 == 1;
            net.addEd2kServer(config);
        }
    } else {
        net.addDemoEd2kServers(ed2kServers);
    }
    for (int i = 0; i < silentServers; ++i) {
        devnet::Ed2kServerConfig config;
        // 24 hours, 86,400,000 ms, which fits an int: the login works, but a search is never
        // answered in practice.
        config.answerDelayMs = 24 * 3600 * 1000;
        net.addEd2kServer(config);
    }
    // A Torznab hostile mode without --torznab adds one indexer, so the mode has something to act
    // on.
    if (torznabMode && torznabDelays.empty()) torznabDelays.push_back(0);
    for (const int delayMs : torznabDelays) {
        // All indexers share the item count and the hostile mode. Only their delays differ here.
        devnet::TorznabIndexer& indexer = net.addTorznabIndexer();
        indexer.setDelayMs(delayMs);
        indexer.setTotalItems(torznabItems);
        if (torznabMode) indexer.setMode(*torznabMode);
    }
    if (swarm) net.addSwarm();
    net.start();
    // A swarm that was asked for but is absent after start() ends the program with 1.
    if (swarm && net.swarm() == nullptr) return 1;
    if (!serverMet.empty()) {
        const std::vector<std::uint8_t> bytes = net.serverMet();
        std::ofstream file(serverMet, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // This catches both a file that did not open and a failed write, since write does nothing
        // on a stream that has already failed.
        if (!file) {
            std::cerr << "quimb-devnet: cannot write " << serverMet << "\n";
            return 1;
        }
    }
    std::unique_ptr<devnet::KadNetwork> kadNetwork;
    bool removeKadNodes = false;
    if (kad.nodes > 0) {
        kadNetwork = std::make_unique<devnet::KadNetwork>(kad);
        if (!kadNetwork->start()) return 1;
        if (kadNodes.empty()) {
            // mkstemp replaces the XXXXXX and creates an empty file. The descriptor is closed at
            // once because writeNodesDat is given the path, and removeKadNodes marks the file for
            // removal at exit.
            char path[] = "/tmp/quimb-kad-nodes-XXXXXX";
            const int fd = mkstemp(path);
            if (fd >= 0) close(fd);
            kadNodes = path;
            removeKadNodes = true;
        }
        // The file lists 20 of the Kad nodes.
        if (!kadNetwork->writeNodesDat(kadNodes, 20)) {
            std::cerr << "quimb-devnet: cannot write " << kadNodes << "\n";
            return 1;
        }
    }
    std::unique_ptr<devnet::DhtNetwork> dhtNetwork;
    if (dht.nodes > 0) {
        dhtNetwork = std::make_unique<devnet::DhtNetwork>(dht);
        std::string error;
        if (!dhtNetwork->start(&error)) {
            std::cerr << "quimb-devnet: the DHT does not start: " << error << "\n";
            return 1;
        }
        std::cerr << "quimb-devnet: " << dht.nodes << " DHT nodes, " << dht.torrents
                  << " torrents announced\n";
    }
    // The download clients are child processes, which QProcess watches from an event loop's
    // notifiers; they go (stopped, their folders removed) before the application object.
    std::optional<QCoreApplication> application;
    std::vector<std::unique_ptr<devnet::DownloadClient>> clients;
    std::string downloaderList;
    if (downloaders) {
        // The application object exists only with --downloaders, and it is created before any
        // client so QProcess has an event loop's notifiers. argc is main's own variable and
        // outlives it, as QCoreApplication's reference needs.
        application.emplace(argc, argv);
        downloaderList = StartDownloaders(clients);
    }
    // Only export lines go to stdout, and every message goes to stderr, so a shell can evaluate
    // the output.
    std::cout << net.environmentText();
    if (dhtNetwork)
        std::cout << "export QUIMB_DHT_BOOTSTRAP=" << dhtNetwork->bootstrap()
                  << "\nexport QUIMB_BT_LISTEN=127.0.0.1:0\n";
    if (kadNetwork) std::cout << "export QUIMB_KAD_NODES='" << kadNodes << "'\n";
    // Quoted for the shell; the addresses carry this run's password.
    if (!downloaderList.empty())
        std::cout << "export QUIMB_DOWNLOADERS='" << downloaderList << "'\n";
    // The flush lets a reader on a pipe get the settings before the program blocks in sigwait.
    std::cout << std::flush;

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives. received holds that signal's number, which is not
    // used.
    sigwait(&stopSignals, &received);
    // Each client takes up to a second to end: they end side by side.
    for (const auto& client : clients) client->requestStop();
    // Clearing destroys each client after every stop has been requested. Clients are also declared
    // after application, so they would go first at return anyway.
    clients.clear();
    net.stop();
    if (dhtNetwork) dhtNetwork->stop();
    if (kadNetwork) {
        kadNetwork->stop();
        std::cerr << "quimb-devnet: Kad requests past a node's per-address limits: "
                  << kadNetwork->violations() << "\n";
        // Only a file this run created is removed. A path given with --kad-nodes is kept.
        if (removeKadNodes) std::remove(kadNodes.c_str());
    }
    std::cerr << "quimb-devnet: stopped\n";
    return 0;
}
