#include "TorrentSwarm.h"

#include "LoopbackSession.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace devnet {

namespace fs = std::filesystem;

namespace {

std::string UrlEscape(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

std::string Bytes(const std::string& text) {
    return std::to_string(text.size()) + ":" + text;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::string Pattern(std::uint64_t size, std::uint64_t salt) {
    std::string bytes(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + salt * 13 + (i >> 9)) & 0xFF);
    return bytes;
}

std::vector<char> Encode(const lt::create_torrent& torrent) {
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    return bytes;
}

}  // namespace

TorrentSwarm::TorrentSwarm(SwarmConfig config) : m_config(config) {}

TorrentSwarm::~TorrentSwarm() {
    stop();
}

std::uint8_t TorrentSwarm::videoByte(std::uint64_t offset) {
    return static_cast<std::uint8_t>((offset * 31 + (offset >> 16) * 7 + 0x5A) & 0xFF);
}

bool TorrentSwarm::writeTorrents(std::string* error) {
    const auto fail = [error](const std::string& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    // The video: a known byte pattern, so that a stream can be checked byte for byte.
    {
        const fs::path save = fs::path(m_folder) / "video";
        std::string bytes(kVideoSize, '\0');
        for (std::uint64_t i = 0; i < kVideoSize; ++i) bytes[i] = static_cast<char>(videoByte(i));
        if (!WriteFile(save / "quimb-sample.mp4", bytes)) return fail("cannot write the video");
        lt::file_storage files;
        lt::add_files(files, (save / "quimb-sample.mp4").string());
        lt::create_torrent torrent(files, 64 * 1024);
        lt::set_piece_hashes(torrent, save.string());
        const std::vector<char> encoded = Encode(torrent);
        m_torrents.push_back({{}, {}, 0, 0, {}, std::string(encoded.begin(), encoded.end())});
        m_savePaths.push_back(save.string());
    }
    // Several files with Chinese names, one in a folder.
    {
        const fs::path save = fs::path(m_folder) / "multi";
        const fs::path root = save / "中文合集";
        const std::vector<std::pair<std::string, std::uint64_t>> contents = {
            {"第一集.mp4", 300 * 1024}, {"第二集.mp4", 200 * 1024 + 7}, {"字幕/第一集.srt", 1000}};
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (!WriteFile(root / contents[i].first, Pattern(contents[i].second, i)))
                return fail("cannot write the multi-file torrent's files");
        lt::file_storage files;
        lt::add_files(files, root.string());
        lt::create_torrent torrent(files, 16 * 1024, lt::create_torrent::v1_only);
        lt::set_piece_hashes(torrent, save.string());
        const std::vector<char> encoded = Encode(torrent);
        m_torrents.push_back({{}, {}, 0, 0, {}, std::string(encoded.begin(), encoded.end())});
        m_savePaths.push_back(save.string());
    }
    // Hostile paths, written by hand: libtorrent cleans the paths of a torrent it makes.
    {
        const std::vector<std::pair<std::vector<std::string>, std::string>> entries = {
            {{"..", "..", "x"}, Pattern(100, 7)},
            {{"", "etc", "passwd"}, Pattern(200, 8)},
            {{"bell\x07"
              "esc\x1b[31m"
              "new\nline.mp4"},
             Pattern(300, 9)},
        };
        std::string content;
        std::string list;
        for (const auto& [path, bytes] : entries) {
            std::string elements;
            for (const std::string& element : path) elements += Bytes(element);
            list += "d6:lengthi" + std::to_string(bytes.size()) + "e4:pathl" + elements + "ee";
            content += bytes;
        }
        const int pieceSize = 16 * 1024;
        std::string pieces;
        for (std::size_t at = 0; at < content.size(); at += pieceSize) {
            const lt::sha1_hash hash =
                lt::hasher(content.data() + at,
                           static_cast<int>(std::min<std::size_t>(pieceSize, content.size() - at)))
                    .final();
            pieces.append(hash.data(), hash.size());
        }
        const std::string info = "d5:filesl" + list + "e4:name" + Bytes("../hostile") +
                                 "12:piece lengthi" + std::to_string(pieceSize) + "e6:pieces" +
                                 Bytes(pieces) + "e";
        const std::string encoded = "d4:info" + info + "e";
        const fs::path save = fs::path(m_folder) / "hostile";
        lt::error_code ec;
        const lt::torrent_info parsed(encoded.data(), static_cast<int>(encoded.size()), ec);
        if (ec) return fail("the hostile torrent does not parse: " + ec.message());
        // The seeder keeps the files where libtorrent's cleaned paths lead, inside its folder.
        std::size_t at = 0;
        for (const lt::file_index_t file : parsed.files().file_range()) {
            const fs::path target = (save / parsed.files().file_path(file)).lexically_normal();
            const std::string inside = save.lexically_normal().string() + "/";
            const auto size = static_cast<std::size_t>(parsed.files().file_size(file));
            if (target.string().rfind(inside, 0) != 0 ||
                !WriteFile(target, content.substr(at, size)))
                return fail("cannot keep the hostile torrent's files in its folder");
            at += size;
        }
        m_torrents.push_back({{}, {}, 0, 0, {}, encoded});
        m_savePaths.push_back(save.string());
    }
    for (SwarmTorrent& torrent : m_torrents) {
        lt::error_code ec;
        const lt::torrent_info info(torrent.torrentFile.data(),
                                    static_cast<int>(torrent.torrentFile.size()), ec);
        if (ec) return fail("a torrent does not parse: " + ec.message());
        torrent.name = info.name();
        torrent.infoHash = HexOf(info.info_hashes().v1);
        torrent.size = static_cast<std::uint64_t>(info.total_size());
        torrent.pieceSize = info.piece_length();
        for (const lt::file_index_t file : info.files().file_range())
            if (!info.files().pad_file_at(file))
                torrent.files.emplace_back(
                    info.files().file_path(file),
                    static_cast<std::uint64_t>(info.files().file_size(file)));
    }
    return true;
}

bool TorrentSwarm::start(std::string* error) {
    const auto fail = [error](const std::string& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    char folder[] = "/tmp/quimb-swarm-XXXXXX";
    if (mkdtemp(folder) == nullptr) return fail("cannot make a folder for the swarm's files");
    m_folder = folder;
    if (!writeTorrents(error)) return false;
    m_tracker.start();

    std::string first;
    for (int i = 0; i < m_config.dhtNodes; ++i) {
        auto node = std::make_unique<lt::session>(
            lt::session_params(LoopbackSessionPack(first, lt::alert_category::dht)));
        m_nodePorts.push_back(ListenPortOf(*node));
        if (m_nodePorts.back() == 0) return fail("a DHT node cannot listen");
        if (i == 0) first = "127.0.0.1:" + std::to_string(m_nodePorts.back());
        m_nodes.push_back(std::move(node));
    }
    if (first.empty()) return fail("the swarm needs a DHT node");
    std::vector<std::vector<lt::torrent_handle>> handles;
    for (int i = 0; i < m_config.seeders; ++i) {
        auto seeder = std::make_unique<lt::session>(
            lt::session_params(LoopbackSessionPack(first, lt::alert_category::error)));
        m_seederPorts.push_back(ListenPortOf(*seeder));
        if (m_seederPorts.back() == 0) return fail("a seeder cannot listen");
        handles.emplace_back();
        for (std::size_t t = 0; t < m_torrents.size(); ++t) {
            lt::add_torrent_params params;
            lt::error_code ec;
            params.ti = std::make_shared<lt::torrent_info>(
                m_torrents[t].torrentFile.data(),
                static_cast<int>(m_torrents[t].torrentFile.size()), ec);
            params.save_path = m_savePaths[t];
            params.flags |= lt::torrent_flags::seed_mode;
            params.flags &= ~lt::torrent_flags::auto_managed;
            params.flags &= ~lt::torrent_flags::paused;
            params.trackers = {m_tracker.announceUrl()};
            handles.back().push_back(seeder->add_torrent(std::move(params), ec));
            if (ec) return fail("a seeder refuses a torrent: " + ec.message());
        }
        m_seeders.push_back(std::move(seeder));
    }
    // Until the nodes have been told of every torrent, announces are asked for again: a seeder's
    // first one may go out before its DHT knows any node.
    std::set<std::string> announced;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto nextAnnounce = std::chrono::steady_clock::now();
    while (announced.size() < m_torrents.size()) {
        if (std::chrono::steady_clock::now() > deadline)
            return fail("the seeders' torrents were not announced on the DHT within 20 s");
        if (std::chrono::steady_clock::now() >= nextAnnounce) {
            for (const auto& seederHandles : handles)
                for (const lt::torrent_handle& handle : seederHandles) handle.force_dht_announce();
            nextAnnounce = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        }
        for (const auto& node : m_nodes) {
            std::vector<lt::alert*> alerts;
            node->pop_alerts(&alerts);
            for (lt::alert* alert : alerts)
                if (const auto* announce = lt::alert_cast<lt::dht_announce_alert>(alert))
                    announced.insert(HexOf(announce->info_hash));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void TorrentSwarm::stop() {
    EndSessions(m_seeders, m_nodes, m_folder);
    m_tracker.stop();
}

std::string TorrentSwarm::bootstrap() const {
    std::string out;
    for (const int port : m_nodePorts)
        out += (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(port);
    return out;
}

std::string TorrentSwarm::seederEndpoint(int seeder) const {
    return "127.0.0.1:" + std::to_string(m_seederPorts.at(static_cast<std::size_t>(seeder)));
}

std::string TorrentSwarm::magnet(int torrent, bool withTracker, bool withPeers) const {
    const SwarmTorrent& t = m_torrents.at(static_cast<std::size_t>(torrent));
    std::string link = "magnet:?xt=urn:btih:" + t.infoHash + "&dn=" + UrlEscape(t.name);
    if (withTracker) link += "&tr=" + UrlEscape(m_tracker.announceUrl());
    if (withPeers)
        for (std::size_t i = 0; i < m_seederPorts.size(); ++i)
            link += "&x.pe=" + seederEndpoint(static_cast<int>(i));
    return link;
}

}  // namespace devnet
