/*
 * Writes a torrent's files from a byte pattern that can be recomputed, builds a v1 torrent over
 * them and seeds it from a private libtorrent session listening on 127.0.0.1. The constructor runs
 * every step in order (temporary folder, files, piece hashes, session, torrent, port) and stops at
 * the first failure, leaving only m_error set; a caller checks ok() before using magnet() or
 * infoHash(). Because byte() and bytes() are static and depend only on file index and offset, a
 * test can check any downloaded range without reading the seed's folder.
 */
#include "LoopbackSeed.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <thread>

namespace devnet {

namespace {

// Turns each hash byte into two lowercase digits, high nibble first, so 0xAB gives "ab" and a
// 20-byte SHA-1 gives 40 characters.
std::string Hex(const lt::sha1_hash& hash) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : hash) {
        hex += digits[(static_cast<unsigned char>(c) >> 4) & 0xf];
        hex += digits[static_cast<unsigned char>(c) & 0xf];
    }
    return hex;
}

}  // namespace

std::uint8_t LoopbackSeed::byte(std::size_t file, std::uint64_t offset) {
    // Differs from one offset to the next, and from one file to another.
    return static_cast<std::uint8_t>((offset * 31 + offset / 251 + file * 101) & 0xff);
}

std::string LoopbackSeed::bytes(std::size_t file, std::uint64_t begin, std::uint64_t end) {
    std::string bytes;
    bytes.reserve(end - begin);
    for (std::uint64_t i = begin; i < end; ++i) bytes += static_cast<char>(byte(file, i));
    return bytes;
}

LoopbackSeed::LoopbackSeed(std::string name, std::vector<File> files, int pieceSize,
                           int uploadBytesPerSecond)
    : m_name(std::move(name)) {
    // mkdtemp replaces the trailing XXXXXX in place. The destructor relies on this to tell a
    // folder that was made from the untouched template.
    m_folder = QDir::tempPath().toStdString() + "/quimb-seed-XXXXXX";
    if (::mkdtemp(m_folder.data()) == nullptr) {
        m_error = "cannot make a folder for the seed";
        return;
    }
    lt::file_storage storage;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = m_name + '/' + files[i].path;
        // section(u'/', 0, -2) drops the file name, so nested folders inside the torrent exist
        // before the file is opened.
        QDir().mkpath(QString::fromStdString(m_folder + '/' + path).section(u'/', 0, -2));
        std::ofstream out(m_folder + '/' + path, std::ios::binary);
        constexpr std::uint64_t kBlock = 1 << 20;
        // Generates and writes at most 1 MiB at a time, so memory stays bounded. A 2.5 MiB file
        // takes three writes.
        for (std::uint64_t at = 0; at < files[i].size; at += kBlock)
            out << bytes(i, at, std::min(at + kBlock, files[i].size));
        if (!out) {
            m_error = "cannot write " + path;
            return;
        }
        storage.add_file(path, static_cast<std::int64_t>(files[i].size));
    }
    lt::create_torrent torrent(storage, pieceSize, lt::create_torrent::v1_only);
    lt::error_code ec;
    // Reads the files just written back from m_folder. If they are incomplete, this is where it
    // fails.
    lt::set_piece_hashes(torrent, m_folder, ec);
    if (ec) {
        m_error = "cannot hash the files: " + ec.message();
        return;
    }
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    // The torrent is parsed back from its bencoded form to get the info hash and the torrent_info
    // the session seeds.
    auto info = std::make_shared<lt::torrent_info>(bytes, lt::from_span);
    m_infoHash = Hex(info->info_hashes().v1);

    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // TCP alone: uTP over loopback stalls on some kernels and sandboxes for seconds at a time,
    // which would measure the host rather than the peer that connects.
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_int(lt::settings_pack::upload_rate_limit, uploadBytesPerSecond);
    pack.set_int(lt::settings_pack::alert_mask, 0);
    m_session = std::make_unique<lt::session>(lt::session_params(pack));
    // Every address in the global class, whose limit holds: by default peers on loopback and
    // the LAN are in a class of their own without one.
    lt::ip_filter classes;
    // Puts every IPv4 address in the global peer class, so upload_rate_limit also applies to the
    // loopback peer.
    classes.add_rule(lt::make_address_v4("0.0.0.0"), lt::make_address_v4("255.255.255.255"),
                     1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id));
    m_session->set_peer_class_filter(classes);
    lt::add_torrent_params params;
    params.ti = info;
    params.save_path = m_folder;
    // seed_mode tells the session the files are complete, so it seeds without checking them first.
    params.flags = lt::torrent_flags::seed_mode;
    m_session->add_torrent(std::move(params), ec);
    if (ec) {
        m_error = "cannot seed: " + ec.message();
        return;
    }
    // The port is known once the session listens.
    for (int i = 0; i < 200 && m_port == 0; ++i) {
        m_port = m_session->listen_port();
        if (m_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_port == 0) m_error = "the seed does not listen";
}

LoopbackSeed::~LoopbackSeed() {
    // Ends the session before removing the folder, so no file in it is still being served.
    m_session.reset();
    if (!m_folder.empty() && m_folder.find("XXXXXX") == std::string::npos)
        QDir(QString::fromStdString(m_folder)).removeRecursively();
}

std::string LoopbackSeed::magnet() const {
    return "magnet:?xt=urn:btih:" + m_infoHash + "&dn=" + m_name +
           "&x.pe=127.0.0.1:" + std::to_string(m_port);
}

}  // namespace devnet
