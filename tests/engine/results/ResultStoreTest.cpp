/*
 * Checks ResultStore's row list and its two lookups, by link and by content key, through appends,
 * replaces and clear. It also checks the column-completeness rule and how size texts in binary
 * units become bytes and back.
 */
#include <gtest/gtest.h>

#include "engine/results/ResultStore.h"

namespace {

// Builds a row with a fixed size of 1 MiB and one source by default, so it has every column when
// name and link are non-empty.
SearchResult Ed2kRow(const char* name, const char* link, std::optional<std::uint32_t> sources = 1) {
    SearchResult row;
    row.name = QString::fromUtf8(name);
    row.size = 1048576;
    row.sources = sources;
    row.link = QString::fromUtf8(link);
    row.engine = QStringLiteral("ed2k");
    return row;
}

QStringList Links(const QList<SearchResult>& rows) {
    QStringList links;
    for (const SearchResult& row : rows) links << row.link;
    return links;
}

// The link index follows every append and replace: a link counts while any row holds it.
TEST(ResultStoreTest, TheIndexesFollowAppendsAndReplaces) {
    // Two rows share L2 and one row has an empty link. Only rows 0 and 2 get content keys.
    ResultStore store;
    store.append(Ed2kRow("a", "L1"), QStringLiteral("K1"));
    store.append(Ed2kRow("b", "L2"));
    store.append(Ed2kRow("c", "L2"), QStringLiteral("K3"));
    store.append(Ed2kRow("no link", ""));
    ASSERT_EQ(store.size(), 4);
    EXPECT_EQ(Links(store.results()), (QStringList{"L1", "L2", "L2", ""}));
    // After each step, the links in "in" must be found and those in "out" must not. An empty link
    // is never found, even while a row holds it. L2 disappears only once row 2, its last holder,
    // is replaced.
    const struct {
        int replaced;     // -1: none
        const char* now;  // its new link
        QStringList in;
        QStringList out;
    } steps[] = {
        {-1, "", {"L1", "L2"}, {"", "L3"}},
        {1, "L3", {"L1", "L2", "L3"}, {""}},  // another row still holds L2
        {2, "L3", {"L1", "L3"}, {"L2"}},
        {0, "", {"L3"}, {"L1", ""}},
        {3, "L1", {"L1", "L3"}, {"L2"}},
    };
    for (const auto& step : steps) {
        if (step.replaced >= 0) store.replace(step.replaced, Ed2kRow("x", step.now));
        for (const QString& link : step.in) EXPECT_TRUE(store.containsLink(link)) << step.replaced;
        for (const QString& link : step.out)
            EXPECT_FALSE(store.containsLink(link)) << step.replaced;
    }
    // The content keys stay with the rows they were given with; a replace keeps them.
    EXPECT_EQ(store.rowOfContent(QStringLiteral("K1")), 0);
    EXPECT_EQ(store.rowOfContent(QStringLiteral("K3")), 2);
    EXPECT_EQ(store.rowOfContent(QStringLiteral("K2")), -1);
    EXPECT_EQ(store.at(3)->link, "L1");
    // at gives nullptr for any index outside 0 to size() - 1.
    EXPECT_EQ(store.at(-1), nullptr);
    EXPECT_EQ(store.at(store.size()), nullptr);
    // clear empties both lookups as well as the rows.
    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_FALSE(store.containsLink(QStringLiteral("L3")));
    EXPECT_EQ(store.rowOfContent(QStringLiteral("K1")), -1);
}

// Each failing case lacks exactly one of name, link, sources or size.
TEST(ResultStoreTest, EveryColumnMeansNameSizeSourcesAndLink) {
    SearchResult noSize = Ed2kRow("a", "L");
    noSize.size.reset();
    const struct {
        SearchResult row;
        bool every;
    } cases[] = {
        {Ed2kRow("a", "L"), true}, {Ed2kRow("", "L"), false},
        {Ed2kRow("a", ""), false}, {Ed2kRow("a", "L", std::nullopt), false},
        {noSize, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultStore::hasEveryColumn(c.row), c.every) << c.row.name.toStdString();
}

// Units are powers of 1024, and the product is rounded to the nearest byte: 1.2 × 2^30 =
// 1288490188.8 gives 1288490189. A comma decimal, a bare unit, empty text or an unknown unit gives
// no size.
TEST(SearchResultTest, SizeTextsAreReadAsBinaryUnits) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"864.50 MB", 906493952},  {"1.2 GB", 1288490189},       {"700 KB", 716800},
        {"3.23G", 3468186092},     {"331.93 GB", 356407123640},  {"12 B", 12},
        {" 2 TB ", 2199023255552}, {"1,5 GB", std::nullopt},     {"GB", std::nullopt},
        {"", std::nullopt},        {"12 parsecs", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSizeText(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

// 3468186010 / 2^30 ≈ 3.2299, which shows as "3.23G". A row with only a site size text shows that
// text unchanged, takes its bytes from parsing it, and has no sources text.
TEST(SearchResultTest, DisplayTextsComeFromTheTypedValues) {
    SearchResult ed2k = Ed2kRow("a", "L", 300);
    ed2k.size = 3468186010;
    EXPECT_EQ(ResultSizeText(ed2k), "3.23G");
    EXPECT_EQ(ResultSourcesText(ed2k), "300");
    SearchResult magnet;
    magnet.siteSizeText = QStringLiteral("864.50 MB");
    EXPECT_EQ(ResultSizeText(magnet), "864.50 MB");
    EXPECT_EQ(ResultBytes(magnet), 906493952u);
    EXPECT_EQ(ResultBytes(ed2k), 3468186010u);
    EXPECT_EQ(ResultSourcesText(magnet), "");
}

}  // namespace
