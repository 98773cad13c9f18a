/*
 * Converts KadId between its number form (most significant byte first), MD4 digests, the wire's
 * chunk-reversed order and lower-case hex, and provides the XOR distance and bit queries that
 * compare IDs. fromHex falls back to the zero ID on malformed text.
 */
#include "engine/kad/KadId.h"

#include <QCryptographicHash>
#include <bit>
#include <cstring>

namespace {

// Returns 0..15 for an ASCII hex digit and -1 for anything else, which fromHex treats as
// malformed.
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

KadId KadId::fromDigest(const std::uint8_t* digest) {
    KadId id;
    std::memcpy(id.m_bytes.data(), digest, 16);
    return id;
}

KadId KadId::ofKeyword(const QString& word) {
    const QByteArray digest = QCryptographicHash::hash(word.toUtf8(), QCryptographicHash::Md4);
    return fromDigest(reinterpret_cast<const std::uint8_t*>(digest.constData()));
}

KadId KadId::fromWire(const std::uint8_t* wire) {
    KadId id;
    // Reverses each 4-byte group: byte i comes from wire index (i & ~3) + 3 - (i & 3), so wire[3]
    // becomes byte 0 and wire[6] becomes byte 5.
    for (int i = 0; i < 16; ++i)
        id.m_bytes[static_cast<std::size_t>(i)] = wire[(i & ~3) + 3 - (i & 3)];
    return id;
}

KadId KadId::fromHex(QStringView text) {
    KadId id;
    if (text.size() != 32) return id;
    for (int i = 0; i < 16; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        // One bad digit discards the bytes already filled and yields the zero ID.
        if (high < 0 || low < 0) return KadId();
        id.m_bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

void KadId::toWire(std::uint8_t* out) const {
    // The group reversal is its own inverse, so fromWire of toWire's output gives back the same
    // ID.
    for (int i = 0; i < 16; ++i) out[(i & ~3) + 3 - (i & 3)] = m_bytes[static_cast<std::size_t>(i)];
}

QString KadId::toHex() const {
    static constexpr char kHex[] = "0123456789abcdef";
    QString text(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        // High nibble first: byte 0xA7 gives "a" then "7".
        text[2 * i] = QLatin1Char(kHex[m_bytes[static_cast<std::size_t>(i)] >> 4]);
        text[2 * i + 1] = QLatin1Char(kHex[m_bytes[static_cast<std::size_t>(i)] & 15]);
    }
    return text;
}

KadId KadId::distanceTo(const KadId& other) const {
    KadId out;
    for (std::size_t i = 0; i < 16; ++i) out.m_bytes[i] = m_bytes[i] ^ other.m_bytes[i];
    return out;
}

std::uint32_t KadId::top32() const {
    return static_cast<std::uint32_t>(m_bytes[0]) << 24 |
           static_cast<std::uint32_t>(m_bytes[1]) << 16 |
           static_cast<std::uint32_t>(m_bytes[2]) << 8 | m_bytes[3];
}

int KadId::leadingZeros() const {
    // Stops at the first nonzero byte: with byte 0 zero and byte 1 equal to 0x10, the result is 8
    // + 3 = 11.
    for (int i = 0; i < 16; ++i)
        if (m_bytes[static_cast<std::size_t>(i)] != 0)
            return 8 * i + std::countl_zero(m_bytes[static_cast<std::size_t>(i)]);
    return 128;
}

std::size_t KadIdHash::operator()(const KadId& id) const {
    std::uint64_t h = 0;
    // The first 8 bytes, the most significant ones, taken in host byte order.
    std::memcpy(&h, id.bytes().data(), 8);
    return static_cast<std::size_t>(h);
}
