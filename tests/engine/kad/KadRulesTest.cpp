/*
 * Checks the rules that turn a query into a Kad keyword lookup, repair double-encoded names,
 * filter contacts by address and turn search entries into result rows. Each test feeds kad's free
 * functions a table of inputs and compares the output with the expected words, target IDs, trees,
 * strings or rows. The expected trees are built from the same ed2k helpers the lookup uses.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "engine/ed2k/SearchExpression.h"
#include "engine/kad/KadRules.h"

namespace {

TEST(KadKeywordTest, WordsSplitLowerCasedAndPicked) {
    struct Case {
        QString query;
        QStringList words;
        QString target;
    };
    // Words are lower-cased by Unicode rules, split at punctuation, kept once, and kept only at
    // three UTF-8 bytes or more, so one Chinese character stays but ab does not. The target is the
    // longest word in bytes: σοφια is 10 bytes against 6 for ärger, though both have five letters.
    const Case cases[] = {
        {QStringLiteral("Ubuntu"), {QStringLiteral("ubuntu")}, QStringLiteral("ubuntu")},
        // Mixed case, punctuation, a short word left out; the longest word is the target.
        {QStringLiteral("Ubuntu-22.04 (AMD64), iso!"),
         {QStringLiteral("ubuntu"), QStringLiteral("amd64"), QStringLiteral("iso")},
         QStringLiteral("ubuntu")},
        {QStringLiteral("a an THE"), {QStringLiteral("the")}, QStringLiteral("the")},
        {QStringLiteral("ab c"), {}, QString()},
        // Chinese: one character is three UTF-8 bytes, a word of its own between marks.
        {QStringLiteral("星际穿越 1080P"),
         {QStringLiteral("星际穿越"), QStringLiteral("1080p")},
         QStringLiteral("星际穿越")},
        {QStringLiteral("星，际《穿越》"),
         {QStringLiteral("星"), QStringLiteral("际"), QStringLiteral("穿越")},
         QStringLiteral("穿越")},
        // Unicode case rules, not the locale's: Ä, Σ, and a repeated word once.
        {QStringLiteral("ÄRGER ärger ΣΟΦΙΑ"),
         {QStringLiteral("ärger"), QStringLiteral("σοφια")},
         QStringLiteral("σοφια")},
        // Equal lengths: the first.
        {QStringLiteral("abcd efgh"),
         {QStringLiteral("abcd"), QStringLiteral("efgh")},
         QStringLiteral("abcd")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kad::KeywordWords(c.query), c.words) << c.query.toStdString();
        const kad::KeywordLookup lookup = kad::MakeKeywordLookup(c.query);
        EXPECT_EQ(lookup.word, c.target) << c.query.toStdString();
        // With no word long enough there is no target and nothing more to compare.
        if (c.target.isEmpty()) continue;
        EXPECT_EQ(lookup.target, KadId::ofKeyword(c.target));
        // The tree is the AND of every word but the target, which is removed from the list once.
        QStringList others = c.words;
        others.removeOne(c.target);
        EXPECT_EQ(lookup.others, others);
        EXPECT_EQ(lookup.tree, ed2k::AndOfWords(others));
    }
    // One word: no tree at all.
    EXPECT_TRUE(kad::MakeKeywordLookup(QStringLiteral("ubuntu")).tree.empty());
}

TEST(KadKeywordTest, ExpressionsAndConstraintsTravelAsTheTree) {
    SearchConstraints video;
    video.fileType = FileType::Video;
    const std::vector<std::uint8_t> type = ed2k::ConstraintsTree(video);
    // 00 00 is the AND node that joins two subtrees.
    const std::vector<std::uint8_t> andOp{0x00, 0x00};
    auto cat = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // A plain keyword keeps its longest word as the target; the constraints join the rest.
    kad::KeywordLookup lookup = kad::MakeKeywordLookup(QStringLiteral("iso ubuntu"), video);
    EXPECT_EQ(lookup.word, QStringLiteral("ubuntu"));
    // With constraints, the tree becomes AND of the remaining words and the constraint tree; with
    // a single word, the constraint tree stands alone.
    EXPECT_EQ(lookup.tree, cat({andOp, ed2k::AndOfWords({QStringLiteral("iso")}), type}));
    lookup = kad::MakeKeywordLookup(QStringLiteral("ubuntu"), video);
    EXPECT_EQ(lookup.tree, type);
    // An expression: its first word is the target, the whole of it the tree.
    const QString query = QStringLiteral("Iso OR \"Ubuntu Desktop\" NOT beta");
    lookup = kad::MakeKeywordLookup(query, video);
    EXPECT_EQ(lookup.word, QStringLiteral("iso"));
    EXPECT_EQ(lookup.target, KadId::ofKeyword(QStringLiteral("iso")));
    // The expression is parsed whole and ANDed with the constraints; the target only chooses where
    // the lookup is sent.
    EXPECT_EQ(lookup.tree, cat({andOp, ed2k::SearchExpression::parse(query).tree(), type}));
    // Never a word the expression leaves out, even when it is the first long one.
    lookup = kad::MakeKeywordLookup(QStringLiteral("xy NOT ubuntu OR debian"));
    EXPECT_EQ(lookup.word, QStringLiteral("debian"));
    EXPECT_TRUE(kad::MakeKeywordLookup(QStringLiteral("xy NOT ubuntu")).word.isEmpty());
    // Nothing but short words: no target, whatever the operators.
    EXPECT_TRUE(kad::MakeKeywordLookup(QStringLiteral("a OR b")).word.isEmpty());
}

TEST(KadNameTest, DoubleEncodedNamesAreRepaired) {
    const QString chinese = QStringLiteral("星际穿越.mkv");
    // Encoding to UTF-8 and reading those bytes as Latin-1 gives the doubled form. The repair
    // undoes it when the Latin-1 bytes are valid UTF-8.
    const QString doubled = QString::fromLatin1(chinese.toUtf8());
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {doubled, chinese},
        {chinese, chinese},  // beyond Latin-1: as it is
        {QStringLiteral("plain.avi"), QStringLiteral("plain.avi")},
        // Latin-1 text that is no UTF-8 once re-encoded stays.
        {QStringLiteral("Ärger über Öl.mp3"), QStringLiteral("Ärger über Öl.mp3")},
        {QString::fromLatin1(QStringLiteral("Ärger").toUtf8()), QStringLiteral("Ärger")},
    };
    // The Latin-1 bytes of Ärger über Öl are not valid UTF-8, so that name is returned as it is,
    // while the doubled Ärger is repaired.
    for (const Case& c : cases) EXPECT_EQ(kad::RepairDoubleEncoding(c.in), c.out);
}

TEST(KadContactFilterTest, LocalAddressesOnlyWhenBootstrapHasThem) {
    // Both ports take the same value. The internet filter refuses a port of 0 and a version of 1.
    auto contact = [](std::uint32_t ip, std::uint16_t port = 4672, std::uint8_t version = 8) {
        return kad::Contact{KadId(), ip, port, port, version};
    };
    const std::uint32_t kPublic = 0x0B000001u;    // 11.0.0.1
    const std::uint32_t kLoopback = 0x7F000102u;  // 127.0.1.2
    const std::uint32_t kPrivate = 0xC0A80105u;   // 192.168.1.5
    const std::uint32_t kShared = 0x64400001u;    // 100.64.0.1
    const std::uint32_t kMulticast = 0xE0000001u;

    const kad::ContactFilter internet({contact(kPublic)});
    EXPECT_TRUE(internet.accepts(contact(kPublic)));
    for (const std::uint32_t ip : {kLoopback, kPrivate, kShared, kMulticast, 0x0A000001u,
                                   0xAC100001u, 0xA9FE0001u, 0u, 0xFFFFFFFFu})
        EXPECT_FALSE(internet.accepts(contact(ip))) << std::hex << ip;
    EXPECT_FALSE(internet.accepts(contact(kPublic, 0)));
    EXPECT_FALSE(internet.accepts(contact(kPublic, 4672, 1)));

    // A loopback bootstrap contact opens loopback and public addresses but not private ones; a
    // private one opens private addresses but not loopback.
    const kad::ContactFilter test({contact(0x7F000001u)});
    EXPECT_TRUE(test.accepts(contact(kLoopback)));
    EXPECT_TRUE(test.accepts(contact(kPublic)));
    EXPECT_FALSE(test.accepts(contact(kPrivate)));
    const kad::ContactFilter lan({contact(0x0A000001u)});
    EXPECT_TRUE(lan.accepts(contact(kPrivate)));
    EXPECT_FALSE(lan.accepts(contact(kLoopback)));
}

// A one-character name is the tag's numeric ID, so the ID is stored as that single byte.
kad::Tag Tag(std::uint8_t id, std::uint8_t type, std::uint64_t integer, std::string bytes = {}) {
    kad::Tag tag;
    tag.name = std::string(1, static_cast<char>(id));
    tag.type = type;
    tag.integer = integer;
    tag.bytes = std::move(bytes);
    return tag;
}

TEST(KadRowTest, RowsLookLikeServerRows) {
    kad::SearchEntry entry;
    entry.hash = KadId::fromHex(u"011B6F16AABBCCDD00112233445566FF");
    const QString name = QStringLiteral("星际 穿越.mkv");
    // The first name tag is doubly encoded on purpose and is the one used; the later second name
    // is ignored.
    entry.tags = {Tag(0x03, kad::kTagString, 0, "Video"),
                  Tag(kad::kTagIdName, kad::kTagString, 0,
                      QString::fromLatin1(name.toUtf8()).toUtf8().toStdString()),
                  Tag(kad::kTagIdSize, kad::kTagUint64, 5'000'000'000ull),
                  Tag(kad::kTagIdSources, kad::kTagUint16, 1234),
                  Tag(kad::kTagIdName, kad::kTagString, 0, "second name")};
    auto row = kad::RowOfEntry(entry, QStringLiteral("kad"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, name);
    EXPECT_EQ(row->size, 5'000'000'000ull);
    EXPECT_EQ(row->sources, 1234u);
    EXPECT_EQ(row->completeSources, 0u);
    EXPECT_EQ(row->engine, QStringLiteral("kad"));
    // The link carries the repaired name percent-encoded as UTF-8, the size in decimal and the
    // hash in upper-case hex, between bars.
    EXPECT_EQ(row->link, QStringLiteral("ed2k://|file|%E6%98%9F%E9%99%85%20%E7%A9%BF%E8%B6%8A.mkv|"
                                        "5000000000|011B6F16AABBCCDD00112233445566FF|/"));
    // Sources past 65,500: 0.
    entry.tags[3].integer = 65'501;
    // 65,501 is past the 65,500 cutoff, so the count is taken as no sources.
    EXPECT_EQ(kad::RowOfEntry(entry, QStringLiteral("kad"))->sources, 0u);
    // No size, or no name: no row.
    kad::SearchEntry nameless = entry;
    // Erasing index 1 and the last tag removes both name tags; in the other copy, index 2 is the
    // size tag.
    nameless.tags.erase(nameless.tags.begin() + 1);
    nameless.tags.pop_back();
    EXPECT_FALSE(kad::RowOfEntry(nameless, QStringLiteral("kad")));
    kad::SearchEntry sizeless = entry;
    sizeless.tags.erase(sizeless.tags.begin() + 2);
    EXPECT_FALSE(kad::RowOfEntry(sizeless, QStringLiteral("kad")));
}

}  // namespace
