#include <gtest/gtest.h>

#include <random>

#include "engine/results/ResultStore.h"

namespace {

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

// Inserts at random places agree with a plain list, across chunk splits.
TEST(ResultStoreTest, AgreesWithAPlainListForInsertsAnywhere) {
    ResultStore store;
    QStringList plain;
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        const int size = static_cast<int>(plain.size());
        // Mostly in range, sometimes past the end or negative (both append).
        int index = std::uniform_int_distribution<int>(-2, size + 2)(random);
        const int count = std::uniform_int_distribution<int>(1, 3)(random);
        QList<SearchResult> rows;
        for (int k = 0; k < count; ++k)
            rows.append(Ed2kRow("x", QStringLiteral("link%1-%2").arg(i).arg(k).toUtf8()));
        const int at = store.insert(index, rows);
        if (index < 0 || index > size) index = size;
        ASSERT_EQ(at, index);
        for (int k = 0; k < count; ++k) plain.insert(index + k, rows[k].link);
    }
    ASSERT_EQ(store.size(), plain.size());
    EXPECT_EQ(Links(store.results()), plain);
    for (int r = 0; r < store.size(); r += 97) EXPECT_EQ(store.at(r)->link, plain[r]);
    EXPECT_TRUE(store.containsLink(plain[123]));
    EXPECT_FALSE(store.containsLink(QStringLiteral("link-none")));
    EXPECT_EQ(store.at(-1), nullptr);
    EXPECT_EQ(store.at(store.size()), nullptr);
    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_FALSE(store.containsLink(plain[123]));
}

TEST(ResultStoreTest, NewRowsSkipDuplicatesAndRowsWithAnEmptyColumn) {
    ResultStore store;
    store.insert(0, {Ed2kRow("old", "L1")});
    const QList<SearchResult> fresh = store.newRows(
        {Ed2kRow("a", "L2"), Ed2kRow("dup of a row in the list", "L1"), Ed2kRow("b", "L3"),
         Ed2kRow("dup within the answer", "L2"), Ed2kRow("", "L4"),
         Ed2kRow("no sources", "L5", std::nullopt), Ed2kRow("c", "L6")});
    EXPECT_EQ(Links(fresh), (QStringList{"L2", "L3", "L6"}));
    store.insert(5, fresh);  // past the end: appended
    EXPECT_EQ(Links(store.results()), (QStringList{"L1", "L2", "L3", "L6"}));
    // A row skipped for an empty column does not block its link later.
    EXPECT_EQ(store.newRows({Ed2kRow("d", "L4")}).size(), 1);
}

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
