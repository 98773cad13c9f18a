/*
 * Serves a simulated Torznab indexer over HTTP. The constructor registers the API path and a /dl/
 * route on the host's server. answer() copies the mode and delay under m_mutex, then fails in the
 * chosen way, or checks the key and hands t=caps to capsXml and the search functions to searchXml.
 * The setters change that shared state under the same mutex while server threads answer. searchXml
 * copies the pool under the lock: the items from setItems, or else a pool poolFor draws from the
 * keyword and salt, with the featured items put in front. It builds the RSS outside the lock, and
 * each search answer stamps m_lastAnswer atomically.
 */
#include "TorznabIndexer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "MarkupEscape.h"
#include "Random.h"

namespace devnet {

namespace {

// Percent-encodes every byte except ASCII letters, digits and - . _ ~, one byte at a time, so a
// UTF-8 title turns into a run of %XX escapes: a space becomes %20 and 中 becomes three escapes.
std::string UrlEscape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes of 0x80 and up non-negative, both for std::isalnum
    // and for the nibble shifts below.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, then the low one: '/' (0x2F) gives hex[2] and hex[15],
            // that is %2F.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Each pattern is formatted with the keyword and then the item's index plus one, so %02d gives 01
// for the first item. Patterns with only %s leave the number unused. Entries line up by index with
// kCategories: 0 Movies 2000, 1 and 2 TV 5000, 3 Audio 3000, 4 Books 7000.
const char* const kPatterns[] = {
    "%s.2026.1080p.BluRay.x264-DEVNET", "[中字] %s 第%02d集 1080p", "%s S01E%02d 720p WEB-DL",
    "%s (2026) 原声大碟 FLAC",          "%s 电子书合集 EPUB",
};
const int kCategories[] = {2000, 5000, 5000, 3000, 7000};

// Only the value is markup-escaped, so name must be text that needs no escaping, as the literals
// passed by searchXml are.
void Attr(std::string& xml, const char* name, const std::string& value) {
    xml += "      <torznab:attr name=\"";
    xml += name;
    xml += "\" value=\"" + MarkupEscape(value) + "\" />\n";
}

}  // namespace

// Both handlers run on the server's threads, so answer() may touch the settings only under
// m_mutex, and m_lastAnswer only through its atomic.
TorznabIndexer::TorznabIndexer(std::string key) : m_key(std::move(key)) {
    m_server.Get(kPath, [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    });
    // Any path under /dl/ gets the same tiny bencoded dictionary whose announce is an empty
    // string, so every download link in a feed resolves to a .torrent body.
    m_server.Get(R"(/dl/(.*))", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("d8:announce0:e", "application/x-bittorrent");
    });
}

// Each setter takes the mutex, so a request already being answered sees either the old value or
// the new one.
void TorznabIndexer::setMode(TorznabMode mode) {
    std::lock_guard lock(m_mutex);
    m_mode = mode;
}

void TorznabIndexer::setDelayMs(int delayMs) {
    std::lock_guard lock(m_mutex);
    m_delayMs = delayMs;
}

void TorznabIndexer::setTotalItems(int items) {
    std::lock_guard lock(m_mutex);
    m_totalItems = items;
}

void TorznabIndexer::setPoolSalt(int salt) {
    std::lock_guard lock(m_mutex);
    m_salt = salt;
}

// Once this is set, every search uses this list in place of poolFor, whatever q says.
void TorznabIndexer::setItems(std::vector<TorznabItem> items) {
    std::lock_guard lock(m_mutex);
    m_items = std::move(items);
}

void TorznabIndexer::setFeatured(std::vector<TorznabItem> items) {
    std::lock_guard lock(m_mutex);
    m_featured = std::move(items);
}

// The salt is multiplied by 1000003 before being added to the keyword's hash, so indexers with
// different salts start from different bases for the same keyword. Item i is drawn from Mix(base +
// i) and does not depend on count, so a larger pool only adds items at the end.
std::vector<TorznabItem> TorznabIndexer::poolFor(const std::string& keyword, int configured,
                                                 int salt) {
    const std::uint64_t base = HashText(keyword) + static_cast<std::uint64_t>(salt) * 1000003u;
    // With configured at 0 and Mix(base) % 130 equal to 57, the pool has 177 items. Any result
    // lies between 120 and 249.
    const int count = configured > 0 ? configured : 120 + static_cast<int>(Mix(base) % 130);
    std::vector<TorznabItem> items;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seed = Mix(base + static_cast<std::uint64_t>(i));
        const int kind = static_cast<int>(seed % 5);
        char title[512];
        // A keyword too long for the 512-byte buffer is cut off by snprintf rather than
        // overflowing it.
        std::snprintf(title, sizeof title, kPatterns[kind], keyword.c_str(), i + 1);
        char hash[41];
        // 16 + 16 + 8 lower-case hex digits make the 40 of a v1 hash, which fills hash[41]
        // together with its terminator.
        std::snprintf(hash, sizeof hash, "%016llx%016llx%08x",
                      static_cast<unsigned long long>(seed),
                      static_cast<unsigned long long>(Mix(seed)),
                      static_cast<unsigned>(Mix(seed + 1) & 0xFFFFFFFFu));
        TorznabItem item;
        item.title = title;
        // Sizes run from 1,000,000 to 8,000,999,999 bytes. Seeders run from 0 to 2999, and peers
        // add 0 to 499 on top, so peers is never below seeders.
        item.size = 1000000 + (seed >> 8) % 8000000000ull;
        item.seeders = static_cast<int>((seed >> 16) % 3000);
        item.peers = item.seeders + static_cast<int>((seed >> 32) % 500);
        item.infoHash = hash;
        // With i counting from 0, the items at i = 6, 13, 20 and so on are the ones without a
        // magnet.
        item.magnet = i % 7 != 6;  // a private tracker's item: only its .torrent link
        item.category = kCategories[kind];
        items.push_back(std::move(item));
    }
    return items;
}

