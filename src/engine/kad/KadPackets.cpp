/*
 * Encodes and decodes Kad datagrams. ReadDatagram checks the protocol byte, splits off the opcode
 * and inflates a packed payload. The Read* functions then parse that payload through an
 * ed2k::ByteReader into the structures of KadPackets.h. In the other direction, the *Payload
 * writers and the Append* functions build payloads from little-endian Put and chunk-reversed
 * PutId, and MakeDatagram adds the two-byte header, packing when asked and when it pays.
 */
#include "engine/kad/KadPackets.h"

#include <zlib.h>

#include <cstring>

#include "engine/ed2k/Ed2kTags.h"
#include "engine/net/Inflate.h"

namespace kad {

namespace {

using ed2k::ByteReader;

// Writes the low `bytes` bytes, least significant first, and drops the rest: value 0x1234 with
// bytes 2 appends 0x34, 0x12.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutId(std::vector<std::uint8_t>& out, const KadId& id) {
    std::uint8_t wire[16];
    id.toWire(wire);
    out.insert(out.end(), wire, wire + 16);
}

bool ReadId(ByteReader& reader, KadId& id) {
    const std::uint8_t* bytes = nullptr;
    if (!reader.bytes(16, bytes)) return false;
    id = KadId::fromWire(bytes);
    return true;
}

// A contact takes 16 + 4 + 2 + 2 + 1 = 25 bytes, the figure the list readers check against; &&
// stops at the first field that runs out.
bool ReadContact(ByteReader& reader, Contact& contact) {
    return ReadId(reader, contact.id) && reader.u32(contact.ip) && reader.u16(contact.udpPort) &&
           reader.u16(contact.tcpPort) && reader.u8(contact.version);
}

std::string Copy(const std::uint8_t* bytes, std::size_t n) {
    // A new string, not assign(): the bytes never lie in a string, and GCC 12 at -O3 warns
    // (-Wrestrict) about assign()'s path for text that overlaps the string's own.
    return n == 0 ? std::string() : std::string(reinterpret_cast<const char*>(bytes), n);
}

// One tag, as an eD2k tag in Kad's form, kept with its own copies of the name and value.
bool ReadTag(ByteReader& reader, Tag& tag) {
    ed2k::Tag read;
    if (ed2k::ReadTag(reader, read, ed2k::TagForm::Kad) != ed2k::TagResult::Read) return false;
    // Resets the tag so nothing from an earlier use of it remains; the name, string and value
    // bytes are copied into strings the tag owns.
    tag = Tag{};
    tag.name = Copy(read.name, read.nameLength);
    tag.type = read.type;
    tag.integer = read.integer;
    // A float keeps its 4 raw bytes as the value; every other type stores its bytes, the string
    // part for strings.
    if (read.type == kTagFloat)
        std::memcpy(&tag.real, read.value, 4);
    else
        tag.bytes = read.isString ? Copy(read.string, read.stringLength)
                                  : Copy(read.value, read.valueLength);
    return true;
}

// The reader only points into the vector, which must outlive it.
ByteReader Reader(const std::vector<std::uint8_t>& payload) {
    return ByteReader(payload.data(), payload.size());
}

}  // namespace

std::optional<Datagram> ReadDatagram(const std::uint8_t* data, std::size_t size) {
    // At least the protocol byte and the opcode are needed; any other first byte is not Kad.
    if (size < 2 || (data[0] != kProtocol && data[0] != kProtocolPacked)) return std::nullopt;
    Datagram datagram;
    datagram.opcode = data[1];
    if (data[0] == kProtocol) {
        datagram.payload.assign(data + 2, data + size);
        return datagram;
    }
    // Inflation stops at kMaxInflated, so a small packed datagram cannot grow without limit.
    const Inflated inflated =
        InflateBounded(QByteArrayView(data + 2, static_cast<qsizetype>(size - 2)),
                       static_cast<qsizetype>(kMaxInflated));
    // Broken, cut, or larger than the limit: no datagram.
    if (inflated.end != Inflated::End::Whole) return std::nullopt;
    datagram.payload.assign(inflated.bytes.cbegin(), inflated.bytes.cend());
    return datagram;
}

