#pragma once

#include <libtorrent/alert.hpp>
#include <libtorrent/fwd.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <memory>
#include <string>
#include <vector>

namespace devnet {

// A session's settings for a network on 127.0.0.1 whose nodes all share that address: the DHT's
// rules for the public internet lifted and its per-address limits raised. alertMask: what the
// session reports.
lt::settings_pack LoopbackSessionPack(const std::string& bootstrap, lt::alert_category_t alertMask);

// Port the session listens on, once it does (up to 5 s); 0 when it does not.
int ListenPortOf(lt::session& session);

// Ends the sessions of both lists side by side (each waits for its threads, so one at a time
// would add up their shutdowns), empties the lists, and removes folder when one is named.
void EndSessions(std::vector<std::unique_ptr<lt::session>>& first,
                 std::vector<std::unique_ptr<lt::session>>& second, std::string& folder);

// 40 lower-case hex digits.
std::string HexOf(const lt::sha1_hash& hash);

}  // namespace devnet