// The limits of 100 match the clamp in searchXml. The parent ids match kCategories, and the
// subcats 2040 and 5040 are reached through the parent matching in searchXml.
std::string TorznabIndexer::capsXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<caps>\n"
           "  <server title=\"Quimb devnet indexer\" />\n"
           "  <limits default=\"100\" max=\"100\" />\n"
           "  <searching>\n"
           "    <search available=\"yes\" supportedParams=\"q\" />\n"
           "    <tv-search available=\"yes\" supportedParams=\"q,season,ep\" />\n"
           "    <movie-search available=\"yes\" supportedParams=\"q\" />\n"
           "  </searching>\n"
           "  <categories>\n"
           "    <category id=\"2000\" name=\"Movies\">\n"
           "      <subcat id=\"2040\" name=\"Movies/HD\" />\n"
           "    </category>\n"
           "    <category id=\"3000\" name=\"Audio\" />\n"
           "    <category id=\"5000\" name=\"TV\">\n"
           "      <subcat id=\"5040\" name=\"TV/HD\" />\n"
           "    </category>\n"
           "    <category id=\"7000\" name=\"Books\" />\n"
           "  </categories>\n"
           "</caps>\n";
}

// Only q, cat, offset and limit are read, so season and ep make no difference. The pool is copied
// under the lock, and the XML is built after the lock is released.
std::string TorznabIndexer::searchXml(const httplib::Request& request) const {
    const std::string keyword = request.get_param_value("q");
    std::vector<TorznabItem> pool;
    {
        std::lock_guard lock(m_mutex);
        pool = m_items ? *m_items : poolFor(keyword, m_totalItems, m_salt);
        // Featured items come before the generated ones, so the first page shows them first, and
        // they count in total.
        pool.insert(pool.begin(), m_featured.begin(), m_featured.end());
    }
    // cat: a comma-separated list; an item matches its category or the category's parent.
    if (request.has_param("cat") && !request.get_param_value("cat").empty()) {
        std::vector<int> cats;
        const std::string list = request.get_param_value("cat");
        // The loop runs while at is at most the size, so a trailing comma still yields a last,
        // empty field, which atoi reads as 0. std::min turns npos into the string's end. For
        // "2000,5040", at goes 0, 5, then 10, and the loop stops.
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            cats.push_back(std::atoi(list.substr(at, comma - at).c_str()));
            at = comma + 1;
        }
        std::erase_if(pool, [&cats](const TorznabItem& item) {
            return std::none_of(cats.begin(), cats.end(), [&item](int cat) {
                // An item matches its exact category or its thousand-level parent. Item 5040
                // matches cat=5000 because 5040 / 1000 * 1000 is 5000, but item 5000 does not
                // match cat=5040. Generated items are all whole thousands, so a subcategory filter
                // removes every one of them.
                return item.category == cat || item.category / 1000 * 1000 == cat;
            });
        });
    }
    // A missing offset parses as 0, and a negative one is raised to 0. An offset past total gives
    // no items, but the response still reports that offset and the total.
    const long offset = std::max(0L, std::atol(request.get_param_value("offset").c_str()));
    long limit =
        request.has_param("limit") ? std::atol(request.get_param_value("limit").c_str()) : 100;
    // A missing limit means 100, zero or below becomes 1, and anything above 100 becomes 100.
    limit = std::clamp(limit, 1L, 100L);
    const long total = static_cast<long>(pool.size());
    const std::string origin = this->origin();
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\" "
        "xmlns:newznab=\"http://www.newznab.com/DTD/2010/feeds/attributes/\">\n"
        "  <channel>\n"
        "    <atom:link href=\"" +
        origin + kPath +
        "\" rel=\"self\" type=\"application/rss+xml\" />\n"
        "    <title>AggregateSearch</title>\n"
        "    <description>This feed includes all configured trackers</description>\n"
        "    <link>" +
        origin +
        "/</link>\n"
        "    <language>en-US</language>\n"
        "    <category>search</category>\n"
        "    <newznab:response offset=\"" +
        std::to_string(offset) + "\" total=\"" + std::to_string(total) + "\" />\n";
    // With total 177, offset 150 and limit 100, the loop emits items 150 to 176.
    for (long i = offset; i < std::min(total, offset + limit); ++i) {
        const TorznabItem& item = pool[static_cast<std::size_t>(i)];
        // The link carries the key in jackett_apikey, with the hash and title URL-escaped. It is
        // markup-escaped again below so that each & is valid in XML.
        const std::string download = origin + "/dl/devnet/?jackett_apikey=" + m_key +
                                     "&path=" + UrlEscape(item.infoHash) +
                                     "&file=" + UrlEscape(item.title);
        const std::string size = std::to_string(item.size);
        xml += "    <item>\n      <title>" + MarkupEscape(item.title) + "</title>\n      <guid>" +
               MarkupEscape(origin + "/details/" + item.infoHash) +
               "</guid>\n      <jackettindexer id=\"devnet\">devnet</jackettindexer>\n"
               "      <type>public</type>\n"
               "      <pubDate>Sat, 12 Dec 2026 10:00:00 +0000</pubDate>\n"
               "      <size>" +
               size + "</size>\n      <grabs>" + std::to_string(item.seeders / 3) +
               "</grabs>\n      <description />\n      <link>" + MarkupEscape(download) +
               "</link>\n      <category>" + std::to_string(item.category) +
               "</category>\n      <enclosure url=\"" + MarkupEscape(download) + "\" length=\"" +
               size + "\" type=\"application/x-bittorrent\" />\n";
        Attr(xml, "category", std::to_string(item.category));
        Attr(xml, "size", size);
        Attr(xml, "seeders", std::to_string(item.seeders));
        Attr(xml, "peers", std::to_string(item.peers));
        Attr(xml, "infohash", item.infoHash);
        if (item.magnet && !item.magnetUrl.empty())
            Attr(xml, "magneturl", item.magnetUrl);
        else if (item.magnet)
            Attr(xml, "magneturl",
                 "magnet:?xt=urn:btih:" + item.infoHash + "&dn=" + UrlEscape(item.title) +
                     "&tr=udp%3A%2F%2F127.0.0.1%3A6969%2Fannounce");
        Attr(xml, "downloadvolumefactor", "0");
        Attr(xml, "uploadvolumefactor", "1");
        xml += "    </item>\n";
    }
    xml += "  </channel>\n</rss>\n";
    return xml;
}

