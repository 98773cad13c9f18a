#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/ed2k/Ed2kPackets.h"
#include "engine/ed2k/HexText.h"

namespace {

std::vector<std::uint8_t> Hex(const char* text) {
    std::vector<std::uint8_t> out((std::strlen(text) + 1) / 2);
    HexTextToBytes(text, std::strlen(text), out.data());
    return out;
}

TEST(HexTextToBytes, ReadsPairsOfDigitsOfEitherCase) {
    EXPECT_EQ(Hex("744A"), (std::vector<std::uint8_t>{0x74, 0x4A}));
    EXPECT_EQ(Hex("030100113c000000"),
              (std::vector<std::uint8_t>{0x03, 0x01, 0x00, 0x11, 0x3C, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Hex("ABC"), (std::vector<std::uint8_t>{0xAB, 0xC0}));   // odd count: low half 0
    EXPECT_EQ(Hex("G1zZ"), (std::vector<std::uint8_t>{0x01, 0x00}));  // non-digits count as 0
}

TEST(LoginPacket, IsTheSixtyEightBytesOfTheTable) {
    const auto& packet = ed2k::LoginPacket();
    const std::vector<std::uint8_t> expected =
        Hex("E33F00000001"
            "A1F27D40E98C6B52D3047FE81A9C26D0"  // user hash: 31 digits, the last byte's low half 0
            "00000000744A04000000"
            "020100010600"
            "5175696D626F"  // user name "Quimbo", no terminator
            "030100113C000000"
            "0301002019030000"
            "030100FB80C80000");
    ASSERT_EQ(expected.size(), 68u);
    EXPECT_EQ(std::vector<std::uint8_t>(packet.begin(), packet.end()), expected);
    EXPECT_EQ(packet[44], 0x03);
}

TEST(SearchRequestPacket, CarriesTheUtf8KeywordWithItsLength) {
    EXPECT_EQ(ed2k::SearchRequestPacket(QStringLiteral("abc")), Hex("E3070000001601030061626"
                                                                    "3"));
    const auto chinese = ed2k::SearchRequestPacket(QStringLiteral("中文"));
    ASSERT_EQ(chinese.size(), 15u);
    EXPECT_EQ(chinese[1], 10);  // n + 4 with n = 6
    EXPECT_EQ(chinese[7], 6);

    // Over 199 bytes: cut at the last whole character that fits (66 x 3 bytes = 198).
    const auto cut = ed2k::SearchRequestPacket(QString(100, QChar(0x4E2D)));
    EXPECT_EQ(cut[7], 198);
    EXPECT_EQ(cut.size(), 9u + 198u);
    EXPECT_EQ(ed2k::SearchRequestPacket(QString(250, u'a'))[7], 199);
}

// The reader's framing, fed in pieces: whole frames, frames split across reads, a frame over
// the limit cut and the rest of the stream dropped, bytes that are no frame taken whole.
TEST(PacketReader, TakesFramesWhateverPiecesTheyArriveIn) {
    using Packets = std::vector<std::vector<std::uint8_t>>;
    const struct {
        const char* name;
        std::vector<const char*> pieces;
        std::size_t maxSize;
        Packets expected;
        Packets expectedAtEnd;  // what the end of the stream still gives
    } cases[] = {
        {"two frames in one read",
         {"E30100000038E30100000040"},
         100,
         {Hex("E30100000038"), Hex("E30100000040")},
         {}},
        {"a frame split in three", {"E302", "000000", "4001"}, 100, {Hex("E3020000004001")}, {}},
        {"a frame over the limit, what is pending dropped",
         {"E3100000003301020304", "E30100000040"},
         8,
         {Hex("E310000000330102"), Hex("E30100000040")},
         {}},
        {"no protocol byte", {"4745540A"}, 100, {Hex("4745540A")}, {}},
        {"a started frame at the end", {"E31000000033AABB"}, 100, {}, {Hex("E31000000033AABB")}},
        {"a header alone at the end", {"E3100000"}, 100, {}, {}},
    };
    for (const auto& c : cases) {
        ed2k::PacketReader reader;
        std::span<const std::uint8_t> packet;
        Packets taken;
        for (const char* piece : c.pieces) {
            const std::vector<std::uint8_t> bytes = Hex(piece);
            reader.append(bytes.data(), bytes.size());
            while (reader.next(c.maxSize, false, packet))
                taken.emplace_back(packet.begin(), packet.end());
        }
        EXPECT_EQ(taken, c.expected) << c.name;
        Packets atEnd;
        while (reader.next(c.maxSize, true, packet))
            atEnd.emplace_back(packet.begin(), packet.end());
        EXPECT_EQ(atEnd, c.expectedAtEnd) << c.name;
    }
}

// A flood of the smallest frames is taken apart in one pass: every frame, in order.
TEST(PacketReader, AFloodOfTinyFramesIsTakenWhole) {
    std::vector<std::uint8_t> flood;
    constexpr int kFrames = 200000;
    for (int i = 0; i < kFrames; ++i) {
        const std::uint8_t frame[] = {0xE3, 1, 0, 0, 0, static_cast<std::uint8_t>(i)};
        flood.insert(flood.end(), frame, frame + 6);
    }
    ed2k::PacketReader reader;
    std::span<const std::uint8_t> packet;
    int taken = 0;
    bool inOrder = true;
    for (std::size_t at = 0; at < flood.size(); at += 65536) {
        reader.append(flood.data() + at, std::min<std::size_t>(65536, flood.size() - at));
        while (reader.next(1 << 20, false, packet)) {
            inOrder =
                inOrder && packet.size() == 6 && packet[5] == static_cast<std::uint8_t>(taken);
            ++taken;
        }
    }
    EXPECT_EQ(taken, kFrames);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

}  // namespace
