/*
 * Tests for ed2k::DecodeSearchAnswer, which turns a server's search answer into four texts per
 * result (name, size text, sources, ed2k link) and returns the count the answer announces, or -1.
 * Expected answers are built from spaced hex: Bytes turns the hex into bytes, Plain wraps a
 * payload in an E3 frame with opcode 33 through devnet::Frame, and OneRecord builds an answer
 * holding a single record. The packed, old-style and non-BMP tests encode hits with
 * devnet::SearchAnswerPacket and compare the decoded texts with the hits. ByteSizeText is checked
 * against printf, and PercentEncodeUtf8 against QUrl's decoding.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Ed2kAnswer.h"
#include "engine/ed2k/HexText.h"
#include "engine/ed2k/SearchAnswerDecoder.h"

namespace {

using ed2k::DecodeSearchAnswer;

// Spaces are dropped so the hex can be grouped by field, then the digits are converted in one
// call.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    // The byte count rounds up, so an odd number of digits still has room: 3 digits give 2 bytes.
    std::vector<std::uint8_t> out((digits.size() + 1) / 2);
    HexTextToBytes(digits.data(), digits.size(), out.data());
    return out;
}

// A plain answer: E3, length, 33, then the payload given as hex (count and records).
std::vector<std::uint8_t> Plain(const std::string& payloadHex) {
    const std::vector<std::uint8_t> payload = Bytes(payloadHex);
    return devnet::Frame(0xE3, 0x33, payload);
}

const std::string kHash1 = "11111111111111111111111111111111";
const std::string kHash2 = "22222222222222222222222222222222";
const std::string kHead = "01020304 3612 ";  // client id, client port
// Name tag for "ab": 82 01, length 2, 61 62.
const std::string kNameAb = "8201 0200 6162 ";
const std::string kNameCd = "8201 0200 6364 ";

// value is what DecodeSearchAnswer returns; texts holds four entries per result, in the order
// name, size text, sources, link.
struct Decoded {
    int value;
    QStringList texts;
};

Decoded Decode(const std::vector<std::uint8_t>& answer) {
    Decoded d;
    d.value = DecodeSearchAnswer(answer.data(), answer.size(), d.texts);
    return d;
}

// Each record has a name, a 32-bit size tag 8302 and a one-byte sources tag 8915. Little-endian
// 00001000 is 0x00100000 = 1048576, shown as "1.00M"; 00002000 is 2097152, shown as "2.00M";
// sources 0C gives "12".
TEST(DecodeSearchAnswer, TwoRecordsWithEveryTagGiveTwoResults) {
    const Decoded d = Decode(Plain("02000000 " + kHash1 + kHead + "03000000 " + kNameAb +
                                   "8302 00001000 8915 07 " + kHash2 + kHead + "03000000 " +
                                   kNameCd + "8302 00002000 8915 0C"));
    EXPECT_EQ(d.value, 2);
    EXPECT_EQ(d.texts,
              (QStringList{"ab", "1.00M", "7",
                           "ed2k://|file|ab|1048576|" + QString::fromStdString(kHash1) + "|/", "cd",
                           "2.00M", "12",
                           "ed2k://|file|cd|2097152|" + QString::fromStdString(kHash2) + "|/"}));
}

// One record with the given tags (hex), in an answer announcing one result.
std::vector<std::uint8_t> OneRecord(const std::string& hash, const std::string& head, int tags,
                                    const std::string& tagsHex) {
    // The tag count is written as the low byte of a little-endian 32-bit count, so 3 becomes
    // "03000000 "; this only works for counts below 256.
    char count[16];
    std::snprintf(count, sizeof count, "%02X000000 ", tags);
    return Plain("01000000 " + hash + head + count + tagsHex);
}

QString Link(const char* name, const char* size, const std::string& hash) {
    return QStringLiteral("ed2k://|file|%1|%2|%3|/")
        .arg(QLatin1String(name), QLatin1String(size), QString::fromStdString(hash));
}

// Each encoding a real server uses for the fields of a result.
TEST(DecodeSearchAnswer, ReadsEveryEncodingOfTheFields) {
    // A hash that holds the bytes of a sources tag and of a name tag.
    const std::string kMarkerHash = "00891500820100000000000000000000";
    // Each row gives the tag count and tag hex, then the expected name, size text, sources text
    // and link size. For example, 00000027 is 0x27000000 = 654311424, which is "624.00M"; tag 3A
    // adds a high half, so 16 + 2^32 = 4294967312; FF is 255, which is 0.249K and prints as
    // "0.25K"; 3412 is 0x1234 = 4660, which is "4.55K"; 70110100 is 0x00011170 = 70000.
    const struct {
        const char* what;
        std::string hash;
        std::string head;
        int tags;
        std::string tagsHex;
        const char* name;
        const char* sizeText;
        const char* sources;
        const char* linkSize;
    } cases[] = {
        {"compact, LowID publisher on port 0", kHash1, "34120000 0000 ", 3,
         kNameAb + "8302 00001000 8915 07", "ab", "1.00M", "7", "1048576"},
        {"a size with a run of zero bytes", kHash1, kHead, 3, kNameAb + "8302 00000027 8915 01",
         "ab", "624.00M", "1", "654311424"},
        {"a 64-bit size", kHash1, kHead, 3, kNameAb + "8B02 0000004001000000 8915 01", "ab",
         "5.00G", "1", "5368709120"},
        {"a 32-bit size with its high half in tag 3A", kHash1, kHead, 4,
         kNameAb + "8302 10000000 893A 01 8915 01", "ab", "4.00G", "1", "4294967312"},
        {"the high half before the size", kHash1, kHead, 4,
         kNameAb + "893A 02 8302 00000000 8915 01", "ab", "8.00G", "1", "8589934592"},
        {"a one-byte size", kHash1, kHead, 3, kNameAb + "8902 FF 8915 01", "ab", "0.25K", "1",
         "255"},
        {"a two-byte size", kHash1, kHead, 3, kNameAb + "8802 3412 8915 01", "ab", "4.55K", "1",
         "4660"},
        {"16-bit sources", kHash1, kHead, 3, kNameAb + "8302 00001000 8815 2C01", "ab", "1.00M",
         "300", "1048576"},
        {"32-bit sources", kHash1, kHead, 3, kNameAb + "8302 00001000 8315 70110100", "ab", "1.00M",
         "70000", "1048576"},
        {"no sources tag", kHash1, kHead, 2, kNameAb + "8302 00001000", "ab", "1.00M", "0",
         "1048576"},
        {"a short string name", kHash1, kHead, 3, "9401 61626364 8302 00001000 8915 02", "abcd",
         "1.00M", "2", "1048576"},
        {"a string-named tag first", kHash1, kHead, 4,
         "03 0700 62697472617465 80000000 " + kNameAb + "8302 00001000 8915 03", "ab", "1.00M", "3",
         "1048576"},
        {"the first name counts", kHash1, kHead, 4, kNameAb + kNameCd + "8302 00001000 8915 03",
         "ab", "1.00M", "3", "1048576"},
        {"a hash holding tag bytes", kMarkerHash, kHead, 3, kNameAb + "8302 00001000 8915 04", "ab",
         "1.00M", "4", "1048576"},
        {"a name ends at its first zero byte", kHash1, kHead, 3,
         "8201 0400 61620063 8302 00001000 8915 01", "ab", "1.00M", "1", "1048576"},
        {"old-style tags", kHash1, kHead, 3,
         "02 0100 01 0200 6162  0B 0100 02 0000004001000000  03 0100 15 2C010000", "ab", "5.00G",
         "300", "5368709120"},
        {"old-style with a 32-bit size and other tags between", kHash1, kHead, 5,
         "02 0100 03 0500 566964656F  03 0100 02 00001000  04 0100 D3 0000803F  "
         "02 0100 01 0200 6162  03 0100 15 07000000",
         "ab", "1.00M", "7", "1048576"},
    };
    // In the marker-hash row the expected name is still "ab" and the sources still 4, so the 89 15
    // and 82 01 bytes inside the 16-byte hash must not be read as tags.
    for (const auto& c : cases) {
        const Decoded d = Decode(OneRecord(c.hash, c.head, c.tags, c.tagsHex));
        EXPECT_EQ(d.value, 1) << c.what;
        EXPECT_EQ(d.texts,
                  (QStringList{c.name, c.sizeText, c.sources, Link(c.name, c.linkSize, c.hash)}))
            << c.what;
    }
}

// Which records of an answer give results, and the value returned.
TEST(DecodeSearchAnswer, ReadsTheRecordsTheCountAndTheBytesHold) {
    // ab and cd are complete three-tag records. noName and noSize each carry two tags and lack one
    // field; unknownType has a tag of type 8C, with one byte after it.
    const std::string ab = kHash1 + kHead + "03000000 " + kNameAb + "8302 00001000 8915 07 ";
    const std::string cd = kHash2 + kHead + "03000000 " + kNameCd + "8302 00002000 8915 0C ";
    const std::string noName = kHash2 + kHead + "02000000 8302 00002000 8915 0C ";
    const std::string noSize = kHash2 + kHead + "02000000 " + kNameCd + "8915 0C ";
    const std::string unknownType = kHash2 + kHead + "03000000 " + kNameCd + "8C02 00 8915 0C ";
    // The value follows the announced count, not the number of results. A count of 5 over two
    // records returns 5; a count of 1 reads only the first record; FFFFFFFF, being 2^31 or more,
    // returns -1 with no results; "0100" is too short to hold a count and gives 0. Records without
    // a name or size give no texts but are still counted. An unknown tag type stops the decoding,
    // so the ab record after it is lost.
    const struct {
        const char* what;
        std::string payload;
        int value;
        QStringList names;
    } cases[] = {
        {"a trailing more-results byte", "02000000 " + ab + cd + "01", 2, {"ab", "cd"}},
        {"a count larger than the records", "05000000 " + ab + cd, 5, {"ab", "cd"}},
        {"a count smaller than the records", "01000000 " + ab + cd, 1, {"ab"}},
        {"a count of zero", "00000000 " + ab, 0, {}},
        {"a count of 2^31 or more", "FFFFFFFF " + ab + cd, -1, {}},
        {"a record without a name", "03000000 " + ab + noName + cd, 3, {"ab", "cd"}},
        {"a record without a size", "03000000 " + ab + noSize + cd, 3, {"ab", "cd"}},
        {"a record cut short", "02000000 " + ab + cd.substr(0, cd.size() - 10), 2, {"ab"}},
        {"a tag of unknown type ends the answer", "03000000 " + ab + unknownType + ab, 3, {"ab"}},
        {"a tag count past the bytes",
         "02000000 " + ab + kHash2 + kHead + "FFFFFFFF " + kNameCd,
         2,
         {"ab"}},
        {"no count at all", "0100", 0, {}},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(Plain(c.payload));
        EXPECT_EQ(d.value, c.value) << c.what;
        QStringList names;
        // Texts come in groups of four with the name first, so every fourth entry is a name.
        for (qsizetype i = 0; i < d.texts.size(); i += 4) names << d.texts[i];
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// The first record adds tag 8930 with the one-byte value 05 and so has four tags. The second
// record lacks that tag, so its complete count comes out as 0.
TEST(DecodeSearchAnswer, KeepsTheCompleteSourcesOfEachResult) {
    const std::vector<std::uint8_t> answer = Plain(
        "02000000 " + kHash1 + kHead + "04000000 " + kNameAb + "8302 00001000 8930 05 8915 07 " +
        kHash2 + kHead + "03000000 " + kNameCd + "8302 00002000 8915 0C");
    QStringList texts;
    std::vector<std::uint32_t> complete;
    // The fourth argument receives one complete count per result, in record order.
    EXPECT_EQ(DecodeSearchAnswer(answer.data(), answer.size(), texts, &complete), 2);
    EXPECT_EQ(complete, (std::vector<std::uint32_t>{5, 0}));
}

// What a real server lists, in both dialects and packed: every file exactly.
TEST(DecodeSearchAnswer, EveryDialectGivesEveryFileExactly) {
    // Sixty hits come from devnet::Ed2kHitsFor, and each must come back from every encoding.
    std::vector<devnet::Ed2kHit> hits = devnet::Ed2kHitsFor("星际", 7, 60, true);
    // The name is 600 'x' bytes plus a 3-byte character. The expected name is 499 'x', so the
    // decoder cuts at 499 bytes; the cut falls inside the run of x and drops the character.
    hits[3].name = std::string(600, 'x') + "中";  // over 499 bytes: cut
    const Decoded plain = Decode(devnet::SearchAnswerPacket(hits, false));
    const Decoded packed = Decode(devnet::SearchAnswerPacket(hits, true));
    const Decoded oldStyle =
        Decode(devnet::SearchAnswerPacket(hits, false, devnet::Ed2kDialect::OldStyle));
    EXPECT_EQ(plain.value, 60);
    EXPECT_EQ(packed.value, 60);
    EXPECT_EQ(oldStyle.value, 60);
    // The plain, packed and old-style encodings of the same hits must give identical texts, in the
    // same order.
    EXPECT_EQ(plain.texts, packed.texts);
    EXPECT_EQ(plain.texts, oldStyle.texts);
    // 60 results times 4 texts gives 240.
    ASSERT_EQ(plain.texts.size(), 240);
    for (int i = 0; i < 60; ++i) {
        const devnet::Ed2kHit& hit = hits[i];
        const std::string hash = devnet::HashHex(hit);
        const QString name = i == 3 ? QString(499, u'x') : QString::fromStdString(hit.name);
        EXPECT_EQ(plain.texts.mid(4 * i, 4),
                  (QStringList{name, ByteSizeText(hit.size), QString::number(hit.sources),
                               "ed2k://|file|" + ed2k::PercentEncodeUtf8(name) + "|" +
                                   QString::number(hit.size) + "|" + QString::fromStdString(hash) +
                                   "|/"}))
            << i;
    }
}

// Cutting a packed answer of 40 hits in half must still give some results, but fewer than all 40
// (160 texts). A D4 frame whose body is four 09 bytes gives 0 and no texts.
TEST(DecodeSearchAnswer, APackedAnswerThatInflatesInPartDecodesThatPart) {
    std::vector<std::uint8_t> packed =
        devnet::SearchAnswerPacket(devnet::Ed2kHitsFor("k", 1, 40), true);
    packed.resize(packed.size() / 2);
    const Decoded d = Decode(packed);
    EXPECT_GT(d.value, 0);
    EXPECT_GT(d.texts.size(), 4);
    EXPECT_LT(d.texts.size(), 160);

    const std::vector<std::uint8_t> junk = {0xD4, 1, 2, 3, 4, 0x33, 9, 9, 9, 9};
    const Decoded nothing = Decode(junk);
    EXPECT_EQ(nothing.value, 0);
    EXPECT_TRUE(nothing.texts.isEmpty());
}

// K is used below 1048576, M below 1073741824 and G from there up. 1048575 stays in K even though
// it rounds to "1024.00K", and 4294967295 rounds to "4.00G".
TEST(SizeText, ChoosesTheUnitByTheSize) {
    const struct {
        std::uint64_t size;
        const char* text;
    } cases[] = {{0, "0.00K"},           {1048575, "1024.00K"}, {1048576, "1.00M"},
                 {734003200, "700.00M"}, {1073741824, "1.00G"}, {4294967295u, "4.00G"},
                 {5368709120u, "5.00G"}};
    for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.size), c.text) << c.size;
}

// Unreserved marks, brackets, commas, & and # stay as they are, while space, | and % are escaped.
// Code points beyond U+FFFF become four UTF-8 bytes, and a lone surrogate becomes EF BF BD.
TEST(PercentEncodeUtf8, EscapesTheUtf8OfWholeCodePoints) {
    const struct {
        QString name;
        QString encoded;
    } cases[] = {
        {QStringLiteral("a b|c.avi"), "a%20b%7Cc.avi"},
        {QStringLiteral("-_.!~*'()[],&#"), "-_.!~*'()[],&#"},
        {QStringLiteral("中é%"), "%E4%B8%AD%C3%A9%25"},
        // Beyond U+FFFF: an emoji and a CJK Extension B character, each one code point.
        {QString::fromUcs4(U"\U0001F600"), "%F0%9F%98%80"},
        {QString::fromUcs4(U"x\U00020000.mkv"), "x%F0%A0%80%80.mkv"},
        {QString::fromUcs4(U"\U0010FFFF"), "%F4%8F%BF%BF"},
        // Half a pair alone is no character: the replacement character's bytes.
        {QString(QChar(0xD83D)) + u'a', "%EF%BF%BDa"},
        {QString(QChar(0xDE00)), "%EF%BF%BD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ed2k::PercentEncodeUtf8(c.name), c.encoded) << c.name.toStdString();
        // What a receiver decodes is the name itself, whole.
        if (!c.encoded.contains(u"%EF%BF%BD")) {
            EXPECT_EQ(QUrl::fromPercentEncoding(c.encoded.toLatin1()), c.name);
        }
    }
}

}  // namespace

namespace {

// The size text is printf's "%3.2f" with the unit; it must agree with printf on every value,
// halfway cases of the binary value included.
TEST(SizeText, AgreesWithPrintfEverywhere) {
    // The fixed seed makes every run test the same sizes. Shifting right by 0 to 63 bits spreads
    // the sizes over every magnitude, from full 64-bit values down to 0 and 1.
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> sizes = {
        0, 1, 5, 511, 512, 1023, 1024, 1048575, 1048576, 1073741823, 1073741824, 4294967295u};
    for (int i = 0; i < 200000; ++i) sizes.push_back(random() >> (random() % 64));
    for (const std::uint64_t size : sizes) {
        // The size is converted to double just as printf's argument is, so sizes above 2^53 round
        // the same way on both sides.
        const double value = static_cast<double>(size);
        char expected[64];
        if (size < 1048576u)
            std::snprintf(expected, sizeof expected, "%3.2fK", value / 1024.0);
        else if (size < 1073741824u)
            std::snprintf(expected, sizeof expected, "%3.2fM", value / 1048576.0);
        else
            std::snprintf(expected, sizeof expected, "%3.2fG", value / 1073741824.0);
        // ASSERT stops at the first mismatch, so a broken formatter does not print hundreds of
        // thousands of failures.
        ASSERT_EQ(ByteSizeText(size), QLatin1String(expected)) << size;
    }
}

}  // namespace

namespace {

// Names beyond U+FFFF arrive as 4-byte UTF-8 and leave as a link a receiver reads back whole.
TEST(DecodeSearchAnswer, NamesBeyondTheBasicPlaneKeepTheirCharacters) {
    const struct {
        std::string utf8;
        const char* encoded;
    } cases[] = {
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},                               // 😀
        {"\xF0\xA0\x80\x80\xE4\xB8\xAD.mkv", "%F0%A0%80%80%E4%B8%AD.mkv"},  // 𠀀中.mkv
    };
    for (const auto& c : cases) {
        devnet::Ed2kHit hit;
        // All hash bytes are 0xAB, the size is 1000 and the sources 3, so only the name varies
        // between cases.
        hit.hash.fill(0xAB);
        hit.name = c.utf8;
        hit.size = 1000;
        hit.sources = 3;
        QList<SearchResult> results;
        const std::vector<std::uint8_t> answer = devnet::SearchAnswerPacket({hit}, false);
        // This overload fills SearchResult values, and its name and link fields are checked
        // directly.
        ASSERT_EQ(DecodeSearchAnswer(answer.data(), answer.size(), results), 1);
        EXPECT_EQ(results[0].name, QString::fromStdString(c.utf8));
        EXPECT_EQ(results[0].link,
                  QStringLiteral("ed2k://|file|%1|1000|%2|/")
                      .arg(QLatin1String(c.encoded), QString::fromStdString(devnet::HashHex(hit))));
    }
}

}  // namespace
