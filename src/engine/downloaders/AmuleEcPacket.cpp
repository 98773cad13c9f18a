#include "engine/downloaders/AmuleEcPacket.h"

#include "engine/net/Inflate.h"

namespace quimb::downloaders::ec {

namespace {

// Flags no current peer sets: an ID word (never answered by amuled) and the reserved bits.
constexpr std::uint32_t kUnknownFlags = 0xFF7F7F08u | 0x04u;
// Name, type and length of a tag as counted in a parent's length, whatever the numbers' width.
constexpr std::uint64_t kTagHeaderBytes = 2 + 1 + 4;
constexpr std::uint64_t kChildCountBytes = 2;

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void appendBigEndian(QByteArray& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// Reads the numbers and bytes of one payload, never past its end.
class Cursor {
public:
    Cursor(const QByteArray& bytes, bool utf8Numbers) : m_bytes(bytes), m_utf8(utf8Numbers) {}

    bool number(int width, std::uint64_t& value) {
        if (!m_utf8) {
            if (remaining() < width) return false;
            value = 0;
            for (int i = 0; i < width; ++i) value = (value << 8) | byteAt(m_at + i);
            m_at += width;
            return true;
        }
        // One UTF-8 sequence of up to six bytes (31 bits), as amuled writes it: shortest form
        // only, and the value must fit the field.
        if (remaining() < 1) return false;
        const unsigned lead = byteAt(m_at);
        int extra = 0;
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3;
        else if ((lead & 0xFC) == 0xF8)
            extra = 4;
        else if ((lead & 0xFE) == 0xFC)
            extra = 5;
        else
            return false;
        if (remaining() < 1 + extra) return false;
        std::uint64_t v = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int i = 1; i <= extra; ++i) {
            const unsigned next = byteAt(m_at + i);
            if ((next & 0xC0) != 0x80) return false;
            v = (v << 6) | (next & 0x3F);
        }
        static constexpr std::uint64_t kShortest[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
        if (v < kShortest[extra]) return false;
        if (width < 4 && v >> (width * 8) != 0) return false;
        m_at += 1 + extra;
        value = v;
        return true;
    }
    bool bytes(std::uint64_t size, QByteArray& out) {
        if (size > static_cast<std::uint64_t>(remaining())) return false;
        out = m_bytes.mid(m_at, static_cast<qsizetype>(size));
        m_at += static_cast<qsizetype>(size);
        return true;
    }

private:
    qsizetype remaining() const { return m_bytes.size() - m_at; }
    unsigned byteAt(qsizetype at) const { return static_cast<unsigned char>(m_bytes[at]); }

    const QByteArray& m_bytes;
    bool m_utf8;
    qsizetype m_at = 0;
};

// Reads one tag and its subtree; length is the tag's length field.
bool readTag(Cursor& in, int depth, Tag& tag, std::uint64_t& length, QString& error) {
    if (depth > kMaxTagDepth) {
        error = QStringLiteral("tags nested deeper than %1").arg(kMaxTagDepth);
        return false;
    }
    std::uint64_t rawName = 0, type = 0, count = 0;
    if (!in.number(2, rawName) || !in.number(1, type) || !in.number(4, length)) {
        error = QStringLiteral("a tag cut short");
        return false;
    }
    tag.name = static_cast<std::uint16_t>(rawName >> 1);
    tag.type = static_cast<std::uint8_t>(type);
    std::uint64_t childBytes = 0;
    if ((rawName & 1) != 0) {
        if (!in.number(2, count)) {
            error = QStringLiteral("a tag cut short");
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            Tag child;
            std::uint64_t childLength = 0;
            if (!readTag(in, depth + 1, child, childLength, error)) return false;
            childBytes +=
                childLength + kTagHeaderBytes + (child.children.isEmpty() ? 0 : kChildCountBytes);
            tag.children.append(std::move(child));
        }
    }
    if (childBytes > length) {
        error = QStringLiteral("a tag shorter than its children");
        return false;
    }
    if (!in.bytes(length - childBytes, tag.data)) {
        error = QStringLiteral("a tag longer than the packet");
        return false;
    }
    return true;
}

bool unpack(const QByteArray& packed, QByteArray& out, QString& error) {
    Inflated inflated = InflateBounded(packed, static_cast<qsizetype>(kMaxUnpackedBytes));
    switch (inflated.end) {
        case Inflated::End::Whole:
            out = std::move(inflated.bytes);
            return true;
        case Inflated::End::TooLarge:
            error = QStringLiteral("a packed packet larger than %1 MiB unpacked")
                        .arg(kMaxUnpackedBytes >> 20);
            return false;
        case Inflated::End::Broken:
            break;
    }
    error = QStringLiteral("a packed packet that does not unpack");
    return false;
}

void writeTag(QByteArray& out, const Tag& tag);

std::uint64_t tagLength(const Tag& tag) {
    std::uint64_t length = static_cast<std::uint64_t>(tag.data.size());
    for (const Tag& child : tag.children)
        length +=
            tagLength(child) + kTagHeaderBytes + (child.children.isEmpty() ? 0 : kChildCountBytes);
    return length;
}

void writeTag(QByteArray& out, const Tag& tag) {
    const bool parent = !tag.children.isEmpty();
    appendBigEndian(out, (std::uint32_t{tag.name} << 1) | (parent ? 1 : 0), 2);
    appendBigEndian(out, tag.type, 1);
    appendBigEndian(out, tagLength(tag), 4);
    if (parent) {
        appendBigEndian(out, static_cast<std::uint64_t>(tag.children.size()), 2);
        for (const Tag& child : tag.children) writeTag(out, child);
    }
    out.append(tag.data);
}

}  // namespace

const Tag* Tag::child(std::uint16_t wanted) const {
    for (const Tag& tag : children)
        if (tag.name == wanted) return &tag;
    return nullptr;
}

std::optional<std::uint64_t> Tag::number() const {
    const qsizetype size = data.size();
    if (size != 1 && size != 2 && size != 4 && size != 8) return std::nullopt;
    std::uint64_t value = 0;
    for (qsizetype i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

QString Tag::text() const {
    const qsizetype end = data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? data : data.left(end));
}

const Tag* Packet::tag(std::uint16_t wanted) const {
    for (const Tag& t : tags)
        if (t.name == wanted) return &t;
    return nullptr;
}

Tag stringTag(std::uint16_t name, const QByteArray& utf8) {
    Tag tag{name, kTypeString, utf8, {}};
    tag.data.append('\0');
    return tag;
}

Tag numberTag(std::uint16_t name, std::uint64_t value) {
    Tag tag{name, kTypeUint8, {}, {}};
    int width = 1;
    if (value > 0xFFFFFFFFu)
        tag.type = kTypeUint64, width = 8;
    else if (value > 0xFFFF)
        tag.type = kTypeUint32, width = 4;
    else if (value > 0xFF)
        tag.type = kTypeUint16, width = 2;
    appendBigEndian(tag.data, value, width);
    return tag;
}

Tag hashTag(std::uint16_t name, const QByteArray& sixteenBytes) {
    return Tag{name, kTypeHash16, sixteenBytes, {}};
}

Tag emptyTag(std::uint16_t name) {
    return Tag{name, kTypeCustom, {}, {}};
}

QByteArray encodeFrame(const Packet& packet) {
    QByteArray payload;
    appendBigEndian(payload, packet.opcode, 1);
    appendBigEndian(payload, static_cast<std::uint64_t>(packet.tags.size()), 2);
    for (const Tag& tag : packet.tags) writeTag(payload, tag);
    QByteArray frame;
    appendBigEndian(frame, kFlagsBase, 4);
    appendBigEndian(frame, static_cast<std::uint64_t>(payload.size()), 4);
    return frame + payload;
}

bool decodePayload(std::uint32_t flags, const QByteArray& payload, Packet& packet, QString& error) {
    QByteArray unpacked;
    if ((flags & kFlagZlib) != 0 && !unpack(payload, unpacked, error)) return false;
    const QByteArray& bytes = (flags & kFlagZlib) != 0 ? unpacked : payload;
    Cursor in(bytes, (flags & kFlagUtf8Numbers) != 0);
    std::uint64_t opcode = 0, count = 0;
    if (!in.number(1, opcode) || !in.number(2, count)) {
        error = QStringLiteral("a packet cut short");
        return false;
    }
    packet.opcode = static_cast<std::uint8_t>(opcode);
    packet.tags.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        Tag tag;
        std::uint64_t length = 0;
        if (!readTag(in, 1, tag, length, error)) return false;
        packet.tags.append(std::move(tag));
    }
    return true;
}

FrameReader::Result FrameReader::next(Packet& packet, QString& error) {
    if (m_bytes.size() < 4) return Result::NeedMore;
    const std::uint32_t flags = bigEndian32(m_bytes, 0);
    // Checked as soon as there are four bytes, so that a peer speaking something else is
    // known at once.
    if ((flags & 0x60) != kFlagsBase || (flags & kUnknownFlags) != 0) {
        error =
            QStringLiteral("not an aMule EC answer (flags %1)").arg(flags, 8, 16, QLatin1Char('0'));
        return Result::Bad;
    }
    const qsizetype header = (flags & kFlagAccepts) != 0 ? 12 : 8;
    if (m_bytes.size() < header) return Result::NeedMore;
    const std::uint32_t length = bigEndian32(m_bytes, header - 4);
    if (length > kMaxFrameBytes) {
        error = QStringLiteral("an EC packet of %1 bytes, more than %2 MiB")
                    .arg(length)
                    .arg(kMaxFrameBytes >> 20);
        return Result::Bad;
    }
    if (m_bytes.size() - header < static_cast<qsizetype>(length)) return Result::NeedMore;
    const QByteArray payload = m_bytes.mid(header, length);
    m_bytes.remove(0, header + static_cast<qsizetype>(length));
    if (!decodePayload(flags, payload, packet, error)) {
        error = QStringLiteral("a broken EC packet: %1").arg(error);
        return Result::Bad;
    }
    return Result::Frame;
}

}  // namespace quimb::downloaders::ec
