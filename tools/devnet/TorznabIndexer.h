#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HttpHost.h"

namespace devnet {

// How the indexer answers: as a working one, or failing one way.
enum class TorznabMode {
    Normal,
    WrongKey,  // every request: <error code="100"/> with HTTP 200, as Jackett answers a bad key
    TooMany,   // HTTP 429 with Retry-After: 30
    NotXml,    // HTTP 200 with an HTML page
    Hang,      // accepts the request and sends nothing until the client goes or it stops
};

// One item of the pool, in the fields a Torznab answer gives.
struct TorznabItem {
    std::string title;
    std::uint64_t size = 0;
    int seeders = 0;
    int peers = 0;
    std::string infoHash;  // 40 hex digits
    bool magnet = true;    // a magneturl attribute; without one only the .torrent link
    int category = 2000;
    std::string magnetUrl;  // the magneturl given as it is; empty: one made from the hash
};

// A Torznab indexer aggregator in the shape Jackett writes, at Jackett's path
// /api/v2.0/indexers/all/results/torznab/api: t=caps, and t=search with q, cat, limit (at most
// 100, the default) and offset over a pool of items (generated from the keyword unless set),
// RSS 2.0 with torznab:attr size, seeders, peers, infohash, magneturl and category, download
// links that carry the key as Jackett's do, and a newznab:response with offset and total.
// Asked with another key, it answers error 100.
class TorznabIndexer : public HttpHost {
public:
    static constexpr char kPath[] = "/api/v2.0/indexers/all/results/torznab/api";

    explicit TorznabIndexer(std::string key = "quimb-devnet-key");

    void setMode(TorznabMode mode);
    // Every answer waits this long first.
    void setDelayMs(int delayMs);
    // Items per keyword; 0: chosen from the keyword (120 to 249).
    void setTotalItems(int items);
    // Indexers with different salts draw different pools for the same keyword.
    void setPoolSalt(int salt);
    // A fixed pool for every keyword (the q parameter is then not used to filter).
    void setItems(std::vector<TorznabItem> items);
    // Items listed first for every keyword (a swarm's torrents).
    void setFeatured(std::vector<TorznabItem> items);

    const std::string& key() const { return m_key; }
    // When the last search answer was handed to the server to send (after its delay).
    std::chrono::steady_clock::time_point lastAnswerSent() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_lastAnswer.load()));
    }
    // The endpoint's address: http://127.0.0.1:PORT/api/v2.0/...
    std::string apiUrl() const { return origin() + kPath; }
    // "URL|KEY", the form QUIMB_TORZNAB lists.
    std::string endpointText() const { return apiUrl() + "|" + m_key; }

    static std::vector<TorznabItem> poolFor(const std::string& keyword, int configured,
                                            int salt = 0);
    static std::string capsXml();

private:
    void answer(const httplib::Request& request, httplib::Response& response);
    std::string searchXml(const httplib::Request& request) const;

    const std::string m_key;
    mutable std::mutex m_mutex;
    TorznabMode m_mode = TorznabMode::Normal;
    int m_delayMs = 0;
    int m_totalItems = 0;
    int m_salt = 0;
    std::optional<std::vector<TorznabItem>> m_items;
    std::vector<TorznabItem> m_featured;
    std::atomic<std::chrono::steady_clock::rep> m_lastAnswer{0};
};

}  // namespace devnet
