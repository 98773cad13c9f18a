#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// aMule's External Connections (EC) protocol: a frame is a 32-bit flags word, a 32-bit length
// and the payload, both words big-endian. The payload is an opcode, a count and a tree of
// tags; zlib may pack it whole, and "UTF-8 numbers" may write its numbers (opcode, counts, tag
// names, types and lengths) as UTF-8 sequences of their values. Everything read here comes from
// the peer and is checked against the bytes there are.
namespace quimb::downloaders::ec {

inline constexpr std::uint32_t kFlagZlib = 0x01;
inline constexpr std::uint32_t kFlagUtf8Numbers = 0x02;
inline constexpr std::uint32_t kFlagAccepts = 0x10;  // a second flags word follows
inline constexpr std::uint32_t kFlagsBase = 0x20;    // always set in a current frame

// The protocol version amuled 2.3.x takes; it refuses a login that names another.
inline constexpr std::uint16_t kProtocolVersion = 0x0204;

enum Opcode : std::uint8_t {
    kOpNoop = 0x01,
    kOpAuthRequest = 0x02,
    kOpAuthFail = 0x03,
    kOpAuthOk = 0x04,
    kOpFailed = 0x05,
    kOpAddLink = 0x09,
    kOpStatRequest = 0x0A,
    kOpStats = 0x0C,
    kOpGetDownloadQueue = 0x0D,
    kOpDownloadQueue = 0x1F,
    kOpAuthSalt = 0x4F,
    kOpAuthPassword = 0x50,
};

enum TagName : std::uint16_t {
    kTagString = 0x0000,
    kTagPasswordHash = 0x0001,
    kTagProtocolVersion = 0x0002,
    kTagDetailLevel = 0x0004,
    kTagPasswordSalt = 0x000B,
    kTagCanZlib = 0x000C,
    kTagCanUtf8Numbers = 0x000D,
    kTagClientName = 0x0100,
    kTagClientVersion = 0x0101,
    kTagPartFile = 0x0300,
    kTagPartFileHash = 0x031E,
    kTagServerVersion = 0x050B,
};

enum TagType : std::uint8_t {
    kTypeCustom = 1,
    kTypeUint8 = 2,
    kTypeUint16 = 3,
    kTypeUint32 = 4,
    kTypeUint64 = 5,
    kTypeString = 6,
    kTypeHash16 = 9,
};

// Limits on what a peer may make this side hold.
inline constexpr std::uint32_t kMaxFrameBytes = 16u << 20;   // as amuled's own
inline constexpr std::size_t kMaxUnpackedBytes = 64u << 20;  // a packed payload, unpacked
inline constexpr int kMaxTagDepth = 16;

struct Tag {
    std::uint16_t name = 0;
    std::uint8_t type = 0;
    QByteArray data;
    QList<Tag> children;

    // The first child named name, or nullptr.
    const Tag* child(std::uint16_t name) const;
    // An unsigned number of any width (1, 2, 4 or 8 bytes, big-endian); nullopt otherwise.
    std::optional<std::uint64_t> number() const;
    // The UTF-8 text up to the first NUL.
    QString text() const;
};

struct Packet {
    std::uint8_t opcode = 0;
    QList<Tag> tags;

    const Tag* tag(std::uint16_t name) const;
};

// A tag of each kind this side sends.
Tag stringTag(std::uint16_t name, const QByteArray& utf8);
Tag numberTag(std::uint16_t name, std::uint64_t value);
Tag hashTag(std::uint16_t name, const QByteArray& sixteenBytes);
Tag emptyTag(std::uint16_t name);

// The whole frame for packet: plain flags (no zlib, numbers at full width).
QByteArray encodeFrame(const Packet& packet);

// The frames of one connection, taken apart as the bytes come.
class FrameReader {
public:
    enum class Result { NeedMore, Frame, Bad };

    void append(const char* data, qsizetype size) { m_bytes.append(data, size); }
    // The next whole frame, decoded into packet; Bad names the fault in error (the stream is
    // unusable after that).
    Result next(Packet& packet, QString& error);
    void clear() { m_bytes.clear(); }

private:
    QByteArray m_bytes;
};

// Decodes one payload sent with flags; false with error set when it is not a whole packet.
bool decodePayload(std::uint32_t flags, const QByteArray& payload, Packet& packet, QString& error);

}  // namespace quimb::downloaders::ec
