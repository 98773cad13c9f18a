#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ed2k/Ed2kTags.h"
#include "engine/kad/KadId.h"

// Kad 2 datagrams: [0xE4][opcode][payload], or [0xE5][opcode][zlib-packed payload]. Every
// integer is little-endian; IDs go in the chunk order of KadId. Readers take bytes from any
// peer and check every length against the bytes.
namespace kad {

inline constexpr std::uint8_t kProtocol = 0xE4;
inline constexpr std::uint8_t kProtocolPacked = 0xE5;

inline constexpr std::uint8_t kOpBootstrapReq = 0x01;
inline constexpr std::uint8_t kOpBootstrapRes = 0x09;
inline constexpr std::uint8_t kOpHelloReq = 0x11;
inline constexpr std::uint8_t kOpHelloRes = 0x19;
inline constexpr std::uint8_t kOpReq = 0x21;
inline constexpr std::uint8_t kOpRes = 0x29;
inline constexpr std::uint8_t kOpSearchKeyReq = 0x33;
inline constexpr std::uint8_t kOpSearchRes = 0x3B;

// REQ types: the number of contacts asked for.
inline constexpr std::uint8_t kFindValue = 0x02;
inline constexpr std::uint8_t kFindNode = 0x0B;

// The Kad version this client announces.
inline constexpr std::uint8_t kOwnVersion = 0x08;
// The start position's bit that says an expression tree follows.
inline constexpr std::uint16_t kTreeFollows = 0x8000;
// The most a packed payload may inflate to; a datagram is at most 64 KiB.
inline constexpr std::size_t kMaxInflated = 256 * 1024;

// A contact as a packet or nodes.dat lists it: the IPv4 address as a number (127.0.0.1 is
// 0x7F000001).
struct Contact {
    KadId id;
    std::uint32_t ip = 0;
    std::uint16_t udpPort = 0;
    std::uint16_t tcpPort = 0;
    std::uint8_t version = 0;
    friend bool operator==(const Contact&, const Contact&) = default;
};

// Kad writes its tags as eD2k does (never in the compact form).
using enum ed2k::TagType;

inline constexpr std::uint8_t kTagIdName = 0x01;
inline constexpr std::uint8_t kTagIdSize = 0x02;
inline constexpr std::uint8_t kTagIdSources = 0x15;
inline constexpr std::uint8_t kTagIdCompleteSources = 0x30;

// One tag of a search result: a name (one byte for the well-known ids), its type and value.
struct Tag {
    std::string name;
    std::uint8_t type = 0;
    std::uint64_t integer = 0;  // the integer types
    float real = 0;             // 0x04
    std::string bytes;          // string, hash, blob, bsob, bool array
    bool isInteger() const {
        return type == kTagUint8 || type == kTagUint16 || type == kTagUint32 || type == kTagUint64;
    }
    // The one-byte id, or -1 for a longer name.
    int id() const { return name.size() == 1 ? static_cast<unsigned char>(name[0]) : -1; }
};

struct SearchEntry {
    KadId hash;  // the file's eD2k hash, as a number (the digest bytes)
    std::vector<Tag> tags;
};

struct Datagram {
    std::uint8_t opcode = 0;
    std::vector<std::uint8_t> payload;
};

// The opcode and payload of a datagram, inflated when packed. Nothing for bytes that are no
// Kad datagram or whose packing is broken.
std::optional<Datagram> ReadDatagram(const std::uint8_t* data, std::size_t size);
// A datagram; packed (0xE5) when pack is set and packing makes it smaller.
std::vector<std::uint8_t> MakeDatagram(std::uint8_t opcode,
                                       const std::vector<std::uint8_t>& payload, bool pack = false);

// Payload writers.
std::vector<std::uint8_t> BootstrapResPayload(const KadId& self, std::uint16_t tcpPort,
                                              std::uint8_t version,
                                              const std::vector<Contact>& contacts);
std::vector<std::uint8_t> HelloPayload(const KadId& self, std::uint16_t tcpPort,
                                       std::uint8_t version);
std::vector<std::uint8_t> ReqPayload(std::uint8_t type, const KadId& target, const KadId& receiver);
std::vector<std::uint8_t> ResPayload(const KadId& target, const std::vector<Contact>& contacts);
std::vector<std::uint8_t> SearchKeyReqPayload(const KadId& target, std::uint16_t start,
                                              const std::vector<std::uint8_t>& tree);
std::vector<std::uint8_t> SearchResPayload(const KadId& sender, const KadId& target,
                                           const std::vector<SearchEntry>& entries);
void AppendContact(std::vector<std::uint8_t>& out, const Contact& contact);
void AppendTag(std::vector<std::uint8_t>& out, const Tag& tag);

// Payload readers: nothing when the payload is cut short or malformed.
struct BootstrapRes {
    KadId id;
    std::uint16_t tcpPort = 0;
    std::uint8_t version = 0;
    std::vector<Contact> contacts;
};
std::optional<BootstrapRes> ReadBootstrapRes(const std::vector<std::uint8_t>& payload);

struct Hello {
    KadId id;
    std::uint16_t tcpPort = 0;
    std::uint8_t version = 0;
    std::vector<Tag> tags;
};
std::optional<Hello> ReadHello(const std::vector<std::uint8_t>& payload);

struct Req {
    std::uint8_t type = 0;
    KadId target;
    KadId receiver;
};
std::optional<Req> ReadReq(const std::vector<std::uint8_t>& payload);

struct Res {
    KadId target;
    std::vector<Contact> contacts;
};
std::optional<Res> ReadRes(const std::vector<std::uint8_t>& payload);

struct SearchKeyReq {
    KadId target;
    std::uint16_t start = 0;  // without the tree bit
    bool hasTree = false;
    std::vector<std::uint8_t> tree;
};
std::optional<SearchKeyReq> ReadSearchKeyReq(const std::vector<std::uint8_t>& payload);

struct SearchRes {
    KadId sender;
    KadId target;
    std::uint16_t count = 0;  // as announced
    std::vector<SearchEntry> entries;
    bool complete = true;  // false: the payload broke off inside an entry; entries holds the
                           // ones read before
};
std::optional<SearchRes> ReadSearchRes(const std::vector<std::uint8_t>& payload);

}  // namespace kad