std::vector<std::uint8_t> MakeDatagram(std::uint8_t opcode,
                                       const std::vector<std::uint8_t>& payload, bool pack) {
    if (pack) {
        // compressBound is zlib's worst case for this input; compress2 lowers packedSize to the
        // bytes it actually wrote.
        uLongf packedSize = compressBound(static_cast<uLong>(payload.size()));
        std::vector<std::uint8_t> out(2 + packedSize);
        if (compress2(out.data() + 2, &packedSize, payload.data(),
                      static_cast<uLong>(payload.size()), Z_BEST_COMPRESSION) == Z_OK &&
            packedSize < payload.size()) {
            out.resize(2 + packedSize);
            out[0] = kProtocolPacked;
            out[1] = opcode;
            return out;
        }
    }
    std::vector<std::uint8_t> out{kProtocol, opcode};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void AppendContact(std::vector<std::uint8_t>& out, const Contact& contact) {
    PutId(out, contact.id);
    Put(out, contact.ip, 4);
    Put(out, contact.udpPort, 2);
    Put(out, contact.tcpPort, 2);
    Put(out, contact.version, 1);
}

void AppendTag(std::vector<std::uint8_t>& out, const Tag& tag) {
    // Layout: type byte, 2-byte name length, name, then a value whose width depends on the type.
    Put(out, tag.type, 1);
    Put(out, tag.name.size(), 2);
    out.insert(out.end(), tag.name.begin(), tag.name.end());
    switch (tag.type) {
        case kTagUint8:
            Put(out, tag.integer, 1);
            break;
        case kTagUint16:
            Put(out, tag.integer, 2);
            break;
        case kTagUint32:
            Put(out, tag.integer, 4);
            break;
        case kTagUint64:
            Put(out, tag.integer, 8);
            break;
        case kTagFloat: {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &tag.real, 4);
            Put(out, bits, 4);
            break;
        }
        case kTagString:
            // The length field widens with the type: 2 bytes for a string, 1 for a bsob, 4 for a
            // blob.
            Put(out, tag.bytes.size(), 2);
            out.insert(out.end(), tag.bytes.begin(), tag.bytes.end());
            break;
        case kTagBsob:
            Put(out, tag.bytes.size(), 1);
            out.insert(out.end(), tag.bytes.begin(), tag.bytes.end());
            break;
        case kTagBlob:
            Put(out, tag.bytes.size(), 4);
            out.insert(out.end(), tag.bytes.begin(), tag.bytes.end());
            break;
        default:  // hash, bool: the bytes as they are
            out.insert(out.end(), tag.bytes.begin(), tag.bytes.end());
            break;
    }
}

std::vector<std::uint8_t> BootstrapResPayload(const KadId& self, std::uint16_t tcpPort,
                                              std::uint8_t version,
                                              const std::vector<Contact>& contacts) {
    std::vector<std::uint8_t> out;
    PutId(out, self);
    Put(out, tcpPort, 2);
    Put(out, version, 1);
    // The contact count takes 2 bytes here, but only 1 in ResPayload; ReadBootstrapRes and ReadRes
    // read it the same way.
    Put(out, contacts.size(), 2);
    for (const Contact& contact : contacts) AppendContact(out, contact);
    return out;
}

std::vector<std::uint8_t> HelloPayload(const KadId& self, std::uint16_t tcpPort,
                                       std::uint8_t version) {
    std::vector<std::uint8_t> out;
    PutId(out, self);
    Put(out, tcpPort, 2);
    Put(out, version, 1);
    // A zero tag count; ReadHello accepts this, and also a hello that ends before the count.
    Put(out, 0, 1);  // no tags
    return out;
}

std::vector<std::uint8_t> ReqPayload(std::uint8_t type, const KadId& target,
                                     const KadId& receiver) {
    // The REQ type comes first, then target and receiver, 33 bytes in all.
    std::vector<std::uint8_t> out{type};
    PutId(out, target);
    PutId(out, receiver);
    return out;
}

std::vector<std::uint8_t> ResPayload(const KadId& target, const std::vector<Contact>& contacts) {
    std::vector<std::uint8_t> out;
    PutId(out, target);
    Put(out, contacts.size(), 1);
    for (const Contact& contact : contacts) AppendContact(out, contact);
    return out;
}

std::vector<std::uint8_t> SearchKeyReqPayload(const KadId& target, std::uint16_t start,
                                              const std::vector<std::uint8_t>& tree) {
    std::vector<std::uint8_t> out;
    PutId(out, target);
    // The tree bit is set only when a tree follows: start 0 with a tree is written as 0x8000,
    // bytes 00 80. A start at or above 0x8000 would overlap that bit.
    Put(out, tree.empty() ? start : (start | kTreeFollows), 2);
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
}

