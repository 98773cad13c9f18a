/*
 * Builds a private BitTorrent DHT on loopback. start() writes deterministic torrent files into a
 * temporary folder, then opens the DHT node sessions one by one, each bootstrapped from earlier
 * nodes. It then opens seeder sessions that share out the torrents and waits until the nodes have
 * seen an announce for every torrent. m_nodePorts fills as nodes start and feeds both the later
 * nodes' and the seeders' bootstrap lists; bootstrap() hands a few of them to outside clients.
 * stop() ends the sessions and clears the ports.
 */
#include "DhtNetwork.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "LoopbackSession.h"
#include "Random.h"

namespace devnet {

namespace fs = std::filesystem;

namespace {

// Names in several scripts; a torrent's name is one of them and its number.
constexpr std::array<const char*, 14> kNames = {"Big Buck Bunny 1080p",
                                                "Ubuntu Desktop amd64",
                                                "阿凡达 蓝光 中英双字",
                                                "流浪地球 4K 国语",
                                                "Война и мир",
                                                "Брат 2 (2000) BDRip",
                                                "千と千尋の神隠し",
                                                "鬼滅の刃 第1話",
                                                "기생충 2019",
                                                "오징어 게임 시즌1",
                                                "Οδύσσεια ηχητικό βιβλίο",
                                                "ألف ليلة وليلة",
                                                "Café del Mar – Volumen",
                                                "三体 有声书 第一部"};
constexpr std::array<const char*, 6> kParts = {"第一集", "Серия", "Part",
                                               "第二話", "字幕",  "Ἐπίλογος"};
constexpr std::array<const char*, 5> kExtensions = {".mkv", ".mp4", ".srt", ".flac", ".txt"};

// The bytes follow from position and salt alone, so the same size and salt give the same content.
// A failed open or write shows in the stream state returned.
bool WriteFile(const fs::path& path, std::uint64_t size, std::uint64_t salt) {
    std::error_code ec;
    // An error here is not checked; a missing folder makes the open below fail instead.
    fs::create_directories(path.parent_path(), ec);
    std::string bytes(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + salt * 7 + (i >> 8)) & 0xFF);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

DhtNetwork::DhtNetwork(DhtNetworkConfig config) : m_config(config) {}

DhtNetwork::~DhtNetwork() {
    stop();
}

bool DhtNetwork::writeTorrents(std::string* error) {
    for (int i = 0; i < m_config.torrents; ++i) {
        // Names cycle through kNames with a 1-based number, so torrent 14 reuses the first name
        // with " 15". The file count (1 to 3), extensions, part names and sizes all come from bits
        // of mix.
        const std::uint64_t mix = Mix(static_cast<std::uint64_t>(i));
        const std::string name = std::string(kNames[static_cast<std::size_t>(i) % kNames.size()]) +
                                 " " + std::to_string(i + 1);
        const int fileCount = 1 + static_cast<int>(mix % 3);
        const fs::path save = fs::path(m_folder) / std::to_string(i);
        fs::path root;
        for (int f = 0; f < fileCount; ++f) {
            const std::string extension = kExtensions[(mix >> (8 + f)) % kExtensions.size()];
            // A single file is the torrent itself; several sit in its folder, one in a subfolder.
            fs::path path;
            if (fileCount == 1) {
                path = save / (name + extension);
                root = path;
            } else {
                root = save / name;
                const std::string part = std::string(kParts[(mix >> (16 + f)) % kParts.size()]) +
                                         " " + std::to_string(f + 1) + extension;
                // The third file, when there is one, sits one folder deeper.
                path = f == 2 ? root / "附录 extras" / part : root / part;
            }
            // Each file is 512 to 6511 bytes, read from bits of mix four further along per file.
            const std::uint64_t size = 512 + ((mix >> (24 + 4 * f)) % 6000);
            if (!WriteFile(path, size, mix + static_cast<std::uint64_t>(f))) {
                if (error != nullptr) *error = "cannot write " + path.string();
                return false;
            }
        }
        lt::file_storage files;
        // root is the single file or the torrent's folder, so add_files takes the whole tree.
        // set_piece_hashes then reads it from save, its parent.
        lt::add_files(files, root.string());
        // 16 KiB pieces and v1 metadata only, so info_hashes().v1 alone identifies the torrent.
        lt::create_torrent torrent(files, 16 * 1024, lt::create_torrent::v1_only);
        lt::error_code ec;
        lt::set_piece_hashes(torrent, save.string(), ec);
        if (ec) {
            if (error != nullptr) *error = "cannot hash " + root.string() + ": " + ec.message();
            return false;
        }
        std::vector<char> encoded;
        lt::bencode(std::back_inserter(encoded), torrent.generate());
        // Parsing the encoded file back gives the name, hash, sizes and file list as a client will
        // read them.
        const lt::torrent_info info(encoded, lt::from_span);
        SwarmTorrent out;
        out.name = info.name();
        out.infoHash = HexOf(info.info_hashes().v1);
        out.size = static_cast<std::uint64_t>(info.total_size());
        out.pieceSize = info.piece_length();
        // Pad files are left out of the listed files.
        for (const lt::file_index_t file : info.files().file_range())
            if (!info.files().pad_file_at(file))
                out.files.emplace_back(info.files().file_path(file),
                                       static_cast<std::uint64_t>(info.files().file_size(file)));
        out.torrentFile.assign(encoded.begin(), encoded.end());
        m_torrents.push_back(std::move(out));
    }
    return true;
}

bool DhtNetwork::start(std::string* error) {
    const auto fail = [error](const std::string& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    // torrents may be 0: nodes and seeders still start, and the wait below ends at once.
    if (m_config.nodes < 1 || m_config.seeders < 1 || m_config.torrents < 0)
        return fail("a DHT needs a node and a seeder");
    char folder[] = "/tmp/quimb-dht-XXXXXX";
    if (mkdtemp(folder) == nullptr) return fail("cannot make a folder for the DHT's files");
    m_folder = folder;
    if (!writeTorrents(error)) return false;

    for (int i = 0; i < m_config.nodes; ++i) {
        // Each node starts from the first node, its predecessor and one more before it, so that
        // no single node carries every newcomer's traffic.
        std::string bootstrap;
        // random lies in [0, i). For i = 0 every candidate fails at >= i, so the first node has no
        // bootstrap; for i = 1 all three candidates name node 0, and it is listed once.
        const int random = static_cast<int>(Mix(static_cast<std::uint64_t>(i)) %
                                            static_cast<std::uint64_t>(std::max(i, 1)));
        for (const int at : {0, i - 1, random}) {
            if (at < 0 || at >= i) continue;
            const std::string node =
                "127.0.0.1:" + std::to_string(m_nodePorts[static_cast<std::size_t>(at)]);
            if (bootstrap.find(node) == std::string::npos)
                bootstrap += (bootstrap.empty() ? "" : ",") + node;
        }
        lt::settings_pack pack = LoopbackSessionPack(bootstrap, lt::alert_category::dht);
        pack.set_int(lt::settings_pack::dht_sample_infohashes_interval, m_config.sampleIntervalS);
        // Each node may store at least 2000 torrents, or every torrent of a larger network.
        pack.set_int(lt::settings_pack::dht_max_torrents, std::max(2000, m_config.torrents));
        // A node only routes and stores: one disk thread each keeps hundreds of them cheap.
        pack.set_int(lt::settings_pack::aio_threads, 1);
        pack.set_int(lt::settings_pack::hashing_threads, 1);
        auto node = std::make_unique<lt::session>(lt::session_params(pack));
        m_nodePorts.push_back(ListenPortOf(*node));
        // A port of 0 means the session has no listen socket; start() fails then and the node is
        // not kept.
        if (m_nodePorts.back() == 0) return fail("a DHT node cannot listen");
        m_nodes.push_back(std::move(node));
    }
    // Torrents spread over the seeders; each announces its own.
    std::map<std::string, lt::torrent_handle> handles;
    const std::string bootstrapText = bootstrap();
    for (int s = 0; s < m_config.seeders; ++s) {
        lt::settings_pack pack = LoopbackSessionPack(bootstrapText, lt::alert_category::error);
        pack.set_int(lt::settings_pack::aio_threads, 1);
        auto seeder = std::make_unique<lt::session>(lt::session_params(pack));
        if (ListenPortOf(*seeder) == 0) return fail("a seeder cannot listen");
        // Torrent t goes to seeder t mod seeders; with 3 seeders, seeder 1 takes 1, 4, 7 and so
        // on.
        for (std::size_t t = static_cast<std::size_t>(s); t < m_torrents.size();
             t += static_cast<std::size_t>(m_config.seeders)) {
            lt::add_torrent_params params;
            params.ti =
                std::make_shared<lt::torrent_info>(m_torrents[t].torrentFile, lt::from_span);
            // This is the per-index folder writeTorrents filled, which seed_mode serves as already
            // complete.
            params.save_path = (fs::path(m_folder) / std::to_string(t)).string();
            params.flags |= lt::torrent_flags::seed_mode;
            // Neither auto-managed nor paused, so each torrent is active at once.
            params.flags &= ~lt::torrent_flags::auto_managed;
            params.flags &= ~lt::torrent_flags::paused;
            lt::error_code ec;
            // Keyed by hex info hash, the form the announce alerts are matched in below.
            handles[m_torrents[t].infoHash] = seeder->add_torrent(std::move(params), ec);
            if (ec) return fail("a seeder refuses a torrent: " + ec.message());
        }
        m_seeders.push_back(std::move(seeder));
    }
    // Announces are asked for again until a node has taken each torrent: a seeder's first ones
    // may go out before its DHT knows any node.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(30 + m_config.torrents / 20 + m_config.nodes / 10);
    auto nextAnnounce = std::chrono::steady_clock::now();
    while (!handles.empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return fail(std::to_string(handles.size()) +
                        " torrents were not announced on the DHT in time");
        if (std::chrono::steady_clock::now() >= nextAnnounce) {
            // Every torrent still waiting is announced again, then every 3 s after that.
            for (const auto& [hash, handle] : handles) handle.force_dht_announce();
            nextAnnounce = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        }
        for (const auto& node : m_nodes) {
            std::vector<lt::alert*> alerts;
            node->pop_alerts(&alerts);
            // An announce seen by any node clears its torrent; later alerts for a cleared hash
            // erase nothing.
            for (lt::alert* alert : alerts)
                if (const auto* announce = lt::alert_cast<lt::dht_announce_alert>(alert))
                    handles.erase(HexOf(announce->info_hash));
        }
        // Short sleeps keep the loop from spinning while alerts come in.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Nobody reads the nodes' alerts from here on.
    lt::settings_pack quiet;
    // A mask of 0 turns every alert category off.
    quiet.set_int(lt::settings_pack::alert_mask, 0);
    for (const auto& node : m_nodes) node->apply_settings(quiet);
    return true;
}

void DhtNetwork::stop() {
    EndSessions(m_seeders, m_nodes, m_folder);
    // With the ports cleared, bootstrap() returns an empty string after a stop.
    m_nodePorts.clear();
}

std::string DhtNetwork::bootstrap() const {
    // A few nodes spread over the network: the first contacts, not the whole list.
    std::string out;
    // step is a quarter of the node count (at least 1), with at most 4 entries: 10 nodes give 0,
    // 2, 4, 6; 3 nodes give 0, 1, 2; none gives "".
    const std::size_t step = std::max<std::size_t>(1, m_nodePorts.size() / 4);
    for (std::size_t i = 0; i < m_nodePorts.size() && i / step < 4; i += step)
        out +=
            (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(m_nodePorts[i]);
    return out;
}

}  // namespace devnet
