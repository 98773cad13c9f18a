#pragma once

#include <QString>
#include <functional>
#include <libtorrent/fwd.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <memory>

class HttpFetcher;

// What fetching a .torrent file gave: the torrent, or why there is none.
struct TorrentFileFetch {
    std::shared_ptr<lt::torrent_info> info;
    QString error;
    bool timedOut = false;
};

// Fetches the .torrent file at url with http (on the network thread), bounded by timeoutMs and
// torrent_bounds::kMaxTorrentFileBytes, and reads it; done gets what came of it. Returns the
// transfer's id, for HttpFetcher::cancel.
int FetchTorrentFile(HttpFetcher& http, const QString& url, int timeoutMs, const QString& caFile,
                     std::function<void(const TorrentFileFetch&)> done);

// An info hash as lower-case hex digits.
QString InfoHashHex(const lt::sha1_hash& hash);
QString InfoHashHex(const lt::sha256_hash& hash);