std::vector<std::uint8_t> SearchResPayload(const KadId& sender, const KadId& target,
                                           const std::vector<SearchEntry>& entries) {
    std::vector<std::uint8_t> out;
    PutId(out, sender);
    PutId(out, target);
    Put(out, entries.size(), 2);
    for (const SearchEntry& entry : entries) {
        PutId(out, entry.hash);
        // The tag count of an entry takes one byte.
        Put(out, entry.tags.size(), 1);
        for (const Tag& tag : entry.tags) AppendTag(out, tag);
    }
    return out;
}

std::optional<BootstrapRes> ReadBootstrapRes(const std::vector<std::uint8_t>& payload) {
    ByteReader reader = Reader(payload);
    BootstrapRes res;
    std::uint16_t count = 0;
    // Checks that all contacts fit before reading any: 3 contacts need 75 bytes. The
    // multiplication is unsigned, and a shortfall rejects the whole payload.
    if (!ReadId(reader, res.id) || !reader.u16(res.tcpPort) || !reader.u8(res.version) ||
        !reader.u16(count) || reader.remaining() < count * 25u)
        return std::nullopt;
    res.contacts.resize(count);
    // The length check above means each ReadContact finds its 25 bytes.
    for (Contact& contact : res.contacts) ReadContact(reader, contact);
    return res;
}

std::optional<Hello> ReadHello(const std::vector<std::uint8_t>& payload) {
    ByteReader reader = Reader(payload);
    Hello hello;
    std::uint8_t tagCount = 0;
    if (!ReadId(reader, hello.id) || !reader.u16(hello.tcpPort) || !reader.u8(hello.version))
        return std::nullopt;
    // A missing tag count still yields the hello with no tags; a tag that fails to parse rejects
    // the whole hello.
    if (!reader.u8(tagCount)) return hello;  // the oldest hellos end here
    for (int i = 0; i < tagCount; ++i) {
        Tag tag;
        if (!ReadTag(reader, tag)) return std::nullopt;
        hello.tags.push_back(std::move(tag));
    }
    return hello;
}

std::optional<Req> ReadReq(const std::vector<std::uint8_t>& payload) {
    ByteReader reader = Reader(payload);
    Req req;
    if (!reader.u8(req.type) || !ReadId(reader, req.target) || !ReadId(reader, req.receiver))
        return std::nullopt;
    return req;
}

std::optional<Res> ReadRes(const std::vector<std::uint8_t>& payload) {
    ByteReader reader = Reader(payload);
    Res res;
    std::uint8_t count = 0;
    if (!ReadId(reader, res.target) || !reader.u8(count) || reader.remaining() < count * 25u)
        return std::nullopt;
    res.contacts.resize(count);
    for (Contact& contact : res.contacts) ReadContact(reader, contact);
    return res;
}

std::optional<SearchKeyReq> ReadSearchKeyReq(const std::vector<std::uint8_t>& payload) {
    ByteReader reader = Reader(payload);
    SearchKeyReq req;
    std::uint16_t start = 0;
    if (!ReadId(reader, req.target) || !reader.u16(start)) return std::nullopt;
    // The high bit is split off: a field of 0x8005 gives hasTree true and start 5.
    req.hasTree = (start & kTreeFollows) != 0;
    req.start = start & ~kTreeFollows;
    const std::uint8_t* rest = nullptr;
    // Everything after the start field is the tree. Without the tree bit those bytes are read past
    // and discarded.
    const std::size_t restSize = reader.remaining();
    reader.bytes(restSize, rest);
    if (req.hasTree) req.tree.assign(rest, rest + restSize);
    return req;
}

std::optional<SearchRes> ReadSearchRes(const std::vector<std::uint8_t>& payload) {
    ByteReader reader = Reader(payload);
    SearchRes res;
    if (!ReadId(reader, res.sender) || !ReadId(reader, res.target) || !reader.u16(res.count))
        return std::nullopt;
    // The announced count bounds the loop; it is not checked against the bytes left, so a short
    // payload ends in the break below.
    for (int i = 0; i < res.count; ++i) {
        SearchEntry entry;
        std::uint8_t tagCount = 0;
        bool ok = ReadId(reader, entry.hash) && reader.u8(tagCount);
        for (int t = 0; ok && t < tagCount; ++t) {
            Tag tag;
            ok = ReadTag(reader, tag);
            if (ok) entry.tags.push_back(std::move(tag));
        }
        // An entry that breaks off is dropped, and the entries before it are kept with complete
        // set false.
        if (!ok) {
            res.complete = false;
            break;
        }
        res.entries.push_back(std::move(entry));
    }
    return res;
}

}  // namespace kad
