/*
 * Tests how ed2k::SearchExpression::parse reads a typed search text into a prefix tree of operator
 * nodes and word terms, with fault() naming why a server could not read it. They also test how
 * ed2k::SearchRequestFor frames that tree, with any SearchConstraints anded after it, as an E3
 * request with opcode 16. Expected bytes are assembled from Hex, W (one word term), Cat
 * (concatenation), the AND/OR/NOT nodes and Request (the frame). Texts without operators must give
 * the same bytes as SearchRequestPacket. The file also covers ConstraintsTree, FileTypeName,
 * ParseSize and ParseFileType.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "engine/ed2k/Ed2kPackets.h"
#include "engine/ed2k/SearchExpression.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const char* hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    return Bytes(bytes.begin(), bytes.end());
}

// 01, the 16-bit length, the UTF-8 bytes.
Bytes W(const QString& word) {
    // The prepends run in reverse, so the result is 01, the low length byte, the high byte, then
    // the text. For "a" that is 01 01 00 61, matching the hand-written "01010061".
    QByteArray bytes = word.toUtf8();
    const auto n = static_cast<std::uint16_t>(bytes.size());
    bytes.prepend(static_cast<char>(n >> 8)).prepend(static_cast<char>(n & 0xFF)).prepend('\x01');
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// An operator node is 00 followed by 00 for AND, 01 for OR or 02 for NOT; its two operands follow
// it in prefix order.
const Bytes AND = Hex("0000");
const Bytes OR = Hex("0001");
const Bytes NOT = Hex("0002");

// The request frame around a tree: E3, the length of opcode and tree, 16.
Bytes Request(const Bytes& tree) {
    // The length covers the opcode byte plus the tree and is written little-endian in four bytes.
    const auto n = static_cast<std::uint32_t>(tree.size() + 1);
    Bytes out{0xE3,
              static_cast<std::uint8_t>(n),
              static_cast<std::uint8_t>(n >> 8),
              static_cast<std::uint8_t>(n >> 16),
              static_cast<std::uint8_t>(n >> 24),
              0x16};
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
}

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// In e30a000000, the 10 is 1 opcode + 1 tag byte + 2 length bytes + 6 bytes of "ubuntu".
TEST(SearchExpressionTest, PlainKeywordsGoExactlyAsBefore) {
    // The request of a plain keyword, written out once by hand.
    EXPECT_EQ(ed2k::SearchRequestFor(S("ubuntu"), {}), Hex("e30a000000160106007562756e7475"));
    // Texts with no operator and no phrase: the keyword as typed, parentheses and all.
    const char* const texts[] = {
        "ubuntu iso", "星际 穿越", "Ubuntu-22.04 (AMD64), iso!", "or and not", "\"\" a", "a  b ",
        "Not Or And", "(a) b",
    };
    // Operator words in lower or mixed case, parentheses without an operator, and an empty quote
    // pair with one word all leave the text plain.
    for (const char* text : texts) {
        const auto expression = ed2k::SearchExpression::parse(S(text));
        EXPECT_TRUE(expression.isPlain()) << text;
        EXPECT_EQ(expression.fault(), QString()) << text;
        EXPECT_EQ(ed2k::SearchRequestFor(S(text), {}), ed2k::SearchRequestPacket(S(text))) << text;
    }
    EXPECT_EQ(ed2k::SearchRequestFor(S("Ubuntu-22.04 (AMD64), iso!"), {}),
              Hex("e31e00000016011a005562756e74752d32322e30342028414d443634292c2069736f21"));
    // Past 199 bytes the keyword is cut as it always was; its words are one term however many.
    const QString words = QStringLiteral("word ").repeated(300);
    // 300 repetitions are 1500 bytes with no operator, so there is no fault. The request is the 6
    // frame bytes plus 01 and the 2-byte length (9), plus the keyword cut to 199 bytes.
    EXPECT_EQ(ed2k::SearchExpression::parse(words).fault(), QString());
    EXPECT_EQ(ed2k::SearchRequestFor(words, {}).size(), 9u + 199u);
}

// Texts a server cannot read are refused with what is wrong; each still reads without a
// crash (as characters of words) should a caller send it all the same.
TEST(SearchExpressionTest, TextsServersCannotReadNameTheirFault) {
    // manyTerms joins 150 words with OR and must be refused, while hundred joins 100 and passes.
    // deep nests 33 levels and must be refused, while deepEnough nests 32 and passes.
    QString manyTerms = QStringLiteral("w0");
    for (int i = 1; i < 150; ++i) manyTerms += QStringLiteral(" OR w%1").arg(i);
    QString hundred = QStringLiteral("w0");
    for (int i = 1; i < 100; ++i) hundred += QStringLiteral(" OR w%1").arg(i);
    const QString deep =
        QString(33, QLatin1Char('(')) + QStringLiteral("a OR b") + QString(33, QLatin1Char(')'));
    const QString deepEnough =
        QString(32, QLatin1Char('(')) + QStringLiteral("a OR b") + QString(32, QLatin1Char(')'));
    // An empty fault means the text is accepted. An empty group between terms, as in "a OR () b",
    // is dropped without a fault.
    const struct {
        QString text;
        const char* fault;
    } cases[] = {
        {S("ubuntu NOT"), "NOT without a term after it"},
        {S("NOT iso"), "NOT without a term before it"},
        {S("ubuntu AND"), "AND without a term after it"},
        {S("OR"), "OR without a term on either side"},
        {S("a OR OR b"), "OR without a term after it"},
        {S("a AND NOT b"), "AND without a term after it"},
        {S("(OR) a"), "OR without a term on either side"},
        {S("a OR ()"), "OR without a term after it"},
        {S("\"ubuntu"), "an odd quote: a \" without its closing quote"},
        {S("\"a\" \"b"), "an odd quote: a \" without its closing quote"},
        {S("(a OR b"), "a ( without its )"},
        {S("a b)"), "a ) without its ("},
        {S(") a OR b ("), "a ) without its ("},
        {deep, "parentheses nested more than 32 deep"},
        {manyTerms, "150 terms: servers take at most 100"},
        {S("()"), "no word to search for"},
        {S("\"\""), "no word to search for"},
        {S("\"  \" (())"), "no word to search for"},
        {hundred, ""},
        {deepEnough, ""},
        {S("a OR () b"), ""},
        {S("\"ubuntu\" NOT beta"), ""},
    };
    for (const auto& c : cases) {
        const auto expression = ed2k::SearchExpression::parse(c.text);
        EXPECT_EQ(expression.fault().toStdString(), c.fault) << c.text.toStdString();
        // Even a refused text still yields a request that starts with E3.
        EXPECT_EQ(ed2k::SearchRequestFor(c.text, {})[0], 0xE3) << c.text.toStdString();
    }
    // Thirty-two levels of parentheses leave no node of their own; only the OR node and its two
    // words remain.
    EXPECT_EQ(ed2k::SearchExpression::parse(deepEnough).tree(), Cat({OR, W("a"), W("b")}));
}

TEST(SearchExpressionTest, ExpressionsBecomePrefixTrees) {
    struct Case {
        const char* text;
        Bytes tree;
    };
    // OR binds loosest and NOT tightest, so "a OR b AND c" becomes OR a (AND b c). A group next to
    // a word is anded with it. In the fault cases an operator out of place, or a stray bracket or
    // quote, becomes part of the neighbouring word, joined with a single space.
    const Case cases[] = {
        {"a OR b", Hex("0001"
                       "01010061"
                       "01010062")},
        {"a AND b", Cat({AND, W("a"), W("b")})},
        {"ubuntu NOT beta", Cat({NOT, W("ubuntu"), W("beta")})},
        // Words side by side make one term.
        {"ubuntu iso OR debian", Cat({OR, W("ubuntu iso"), W("debian")})},
        {"星际 OR 穿越", Cat({OR, W(S("星际")), W(S("穿越"))})},
        // OR binds loosest, NOT tightest.
        {"a OR b AND c", Cat({OR, W("a"), AND, W("b"), W("c")})},
        {"a OR b NOT c", Cat({OR, W("a"), NOT, W("b"), W("c")})},
        {"(a OR b) NOT c", Cat({NOT, OR, W("a"), W("b"), W("c")})},
        {"a (b OR c)", Cat({AND, W("a"), OR, W("b"), W("c")})},
        {"(a OR (b NOT c)) d", Cat({AND, OR, W("a"), NOT, W("b"), W("c"), W("d")})},
        // A phrase is one term without its quotes (real Kad nodes match no quoted term); a
        // word beside it is another.
        {"\"star wars\" 1977", Cat({AND, W("star wars"), W("1977")})},
        {"\"星际 穿越\" OR interstellar", Cat({OR, W(S("星际 穿越")), W("interstellar")})},
        // Faults (refused before sending) still read: operators not between operands, odd
        // quotes, stray and empty groups.
        {"a AND NOT b", Cat({NOT, W("a AND"), W("b")})},
        {"a OR OR b", Cat({OR, W("a OR"), W("b")})},
        {"(a OR b", Cat({OR, W("( a"), W("b")})},
        {"a OR b) \"c", Cat({OR, W("a"), W("b ) \"c")})},
        {"a OR () b", Cat({OR, W("a"), W("b")})},
        {"\"\" a OR b", Cat({OR, W("a"), W("b")})},
    };
    for (const Case& c : cases) {
        const auto expression = ed2k::SearchExpression::parse(S(c.text));
        // Every text here has an operator or a phrase, so none is plain.
        EXPECT_FALSE(expression.isPlain()) << c.text;
        EXPECT_EQ(expression.tree(), c.tree) << c.text;
        EXPECT_EQ(ed2k::SearchRequestFor(S(c.text), {}), Request(c.tree)) << c.text;
    }
}

TEST(SearchExpressionTest, ConstraintsAreAndedAfterTheWords) {
    SearchConstraints video;
    video.fileType = FileType::Video;
    SearchConstraints atLeast700M;
    atLeast700M.minSize = 700ull << 20;
    SearchConstraints atMost4G;
    atMost4G.maxSize = 4ull << 30;
    SearchConstraints fiveSources;
    fiveSources.minSources = 5;
    SearchConstraints iso;
    iso.extension = QStringLiteral("iso");
    SearchConstraints all = video;
    all.minSize = atLeast700M.minSize;
    all.maxSize = atMost4G.maxSize;
    all.minSources = 5;
    all.extension = QStringLiteral("iso");

    // 02, the string, the tag as a 16-bit length and its id; 03 and a u32 (08 and a u64), the
    // comparison, the tag. At least n is more than n-1, at most n less than n+1.
    const Bytes type =
        Hex("02"
            "0500"
            "566964656f"
            "0100"
            "03");
    // 03 and the u32 ffffbf2b, little-endian 0x2BBFFFFF = 734003199, which is 700 MiB minus 1.
    // Comparison 01 means more than, so the node asks for at least 700 MiB; the tag is 02.
    const Bytes min =
        Hex("03"
            "ffffbf2b"
            "01"
            "0100"
            "02");
    // 4 GiB + 1 is 0x100000001 and does not fit 32 bits, so it goes as 08 with a u64. Comparison
    // 02 means less than, so the node asks for at most 4 GiB.
    const Bytes max =
        Hex("08"
            "0100000001000000"
            "02"
            "0100"
            "02");
    // 04000000 is 4, one less than the five sources asked for, with comparison 01 (more than) on
    // tag 15.
    const Bytes sources =
        Hex("03"
            "04000000"
            "01"
            "0100"
            "15");
    const Bytes ext =
        Hex("02"
            "0300"
            "69736f"
            "0100"
            "04");
    struct Case {
        const char* text;
        SearchConstraints constraints;
        Bytes tree;
    };
    // The words come first, then each constraint in the fixed order type, min, max, sources,
    // extension, in a right-nested chain of ANDs. With no words, the lone constraint is the whole
    // tree and no AND is added.
    const Case cases[] = {
        {"ubuntu", video, Cat({AND, W("ubuntu"), type})},
        {"ubuntu iso", atLeast700M, Cat({AND, W("ubuntu iso"), min})},
        {"ubuntu", atMost4G, Cat({AND, W("ubuntu"), max})},
        {"ubuntu", fiveSources, Cat({AND, W("ubuntu"), sources})},
        {"ubuntu", iso, Cat({AND, W("ubuntu"), ext})},
        {"星际", all, Cat({AND, W(S("星际")), AND, type, AND, min, AND, max, AND, sources, ext})},
        {"a OR b", iso, Cat({AND, OR, W("a"), W("b"), ext})},
        {"", video, type},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ed2k::SearchRequestFor(S(c.text), c.constraints), Request(c.tree)) << c.text;

    // Archives go as programs, as servers index them; a minimum of 0 says nothing.
    const std::pair<FileType, const char*> names[] = {
        {FileType::Video, "Video"},  {FileType::Audio, "Audio"}, {FileType::Image, "Image"},
        {FileType::Document, "Doc"}, {FileType::Program, "Pro"}, {FileType::Archive, "Pro"},
        {FileType::Any, ""}};
    // Archives map to the same name as programs, and Any maps to an empty name.
    for (const auto& [fileType, name] : names)
        EXPECT_EQ(ed2k::FileTypeName(fileType), QLatin1String(name));
    SearchConstraints zero;
    zero.minSize = 0;
    zero.minSources = 0;
    // A minimum of 0 adds no node, so a tree holding only zero minimums is empty.
    EXPECT_TRUE(ed2k::ConstraintsTree(zero).empty());
    SearchConstraints maxZero;
    maxZero.maxSize = 0;
    // A maximum of 0 becomes less than 1 and fits 32 bits, so it takes the 03 form.
    EXPECT_EQ(ed2k::ConstraintsTree(maxZero), Hex("03"
                                                  "01000000"
                                                  "02"
                                                  "0100"
                                                  "02"));
}

// The texts nest 5000 levels deep, chain 5000 NOTs, hold 10000 quotes, contain a NUL byte, or
// carry a 30000-character word. Each must still give at least the 6 frame bytes, starting with E3.
TEST(SearchExpressionTest, HostileTextsNeverCrash) {
    const QString deep = QString(5000, QLatin1Char('(')) + QStringLiteral("a OR b") +
                         QString(5000, QLatin1Char(')'));
    QString chain = QStringLiteral("a");
    for (int i = 0; i < 5000; ++i) chain += QStringLiteral(" NOT b");
    const QString nested =
        QString(120, QLatin1Char('(')) + QStringLiteral("a OR b") + QString(120, QLatin1Char(')'));
    const QString big = QStringLiteral("a") + QString(30000, QChar(0x661F));
    const QString texts[] = {deep,
                             chain,
                             nested,
                             QString(10000, QLatin1Char('"')),
                             QString::fromUtf8("a\0b OR c", 8),
                             big + QStringLiteral(" OR x")};
    for (const QString& text : texts) {
        const Bytes request = ed2k::SearchRequestFor(text, {});
        ASSERT_GE(request.size(), 6u);
        EXPECT_EQ(request[0], 0xE3);
    }
    // 120 levels of parentheses, well past the 32 a server takes, still parse down to the single
    // OR node.
    EXPECT_EQ(ed2k::SearchExpression::parse(nested).tree(), Cat({OR, W("a"), W("b")}));
    // The NUL inside "a\0b" comes out as a space between the two letters of one term.
    EXPECT_EQ(ed2k::SearchExpression::parse(QString::fromUtf8("a\0b OR c", 8)).tree(),
              Cat({OR, W("a b"), W("c")}));
    // A word past 65,535 bytes is cut at a whole character.
    const auto huge = ed2k::SearchExpression::parse(big + QStringLiteral(" OR x"));
    ASSERT_GT(huge.tree().size(), 5u);
    // Bytes 3 and 4 hold the first term's little-endian length. U+661F is 3 UTF-8 bytes, so 21844
    // of them plus "a" make 65533 bytes; one more character would pass 65535.
    EXPECT_EQ(huge.tree()[3] | (huge.tree()[4] << 8), 1 + 21844 * 3);
}

TEST(SearchConstraintsTest, SizesAndTypesAsPeopleWriteThem) {
    // Units are binary and ignore case; an optional B, MiB or space may follow. A fraction needs a
    // unit, so "1.5G" is 3 << 29 but "1.5" is refused. 16777216T is 2^64 and overflows, as does
    // 18446744073709551616.
    const std::pair<const char*, std::optional<quint64>> sizes[] = {
        {"0", 0},
        {"123456", 123456},
        {"700M", 700ull << 20},
        {"700mb", 700ull << 20},
        {"700 MiB", 700ull << 20},
        {"4G", 4ull << 30},
        {"1.5G", 3ull << 29},
        {"2k", 2048},
        {"1T", 1ull << 40},
        {"100B", 100},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"16777216T", std::nullopt},
        {"1.5", std::nullopt},
        {"-1", std::nullopt},
        {"M", std::nullopt},
        {"4X", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, bytes] : sizes) EXPECT_EQ(ParseSize(S(text)), bytes) << text;
    // Both the Chinese names and the English ones are accepted, the English in any case; "doc" is
    // accepted for Document, and "movie" is refused.
    const std::pair<const char*, std::optional<FileType>> types[] = {
        {"视频", FileType::Video},
        {"Video", FileType::Video},
        {"音频", FileType::Audio},
        {"图片", FileType::Image},
        {"文档", FileType::Document},
        {"doc", FileType::Document},
        {"程序", FileType::Program},
        {"压缩包", FileType::Archive},
        {"ARCHIVE", FileType::Archive},
        {"movie", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, type] : types) EXPECT_EQ(ParseFileType(S(text)), type) << text;
}

}  // namespace
