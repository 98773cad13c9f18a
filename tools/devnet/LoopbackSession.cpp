/*
 * Builds libtorrent settings for sessions that form a DHT among themselves on 127.0.0.1. It also
 * provides helpers to wait for a session's port, print an info hash and shut sessions down.
 * EndSessions aborts every session before destroying any of them, so the shutdowns overlap, and
 * then removes the shared folder.
 */
#include "LoopbackSession.h"

#include <chrono>
#include <filesystem>
#include <libtorrent/session.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <thread>

namespace devnet {

lt::settings_pack LoopbackSessionPack(const std::string& bootstrap,
                                      lt::alert_category_t alertMask) {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, true);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, bootstrap);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::dht_restrict_routing_ips, false);
    pack.set_bool(lt::settings_pack::dht_restrict_search_ips, false);
    pack.set_bool(lt::settings_pack::dht_ignore_dark_internet, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // Every node is one address: the per-address limits would block the whole network.
    pack.set_int(lt::settings_pack::dht_block_ratelimit, 100000);
    pack.set_int(lt::settings_pack::dht_block_timeout, 1);
    pack.set_int(lt::settings_pack::dht_upload_rate_limit, 1 << 20);
    // The announce interval is in seconds, so announces repeat often enough for short runs.
    pack.set_int(lt::settings_pack::dht_announce_interval, 5);
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(alertMask)));
    return pack;
}

int ListenPortOf(lt::session& session) {
    // Waits at most about 5 seconds (1000 tries, 5 ms apart) and returns 0 if the session never
    // listens.
    for (int i = 0; i < 1000; ++i) {
        if (const int port = session.listen_port(); port != 0) return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

std::string HexOf(const lt::sha1_hash& hash) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Gives two lowercase hex digits per byte, high nibble first.
    for (const char c : hash) {
        out += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

void EndSessions(std::vector<std::unique_ptr<lt::session>>& first,
                 std::vector<std::unique_ptr<lt::session>>& second, std::string& folder) {
    std::vector<lt::session_proxy> proxies;
    for (auto& session : first) proxies.push_back(session->abort());
    for (auto& session : second) proxies.push_back(session->abort());
    first.clear();
    second.clear();
    // Destroying a session_proxy blocks until its session has finished shutting down. Because
    // every abort was started above, the sessions shut down together.
    proxies.clear();
    if (!folder.empty()) {
        std::error_code ec;
        // Uses the error_code overload, so a folder that cannot be removed is left without
        // throwing. Clearing the path makes a second call skip removal.
        std::filesystem::remove_all(folder, ec);
        folder.clear();
    }
}

}  // namespace devnet
