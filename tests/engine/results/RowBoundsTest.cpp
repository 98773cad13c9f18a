#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Ed2kAnswer.h"
#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/kad/KadRules.h"
#include "engine/magnet/MagnetPage.h"
#include "engine/results/SearchResult.h"
#include "engine/torznab/TorznabAnswer.h"

namespace {

const std::string kHash = "0123456789abcdef0123456789abcdef01234567";
const std::string kMagnet = "magnet:?xt=urn:btih:" + kHash;

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// One Torznab item with this title, link and size attribute (none when empty).
std::optional<SearchResult> TorznabRow(const std::string& name, const std::string& link,
                                       const std::string& size) {
    std::string item =
        "<item><title>" + XmlEscaped(name) + "</title><link>" + XmlEscaped(link) + "</link>";
    if (!size.empty()) item += "<torznab:attr name=\"size\" value=\"" + size + "\"/>";
    item += "</item>";
    const std::string feed =
        "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>" +
        item + "</channel></rss>";
    const TorznabAnswer answer = ReadTorznabAnswer(QByteArray::fromStdString(feed), 10);
    EXPECT_EQ(answer.items, 1);
    if (answer.rows.isEmpty()) return std::nullopt;
    return answer.rows.first();
}

// One hit of the magnet site's result page.
std::optional<SearchResult> MagnetRow(const std::string& name, const std::string& link) {
    const QString page = QStringLiteral("<a target=\"_blank\">") + QString::fromStdString(name) +
                         QStringLiteral(
                             "</a></span> 大小：<span class=\"x\">1.2 GB</span> <a "
                             "href=\"") +
                         QString::fromStdString(link) + QStringLiteral("\">磁力链接</a>");
    QList<SearchResult> hits;
    bool full = false;
    ScrapeMagnetPage(page, 0, hits, full);
    if (hits.isEmpty()) return std::nullopt;
    return hits.first();
}

// One record of an eD2k server's answer.
std::optional<SearchResult> Ed2kRow(const std::string& name, std::uint64_t size) {
    devnet::Ed2kHit hit;
    hit.hash.fill(0xAB);
    hit.name = name;
    hit.size = size;
    const std::vector<std::uint8_t> packet =
        devnet::SearchAnswerPacket({hit}, false, devnet::Ed2kDialect::OldStyle);
    QList<SearchResult> rows;
    ed2k::DecodeSearchAnswer(packet.data(), packet.size(), rows);
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

kad::Tag KadTag(std::uint8_t id, std::uint8_t type, std::uint64_t integer, std::string bytes = {}) {
    kad::Tag tag;
    tag.name = std::string(1, static_cast<char>(id));
    tag.type = type;
    tag.integer = integer;
    tag.bytes = std::move(bytes);
    return tag;
}

// One search answer entry of a Kad node.
std::optional<SearchResult> KadRow(const std::string& name, std::uint64_t size) {
    kad::SearchEntry entry;
    entry.hash = KadId::fromHex(u"ABABABABABABABABABABABABABABABAB");
    entry.tags = {KadTag(kad::kTagIdName, kad::kTagString, 0, name),
                  KadTag(kad::kTagIdSize, kad::kTagUint64, size)};
    return kad::RowOfEntry(entry, QStringLiteral("kad"));
}

std::string Repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

// A name far past the bound, from each engine: each cuts it to the same 499 bytes of UTF-8,
// without the piece of a character that did not fit (2 + 165 * 3 = 497 bytes).
TEST(RowBounds, EveryEngineCutsAnEndlessNameTheSameWay) {
    const std::string name = "ab" + Repeated("星", 8u << 20);
    const QString expected = QStringLiteral("ab") + QString(165, QChar(0x661F));
    const struct {
        const char* engine;
        std::function<std::optional<SearchResult>()> row;
    } cases[] = {
        {"torznab, 8 MiB title", [&] { return TorznabRow(name, kMagnet, "100"); }},
        {"magnet site, 8 MiB name", [&] { return MagnetRow(name, kMagnet); }},
        {"kad, 8 MiB name tag", [&] { return KadRow(name, 100); }},
        // A server's name tag holds at most 64 KiB.
        {"ed2k, 60 KiB name tag", [&] { return Ed2kRow(name.substr(0, 60002), 100); }},
    };
    for (const auto& c : cases) {
        const std::optional<SearchResult> row = c.row();
        ASSERT_TRUE(row) << c.engine;
        EXPECT_EQ(row->name, expected) << c.engine;
        EXPECT_LE(row->name.toUtf8().size(), row_bounds::kMaxNameBytes) << c.engine;
        EXPECT_LE(row->link.size(), row_bounds::kMaxLinkLength) << c.engine;
    }
    // A name within the bound stays whole, a character beyond U+FFFF included.
    const std::string fits = "x" + Repeated("😀", 496);
    EXPECT_EQ(TorznabRow(fits, kMagnet, "")->name, QString::fromStdString(fits));
    EXPECT_EQ(KadRow(fits + "😀", 1)->name, QString::fromStdString(fits));
}

// Links past the bound: a magnet link can do without its trackers, then without all but its
// hash; a cut link of any other kind opens nothing, so that row is left out.
TEST(RowBounds, ALinkPastTheBoundIsShortenedOrItsRowLeftOut) {
    const std::string trackers =
        Repeated("&tr=udp%3A%2F%2Ftracker.example%3A1337%2Fannounce", 9000);
    const std::string longName = Repeated("%E6%98%9F", 3000);
    const struct {
        const char* what;
        std::string link;
        std::optional<std::string> kept;
    } cases[] = {
        {"a magnet link with a few trackers", kMagnet + "&dn=a&tr=udp%3A%2F%2Ft%3A1",
         kMagnet + "&dn=a&tr=udp%3A%2F%2Ft%3A1"},
        {"a magnet link with thousands of trackers", kMagnet + "&dn=a%20b" + trackers,
         kMagnet + "&dn=a%20b"},
        {"a magnet link with an endless name", kMagnet + "&dn=" + longName + trackers, kMagnet},
        {"a magnet link that is all name", "magnet:?dn=" + longName, std::nullopt},
        {"an http link of 1 MiB", "http://h/" + Repeated("a", 1u << 20), std::nullopt},
        {"an http link at the bound",
         "http://h/" + std::string(static_cast<std::size_t>(row_bounds::kMaxLinkLength) - 9, 'a'),
         "http://h/" + std::string(static_cast<std::size_t>(row_bounds::kMaxLinkLength) - 9, 'a')},
    };
    for (const auto& c : cases) {
        const std::optional<SearchResult> torznab = TorznabRow("name", c.link, "");
        const std::optional<SearchResult> magnet = MagnetRow("name", c.link);
        ASSERT_EQ(torznab.has_value(), c.kept.has_value()) << c.what;
        if (c.kept) {
            EXPECT_EQ(torznab->link.toStdString(), *c.kept) << c.what;
        }
        // The magnet site's rows follow the same rule.
        if (!c.link.starts_with("magnet:")) continue;
        ASSERT_EQ(magnet.has_value(), c.kept.has_value()) << c.what;
        if (c.kept) {
            EXPECT_EQ(magnet->link.toStdString(), *c.kept) << c.what;
        }
    }
}

// Sizes a row knows are those qint64 and JSON carry: larger, negative or absurd ones are
// unknown, never a wrapped number.
TEST(RowBounds, SizesPastQint64AreUnknownInEveryEngine) {
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFFull;
    const struct {
        const char* size;
        std::optional<std::uint64_t> kept;
    } cases[] = {
        {"0", 0},
        {"9223372036854775807", kLargest},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"1000000000000000000000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TorznabRow("n", kMagnet, c.size)->size, c.kept) << "torznab " << c.size;
        bool fits = false;
        const std::uint64_t value = QByteArray(c.size).toULongLong(&fits);
        if (!fits) continue;
        EXPECT_EQ(KadRow("n", value)->size, c.kept) << "kad " << c.size;
        EXPECT_EQ(Ed2kRow("n", value)->size, c.kept) << "ed2k " << c.size;
    }
    // A site's size text past the bound is no size either.
    SearchResult row;
    row.siteSizeText = QStringLiteral("9000000000 GB");
    EXPECT_EQ(ResultBytes(row), std::nullopt);
    row.siteSizeText = QStringLiteral("8000000000 GB");
    EXPECT_EQ(ResultBytes(row), 8000000000ull << 30);
}

}  // namespace
