#include "engine/kad/KadId.h"

#include <bit>
#include <cstring>

namespace {

std::uint32_t Rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

// One 64-byte block of MD4, as RFC 1320 gives it.
void Md4Block(std::uint32_t state[4], const std::uint8_t* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<std::uint32_t>(block[4 * i]) |
               static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    auto f = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) {
        return (x1 & y) | (~x1 & z);
    };
    auto g = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) {
        return (x1 & y) | (x1 & z) | (y & z);
    };
    auto h = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return x1 ^ y ^ z; };
    static constexpr int kR1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = Rotl(a + f(b, c, d) + x[i], kR1[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static constexpr int kR2[4] = {3, 5, 9, 13};
    static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = Rotl(a + g(b, c, d) + x[kOrder2[i]] + 0x5A827999u, kR2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static constexpr int kR3[4] = {3, 9, 11, 15};
    static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = Rotl(a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kR3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

std::array<std::uint8_t, 16> Md4(const std::uint8_t* data, std::size_t size) {
    std::uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    std::size_t at = 0;
    for (; size - at >= 64; at += 64) Md4Block(state, data + at);
    // The tail, the 0x80 mark, zeros, and the length in bits.
    std::uint8_t tail[128] = {};
    const std::size_t rest = size - at;
    if (rest > 0) std::memcpy(tail, data + at, rest);
    tail[rest] = 0x80;
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t b = 0; b < tailSize; b += 64) Md4Block(state, tail + b);
    std::array<std::uint8_t, 16> digest{};
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    return digest;
}

KadId KadId::FromDigest(const std::uint8_t* digest) {
    KadId id;
    std::memcpy(id.m_bytes.data(), digest, 16);
    return id;
}

KadId KadId::OfKeyword(const QString& word) {
    const QByteArray utf8 = word.toUtf8();
    const auto digest = Md4(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                            static_cast<std::size_t>(utf8.size()));
    return KadId(digest);
}

KadId KadId::FromWire(const std::uint8_t* wire) {
    KadId id;
    for (int i = 0; i < 16; ++i)
        id.m_bytes[static_cast<std::size_t>(i)] = wire[(i & ~3) + 3 - (i & 3)];
    return id;
}

KadId KadId::FromHex(QStringView text) {
    KadId id;
    if (text.size() != 32) return id;
    for (int i = 0; i < 16; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return KadId();
        id.m_bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

void KadId::ToWire(std::uint8_t* out) const {
    for (int i = 0; i < 16; ++i) out[(i & ~3) + 3 - (i & 3)] = m_bytes[static_cast<std::size_t>(i)];
}

QString KadId::ToHex() const {
    static constexpr char kHex[] = "0123456789abcdef";
    QString text(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = QLatin1Char(kHex[m_bytes[static_cast<std::size_t>(i)] >> 4]);
        text[2 * i + 1] = QLatin1Char(kHex[m_bytes[static_cast<std::size_t>(i)] & 15]);
    }
    return text;
}

KadId KadId::Xor(const KadId& other) const {
    KadId out;
    for (std::size_t i = 0; i < 16; ++i) out.m_bytes[i] = m_bytes[i] ^ other.m_bytes[i];
    return out;
}

std::uint32_t KadId::Top32() const {
    return static_cast<std::uint32_t>(m_bytes[0]) << 24 |
           static_cast<std::uint32_t>(m_bytes[1]) << 16 |
           static_cast<std::uint32_t>(m_bytes[2]) << 8 | m_bytes[3];
}

int KadId::LeadingZeros() const {
    for (int i = 0; i < 16; ++i)
        if (m_bytes[static_cast<std::size_t>(i)] != 0)
            return 8 * i + std::countl_zero(m_bytes[static_cast<std::size_t>(i)]);
    return 128;
}

std::size_t KadIdHash::operator()(const KadId& id) const {
    std::uint64_t h = 0;
    std::memcpy(&h, id.bytes().data(), 8);
    return static_cast<std::size_t>(h);
}