// Mode and delay are copied and the lock is released before any sleeping, so a slow or hanging
// answer blocks neither the setters nor other requests.
void TorznabIndexer::answer(const httplib::Request& request, httplib::Response& response) {
    TorznabMode mode;
    int delayMs;
    {
        std::lock_guard lock(m_mutex);
        mode = m_mode;
        delayMs = m_delayMs;
    }
    if (mode == TorznabMode::Hang) {
        // Holds the connection without a byte until the host stops (ten minutes at most).
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        // Polling running() every 20 ms lets a stopping host end the wait within about 20 ms. 504
        // is set only after the wait.
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        response.status = 504;
        return;
    }
    // The delay comes before the TooMany, NotXml and key checks, so error answers are delayed too.
    // Only Hang skips it.
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const char* xmlType = "application/rss+xml; charset=utf-8";
    if (mode == TorznabMode::TooMany) {
        response.status = 429;
        response.set_header("Retry-After", "30");
        response.set_content("Too Many Requests", "text/plain");
        return;
    }
    if (mode == TorznabMode::NotXml) {
        response.set_content(
            "<!DOCTYPE html>\n<html><body><h1>Jackett</h1><p>Loading…<br></body></html>\n",
            "text/html; charset=utf-8");
        return;
    }
    // The key is checked for every function, caps included. The error body goes out with the
    // default status of 200, as the WrongKey comment describes.
    if (mode == TorznabMode::WrongKey || request.get_param_value("apikey") != m_key) {
        response.set_content(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<error code=\"100\" description=\"Invalid API Key\" />\n",
            xmlType);
        return;
    }
    const std::string t = request.get_param_value("t");
    if (t == "caps") {
        response.set_content(capsXml(), "application/xml; charset=utf-8");
    } else if (t == "search" || t == "tvsearch" || t == "movie" || t == "music" || t == "book") {
        response.set_content(searchXml(request), xmlType);
        // Only search answers stamp this time, as steady_clock ticks. It is stored once the body
        // is set, before the server sends it, so lastAnswerSent gives the moment the answer was
        // handed over.
        m_lastAnswer = std::chrono::steady_clock::now().time_since_epoch().count();
    } else {
        // Any other t, a missing one included, gets error 202.
        response.set_content(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<error code=\"202\" description=\"No such function\" />\n",
            xmlType);
    }
}

}  // namespace devnet
