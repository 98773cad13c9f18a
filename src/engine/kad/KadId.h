#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// A 128-bit Kad ID (node ID, keyword target), held as a number: m_bytes[0] is its most
// significant byte. An MD4 digest is such a number read big-endian. On the wire and in
// nodes.dat it goes as four 32-bit little-endian chunks, most significant chunk first, so each
// 4-byte group of the digest appears reversed.
class KadId {
public:
    KadId() = default;
    explicit KadId(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    // The ID of an MD4 digest.
    static KadId fromDigest(const std::uint8_t* digest);
    // The target of a keyword: MD4 of its UTF-8 bytes.
    static KadId ofKeyword(const QString& word);
    // Reads the 16 wire bytes.
    static KadId fromWire(const std::uint8_t* wire);
    // From 32 hex digits of the number; a zero ID when text is no such thing.
    static KadId fromHex(QStringView text);

    void toWire(std::uint8_t* out) const;
    // The digest bytes (the number, most significant byte first).
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    // 32 lower-case hex digits of the number.
    QString toHex() const;

    KadId distanceTo(const KadId& other) const;
    // The most significant 32 bits.
    std::uint32_t top32() const;
    // Bit i counted from the most significant (0..127).
    bool Bit(int i) const { return (m_bytes[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1; }
    // How many leading bits are zero (128 for zero).
    int leadingZeros() const;

    friend bool operator==(const KadId&, const KadId&) = default;
    friend auto operator<=>(const KadId&, const KadId&) = default;  // unsigned, as numbers

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

// Hash for unordered containers.
struct KadIdHash {
    std::size_t operator()(const KadId& id) const;
};
