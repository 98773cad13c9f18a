/*
 * Fetches a .torrent file over HTTP, parses it into a libtorrent torrent_info, and writes info
 * hashes as hex. FetchTorrentFile uses one timeout for every phase and bounds the body size. Its
 * callback turns the result into a TorrentFileFetch: a 200 body goes through ReadTorrentFile, and
 * any other answer becomes an error text with the timed-out flag copied.
 */
#include "engine/bittorrent/TorrentFileFetch.h"

#include <QByteArray>
#include <libtorrent/torrent_info.hpp>

#include "engine/bittorrent/TorrentMetadata.h"
#include "engine/net/HttpFetcher.h"

namespace {

template <typename Hash>
QString HexOf(const Hash& hash) {
    // toHex gives two lower-case digits per byte: 40 for a SHA-1 hash, 64 for a SHA-256 one.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(hash.data()), static_cast<qsizetype>(hash.size()))
            .toHex());
}

TorrentFileFetch ReadTorrentFile(const QByteArray& body) {
    TorrentFileFetch fetch;
    // The check uses >=, so a body of exactly the bound is refused too; libtorrent's own buffer
    // limit is set to the same bound.
    if (body.size() >= torrent_bounds::kMaxTorrentFileBytes) {
        fetch.error = QStringLiteral("the .torrent file is larger than %1 bytes")
                          .arg(torrent_bounds::kMaxTorrentFileBytes);
        return fetch;
    }
    lt::load_torrent_limits limits;
    limits.max_buffer_size = torrent_bounds::kMaxTorrentFileBytes;
    try {
        // A parse failure leaves info null and error set; a successful parse leaves error empty.
        fetch.info = std::make_shared<lt::torrent_info>(
            lt::span<const char>(body.constData(), body.size()), limits, lt::from_span);
    } catch (const lt::system_error& error) {
        fetch.error = QStringLiteral("the address serves no .torrent file (%1)")
                          .arg(QString::fromStdString(error.code().message()));
    }
    return fetch;
}

}  // namespace

int FetchTorrentFile(HttpFetcher& http, const QString& url, int timeoutMs, const QString& caFile,
                     std::function<void(const TorrentFileFetch&)> done) {
    HttpSettings settings;
    settings.connectTimeoutMs = settings.stallTimeoutMs = settings.totalTimeoutMs = timeoutMs;
    settings.maxBodyBytes = torrent_bounds::kMaxTorrentFileBytes;
    settings.caFile = caFile;
    HttpExchange exchange;
    exchange.url = url;
    exchange.rawBody = true;
    return http.send(exchange, settings, [done = std::move(done)](const FetchResult& result) {
        // For example, a 404 gives "cannot fetch the .torrent file (HTTP 404)"; status 0 without a
        // timeout uses the fetcher's own error text.
        if (result.status == 200) return done(ReadTorrentFile(result.raw));
        TorrentFileFetch failed;
        failed.timedOut = result.timedOut;
        failed.error = QStringLiteral("cannot fetch the .torrent file (%1)")
                           .arg(result.timedOut     ? QStringLiteral("no answer in time")
                                : result.status > 0 ? QStringLiteral("HTTP %1").arg(result.status)
                                                    : result.error);
        done(failed);
    });
}

QString InfoHashHex(const lt::sha1_hash& hash) {
    return HexOf(hash);
}

QString InfoHashHex(const lt::sha256_hash& hash) {
    return HexOf(hash);
}
