/*
 * Checks the Kad wire formats byte for byte: KadId hashing and word order, datagram framing with
 * optional zlib packing, the request, contact, hello and search-result payloads, search-expression
 * trees, the nodes.dat reader and writer, and the tag reader in its eD2k and Kad forms. Most tests
 * write a payload, compare it with bytes built by hand from hex, then read it back. That holds the
 * writer and the reader to the same layout. The broken-input cases pin down what each reader gives
 * up on and what it still returns.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <QByteArray>
#include <cstring>
#include <vector>

#include "engine/ed2k/Ed2kTags.h"
#include "engine/ed2k/SearchExpression.h"
#include "engine/kad/KadId.h"
#include "engine/kad/KadPackets.h"
#include "engine/kad/NodesDat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a hex literal into the byte vector the kad functions take and return, so expected wire
// bytes can be written as hex.
Bytes fromHex(const char* hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    return Bytes(bytes.begin(), bytes.end());
}

// Joins the parts in order, so an expected datagram can be laid out as header, IDs and fields end
// to end.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// MD4("ubuntu") and its wire form: each 4-byte group reversed.
const char kUbuntuDigest[] = "a5d7852a264d406b2d682a4aa88fb6d1";
const char kUbuntuWire[] = "2a85d7a56b404d264a2a682dd1b68fa8";

// A keyword's target is the plain MD4 of its UTF-8, shown by toHex in digest order; even the empty
// string gets its digest.
TEST(KadIdTest, KeywordTargetIsTheMd4OfItsUtf8) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // RFC 1320's vectors, and the keyword of the wire-order vector.
    const Case cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
        {"ubuntu", kUbuntuDigest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KadId::ofKeyword(QString::fromLatin1(c.text)).toHex(), QLatin1String(c.digest))
            << c.text;
}

TEST(KadIdTest, WireOrderIsFourLittleEndianChunksMostSignificantFirst) {
    const KadId id = KadId::ofKeyword(QStringLiteral("ubuntu"));
    EXPECT_EQ(id.toHex(), QString::fromLatin1(kUbuntuDigest));
    std::uint8_t wire[16];
    // toWire stores each 32-bit chunk little-endian, most significant chunk first: digest bytes a5
    // d7 85 2a go out as 2a 85 d7 a5, and fromWire undoes it exactly.
    id.toWire(wire);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(wire), 16).toHex(), QByteArray(kUbuntuWire));
    EXPECT_EQ(KadId::fromWire(wire), id);
    // top32 is the first four digest bytes read as one big-endian number, whatever the wire order.
    EXPECT_EQ(id.top32(), 0xa5d7852au);
}

TEST(KadIdTest, DistanceIsXorComparedUnsigned) {
    const KadId a = KadId::fromHex(u"80000000000000000000000000000001");
    const KadId b = KadId::fromHex(u"00000000000000000000000000000003");
    // XOR of 8000…0001 and 0000…0003 keeps the high bit and turns the last digit into 2.
    EXPECT_EQ(a.distanceTo(b).toHex(), QStringLiteral("80000000000000000000000000000002"));
    EXPECT_LT(b, a);  // the high bit makes a larger, not a negative number
    EXPECT_EQ(a.distanceTo(b).leadingZeros(), 0);
    // 3 is binary 11, so 126 of the 128 bits lead with zero; the default ID counts all 128.
    EXPECT_EQ(b.leadingZeros(), 126);
    EXPECT_EQ(KadId().leadingZeros(), 128);
}

const KadId kTarget = KadId::ofKeyword(QStringLiteral("ubuntu"));
const KadId kOther = KadId::fromHex(u"00112233445566778899aabbccddeeff");
// kOther's wire form, by the same chunk reversal: 00112233 becomes 33221100, and so on for each
// group.
const char kOtherWire[] = "3322110077665544bbaa9988ffeeddcc";

TEST(KadPacketsTest, RequestsAsHandBuiltBytes) {
    // A datagram is a two-byte header, protocol byte then opcode, followed by the payload; an
    // empty payload leaves just the header.
    EXPECT_EQ(kad::MakeDatagram(kad::kOpBootstrapReq, {}), fromHex("e401"));
    // A REQ payload is the type byte (kFindValue, written 02), then the target and the receiver,
    // each in wire order.
    EXPECT_EQ(kad::MakeDatagram(kad::kOpReq, kad::ReqPayload(kad::kFindValue, kTarget, kOther)),
              Cat({fromHex("e42102"), fromHex(kUbuntuWire), fromHex(kOtherWire)}));
    // HELLO carries the sender ID, then TCP port 4662 = 0x1236 as 36 12, then version 08, then a
    // tag count of 00.
    EXPECT_EQ(kad::MakeDatagram(kad::kOpHelloReq, kad::HelloPayload(kOther, 4662, 8)),
              Cat({fromHex("e411"), fromHex(kOtherWire), fromHex("36120800")}));
    // A single word: start 0, no tree.
    EXPECT_EQ(kad::MakeDatagram(kad::kOpSearchKeyReq, kad::SearchKeyReqPayload(kTarget, 0, {})),
              Cat({fromHex("e433"), fromHex(kUbuntuWire), fromHex("0000")}));
    // More words: the tree bit, then the AND of the others.
    const Bytes tree = ed2k::AndOfWords({QStringLiteral("iso"), QStringLiteral("amd64")});
    // The tree is in prefix form: 00 00 is AND, then each word as type 01, a two-byte
    // little-endian length and its UTF-8. So iso is 01 0300 69736f.
    EXPECT_EQ(tree, fromHex("000001030069736f010500616d643634"));
    // The 16-bit little-endian field after the target holds the start in its low bits and a tree
    // flag in 0x8000, so start 0 with a tree is written 00 80 and the tree follows unchanged.
    EXPECT_EQ(kad::SearchKeyReqPayload(kTarget, 0, tree),
              Cat({fromHex(kUbuntuWire), fromHex("0080"), tree}));
}

TEST(KadPacketsTest, ExpressionTreeOfWords) {
    struct Case {
        QStringList words;
        const char* hex;
    };
    // No words give no tree at all, and one word is a bare string node. Three words get two AND
    // nodes in front, hence 00 00 00 00. 星际 is six UTF-8 bytes, hence length 06 00: lengths count
    // bytes, not characters.
    const Case cases[] = {
        {{}, ""},
        {{QStringLiteral("abc")}, "010300616263"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         "00000000010100610101006201010063"},
        {{QStringLiteral("星际")}, "010600e6989fe99985"},
    };
    for (const Case& c : cases) EXPECT_EQ(ed2k::AndOfWords(c.words), fromHex(c.hex)) << c.hex;
}

TEST(KadPacketsTest, ReadsTheRequestsItWrites) {
    const auto req = kad::ReadReq(kad::ReqPayload(0x0B, kTarget, kOther));
    ASSERT_TRUE(req);
    EXPECT_EQ(req->type, 0x0B);
    EXPECT_EQ(req->target, kTarget);
    EXPECT_EQ(req->receiver, kOther);
    // 05 80 reads as 0x8005: start 5 with the tree flag set, and everything after the field is the
    // tree.
    const auto key = kad::ReadSearchKeyReq(
        Cat({fromHex(kUbuntuWire), fromHex("0580"), fromHex("010300616263")}));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->target, kTarget);
    EXPECT_EQ(key->start, 5);
    EXPECT_TRUE(key->hasTree);
    EXPECT_EQ(key->tree, fromHex("010300616263"));
    // Payloads too short for their fixed fields are refused: one byte lacks the IDs, and a lone
    // target lacks the start field.
    EXPECT_FALSE(kad::ReadReq(fromHex("02")));
    EXPECT_FALSE(kad::ReadSearchKeyReq(fromHex(kUbuntuWire)));
}

// A contact of 25 bytes: ID, IP 127.0.0.1 (as a little-endian number), UDP 4672, TCP 4662,
// version 8.
const char kContactHex[] =
    "3322110077665544bbaa9988ffeeddcc"
    "0100007f"
    "4012"
    "3612"
    "08";

TEST(KadPacketsTest, ContactAnswers) {
    const kad::Contact contact{kOther, 0x7F000001u, 4672, 4662, 8};
    // A RES payload is the target, a one-byte contact count and 25 bytes per contact: the 16-byte
    // ID, then IP, UDP and TCP ports little-endian (UDP 4672 = 0x1240 as 40 12), then the version.
    const Bytes res = Cat({fromHex(kUbuntuWire), fromHex("01"), fromHex(kContactHex)});
    EXPECT_EQ(kad::ResPayload(kTarget, {contact}), res);
    const auto read = kad::ReadRes(res);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, kTarget);
    ASSERT_EQ(read->contacts.size(), 1u);
    EXPECT_EQ(read->contacts[0], contact);
    // Announcing two contacts and holding one: not read.
    Bytes cut = res;
    // Byte 16 is the count right after the target. Claiming 2 while holding one contact's bytes
    // makes the whole read fail, rather than return the one.
    cut[16] = 2;
    EXPECT_FALSE(kad::ReadRes(cut));

    // The bootstrap answer opens with the sender's ID, TCP port 36 12 and version 08, then a
    // two-byte count 01 00, unlike the one-byte count of RES.
    const Bytes boot = Cat({fromHex(kOtherWire), fromHex("3612080100"), fromHex(kContactHex)});
    EXPECT_EQ(kad::BootstrapResPayload(kOther, 4662, 8, {contact}), boot);
    const auto bootRead = kad::ReadBootstrapRes(boot);
    ASSERT_TRUE(bootRead);
    EXPECT_EQ(bootRead->id, kOther);
    EXPECT_EQ(bootRead->tcpPort, 4662);
    EXPECT_EQ(bootRead->version, 8);
    ASSERT_EQ(bootRead->contacts.size(), 1u);
    EXPECT_EQ(bootRead->contacts[0], contact);

    // This hello carries one tag after TCP port and version: count 01, then type 09 with a
    // one-byte name 01 and the value 07, read back as the integer 7.
    const auto hello = kad::ReadHello(Cat({fromHex(kOtherWire), fromHex("3612080109010001"
                                                                        "07")}));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->id, kOther);
    ASSERT_EQ(hello->tags.size(), 1u);
    EXPECT_EQ(hello->tags[0].integer, 7u);
}

// One result of every tag type: hash 011B6F16... arrives as 166F1B01...
Bytes SearchResBytes() {
    // Layout: sender, target, a two-byte result count, then per result the hash in wire order and
    // a one-byte tag count. Each tag follows as type, two-byte name length, name and value.
    // Integers are little-endian, so 3412 is 0x1234, and the float 00009040 is 0x40900000.
    return Cat({
        fromHex(kOtherWire),
        fromHex(kUbuntuWire),
        fromHex("0100"),
        fromHex("166f1b01"
                "00000000"
                "00000000"
                "ffeeddcc"),  // hash 011b6f16 ... ccddeeff
        fromHex("0a"),        // ten tags
        fromHex("020100"
                "01"
                "0800"
                "612062632e6d6b76"),  // name "a bc.mkv"
        fromHex("0b0100"
                "02"
                "00f2052a01000000"),  // size 5,000,000,000 as u64
        fromHex("080100"
                "15"
                "3412"),  // sources 0x1234 as u16
        fromHex("090100"
                "30"
                "05"),  // complete sources 5 as u8
        fromHex("030100"
                "d3"
                "78563412"),  // u32
        fromHex("040100"
                "d4"
                "00009040"),  // float 4.5
        fromHex("010100"
                "d5"
                "000102030405060708090a0b0c0d0e0f"),  // hash
        fromHex("0a0100"
                "d6"
                "03"
                "aabbcc"),  // bsob
        fromHex("0a0300"
                "616263"
                "00"),  // empty bsob, longer name
        fromHex("090100"
                "d7"
                "ff"),
    });
}

// Each tag type lands in its integer, real or bytes field. complete is true here because every
// announced result was read.
TEST(KadPacketsTest, SearchResultsOfEveryTagType) {
    const auto res = kad::ReadSearchRes(SearchResBytes());
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->complete);
    EXPECT_EQ(res->sender, kOther);
    EXPECT_EQ(res->target, kTarget);
    ASSERT_EQ(res->entries.size(), 1u);
    const kad::SearchEntry& entry = res->entries[0];
    EXPECT_EQ(entry.hash.toHex(), QStringLiteral("011b6f160000000000000000ccddeeff"));
    ASSERT_EQ(entry.tags.size(), 10u);
    EXPECT_EQ(entry.tags[0].bytes, "a bc.mkv");
    EXPECT_EQ(entry.tags[1].integer, 5'000'000'000u);
    EXPECT_EQ(entry.tags[2].integer, 0x1234u);
    EXPECT_EQ(entry.tags[3].integer, 5u);
    EXPECT_EQ(entry.tags[4].integer, 0x12345678u);
    EXPECT_FLOAT_EQ(entry.tags[5].real, 4.5f);
    EXPECT_TRUE(entry.tags[5].bytes.empty());  // a float is its number only
    EXPECT_EQ(entry.tags[6].bytes.size(), 16u);
    EXPECT_EQ(entry.tags[7].bytes, "\xaa\xbb\xcc");
    EXPECT_EQ(entry.tags[8].name, "abc");
    // A name longer than one byte has no numeric ID, so id() gives -1.
    EXPECT_EQ(entry.tags[8].id(), -1);
    // What the reader read, written again, is the same bytes.
    EXPECT_EQ(kad::SearchResPayload(res->sender, res->target, res->entries), SearchResBytes());
}

TEST(KadPacketsTest, BrokenSearchResultsKeepWhatCameBefore) {
    Bytes bytes = SearchResBytes();
    // Byte 32 is the low byte of the result count after the two IDs. The reader keeps the one
    // result it got and clears complete instead of failing.
    bytes[32] = 2;  // two results announced, one there
    auto res = kad::ReadSearchRes(bytes);
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->complete);
    EXPECT_EQ(res->entries.size(), 1u);
    // A tag of unknown type ends the reading at once.
    bytes = SearchResBytes();
    // 34 + 16 + 1 steps past the IDs and count, the hash and the tag count, landing on the first
    // tag's type. The unknown type drops the result being read.
    bytes[34 + 16 + 1] = 0x42;
    res = kad::ReadSearchRes(bytes);
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->complete);
    EXPECT_TRUE(res->entries.empty());
    // Compact tags are no Kad tags.
    bytes = SearchResBytes();
    // 0x82 sets the compact-name bit, which the Kad form refuses too, so again no result survives.
    bytes[34 + 16 + 1] = 0x82;
    EXPECT_TRUE(kad::ReadSearchRes(bytes)->entries.empty());
    // Two bytes cannot hold the sender and target, so the read fails outright.
    EXPECT_FALSE(kad::ReadSearchRes(fromHex("0011")));
}

TEST(KadPacketsTest, PackedDatagramsAreInflated) {
    // Twenty results: large enough for packing to pay.
    const auto one = kad::ReadSearchRes(SearchResBytes());
    ASSERT_TRUE(one);
    const Bytes payload = kad::SearchResPayload(
        one->sender, one->target, std::vector<kad::SearchEntry>(20, one->entries.at(0)));
    // The third argument asks for packing: the header then carries kProtocolPacked while the
    // opcode byte stays plain.
    const Bytes packed = kad::MakeDatagram(kad::kOpSearchRes, payload, true);
    ASSERT_EQ(packed[0], kad::kProtocolPacked);
    ASSERT_EQ(packed[1], kad::kOpSearchRes);
    // Hand-packed: zlib's own stream.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    Bytes zlib(size);
    ASSERT_EQ(compress2(zlib.data(), &size, payload.data(), static_cast<uLong>(payload.size()), 9),
              Z_OK);
    zlib.resize(size);
    for (const Bytes& datagram : {packed, Cat({fromHex("e53b"), zlib})}) {
        const auto read = kad::ReadDatagram(datagram.data(), datagram.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->opcode, kad::kOpSearchRes);
        EXPECT_EQ(read->payload, payload);
    }
    // Cut packing, a zlib bomb past the limit, other protocols: nothing.
    Bytes cut = Cat({fromHex("e53b"), zlib});
    // Dropping the last six bytes removes zlib's four-byte checksum and part of the data, so
    // inflation cannot finish.
    cut.resize(cut.size() - 6);
    EXPECT_FALSE(kad::ReadDatagram(cut.data(), cut.size()));
    // One byte more than kMaxInflated of zeros packs small but must be refused once inflated past
    // the limit.
    const Bytes zeros(kad::kMaxInflated + 1, 0);
    const Bytes bomb = kad::MakeDatagram(kad::kOpSearchRes, zeros, true);
    EXPECT_FALSE(kad::ReadDatagram(bomb.data(), bomb.size()));
    // A protocol byte other than the plain or the packed one is refused.
    const Bytes other = fromHex("e33b00");
    EXPECT_FALSE(kad::ReadDatagram(other.data(), other.size()));
    // A plain datagram only loses its two-byte header; the payload is passed on unread.
    const Bytes plain = fromHex("e429aabb");
    EXPECT_EQ(kad::ReadDatagram(plain.data(), plain.size())->payload, fromHex("aabb"));
}

// nodes.dat of each form, holding the same two contacts (one of Kad version 1, skipped).
TEST(NodesDatTest, ReadsEveryVersion) {
    // A contact is 25 bytes, so byte 24 is its version; setting it to 1 makes the second contact
    // one the reader skips.
    const Bytes contact8 = fromHex(kContactHex);
    Bytes contact1 = contact8;
    contact1[24] = 1;
    // Version 2 entries carry nine more bytes after the 25, so each takes 34.
    const Bytes v2Extra = fromHex("000000000000000000");
    struct Case {
        const char* what;
        Bytes bytes;
        int version;
        std::size_t contacts;
    };
    // The oldest form has no zero lead word; its first word is the count, and it yields version 0
    // with both contacts skipped. Version 3 has one more word before the count.
    const Case cases[] = {
        {"oldest (type bytes)", Cat({fromHex("02000000"), contact8, contact1}), 0, 0},
        {"version 1",
         Cat({fromHex("00000000"
                      "01000000"
                      "02000000"),
              contact8, contact1}),
         1, 1},
        {"version 2",
         Cat({fromHex("00000000"
                      "02000000"
                      "02000000"),
              contact8, v2Extra, contact1, v2Extra}),
         2, 1},
        {"version 3 bootstrap",
         Cat({fromHex("00000000"
                      "03000000"
                      "01000000"
                      "02000000"),
              contact8, contact1}),
         3, 1},
    };
    for (const Case& c : cases) {
        const kad::NodesDat dat = kad::ReadNodesDat(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(dat.error.isEmpty()) << c.what << dat.error.toStdString();
        EXPECT_EQ(dat.version, c.version) << c.what;
        ASSERT_EQ(dat.contacts.size(), c.contacts) << c.what;
        // Every case holds two contacts, so skipped is whatever was not kept.
        EXPECT_EQ(dat.skipped, 2 - static_cast<int>(c.contacts)) << c.what;
        if (c.contacts == 1) {
            const kad::Contact expected{kOther, 0x7F000001u, 4672, 4662, 8};
            EXPECT_EQ(dat.contacts[0], expected) << c.what;
        }
    }
}

TEST(NodesDatTest, WritesVersionTwoAndReadsItBack) {
    std::vector<kad::Contact> contacts;
    for (std::uint32_t i = 0; i < 3; ++i)
        contacts.push_back({KadId::ofKeyword(QString::number(i)), 0x0B000001u + i,
                            static_cast<std::uint16_t>(4672 + i), 4662,
                            static_cast<std::uint8_t>(8 + i)});
    const Bytes bytes = kad::WriteNodesDat(contacts);
    // The writer uses version 2: a 12-byte header of zero, version 2 and count 3, then 34 bytes
    // per contact.
    EXPECT_EQ(bytes.size(), 12u + 3 * 34u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), fromHex("000000000200000003000000"));
    const kad::NodesDat dat = kad::ReadNodesDat(bytes.data(), bytes.size());
    EXPECT_TRUE(dat.error.isEmpty());
    EXPECT_EQ(dat.version, 2);
    EXPECT_EQ(dat.contacts, contacts);
}

TEST(NodesDatTest, DamagedFilesSaySo) {
    const Bytes contact8 = fromHex(kContactHex);
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t contacts;
    };
    // Each damaged file sets error, yet contacts read before the damage are kept, as the first
    // contact of the cut file shows. A count of 00ca9a3b, one billion, fails with none read.
    const Case cases[] = {
        {"empty", {}, 0},
        {"three bytes", fromHex("000000"), 0},
        {"version 9",
         fromHex("00000000"
                 "09000000"
                 "01000000"),
         0},
        {"no count",
         fromHex("00000000"
                 "01000000"),
         0},
        {"cut inside the second contact",
         Cat({fromHex("00000000"
                      "01000000"
                      "02000000"),
              contact8, Bytes(contact8.begin(), contact8.begin() + 10)}),
         1},
        {"a billion contacts",
         fromHex("00000000"
                 "01000000"
                 "00ca9a3b"),
         0},
    };
    for (const Case& c : cases) {
        const kad::NodesDat dat = kad::ReadNodesDat(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(dat.error.isEmpty()) << c.what;
        EXPECT_EQ(dat.contacts.size(), c.contacts) << c.what;
    }
    // A path that cannot be opened also reports through error.
    EXPECT_FALSE(kad::ReadNodesDatFile(QStringLiteral("/nonexistent/nodes.dat")).error.isEmpty());
}

// One tag reader, two forms: compact names and short strings are eD2k's, the bsob is Kad's.
TEST(TagForms, EachFormReadsItsOwnTags) {
    using ed2k::TagForm;
    using ed2k::TagResult;
    // Each case gives the result expected from the eD2k form and from the Kad form, and the tag ID
    // when it is read.
    const struct {
        const char* name;
        const char* hex;
        TagResult ed2k, kad;
        int id;
    } cases[] = {
        {"named uint8", "09 0100 15 07", TagResult::Read, TagResult::Read, 0x15},
        {"compact uint8", "89 15 07", TagResult::Read, TagResult::CutShort, 0x15},
        {"short string", "13 0100 01 616263", TagResult::Read, TagResult::UnknownType, 0x01},
        {"bsob", "0A 0100 02 03 616263", TagResult::UnknownType, TagResult::Read, 0x02},
        {"long name", "03 0300 6b6579 01000000", TagResult::Read, TagResult::Read, -1},
        {"cut inside the value", "02 0100 01 0500 6162", TagResult::CutShort, TagResult::CutShort,
         0x01},
    };
    for (const auto& c : cases) {
        // The spaces in a case's hex only mark its fields and are taken out before decoding.
        const Bytes bytes = fromHex(QByteArray(c.hex).replace(' ', "").constData());
        for (const auto& [form, expected] :
             {std::pair{TagForm::Ed2k, c.ed2k}, std::pair{TagForm::Kad, c.kad}}) {
            ed2k::ByteReader reader(bytes.data(), bytes.size());
            ed2k::Tag tag;
            EXPECT_EQ(ed2k::ReadTag(reader, tag, form), expected)
                << c.name << (form == TagForm::Kad ? " (Kad)" : " (eD2k)");
            // A full read must also consume exactly the tag's bytes, leaving nothing in the
            // reader.
            if (expected == TagResult::Read) {
                EXPECT_EQ(tag.id, c.id) << c.name;
                EXPECT_EQ(reader.remaining(), 0u) << c.name;
            }
        }
    }
}

}  // namespace
