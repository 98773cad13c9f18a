#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reading eD2k data that comes from an untrusted peer: little-endian integers and tags, every
// read checked against the end of the bytes.
namespace ed2k {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_at(data), m_end(data + size) {}

    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_at); }

    // Each returns false, and moves nothing, when fewer bytes remain than it needs.
    bool skip(std::size_t n) {
        if (remaining() < n) return false;
        m_at += n;
        return true;
    }
    bool bytes(std::size_t n, const std::uint8_t*& bytes) {
        bytes = m_at;
        return skip(n);
    }
    bool u8(std::uint8_t& value) { return le(value); }
    bool u16(std::uint16_t& value) { return le(value); }
    bool u32(std::uint32_t& value) { return le(value); }
    bool u64(std::uint64_t& value) { return le(value); }

    template <typename T>
    bool le(T& value) {
        if (remaining() < sizeof(T)) return false;
        value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | m_at[i]);
        m_at += sizeof(T);
        return true;
    }

private:
    const std::uint8_t* m_at;
    const std::uint8_t* m_end;
};

// Tag types, as the type byte gives them once the compact-name bit 0x80 is cleared.
enum TagType : std::uint8_t {
    kTagHash = 0x01,
    kTagString = 0x02,
    kTagUint32 = 0x03,
    kTagFloat = 0x04,
    kTagBool = 0x05,
    kTagBoolArray = 0x06,
    kTagBlob = 0x07,
    kTagUint16 = 0x08,
    kTagUint8 = 0x09,
    kTagBsob = 0x0A,  // Kad
    kTagUint64 = 0x0B,
    kTagShortString1 = 0x11,  // 0x11 to 0x20: a string of (type - 0x10) bytes, no length
    kTagShortString16 = 0x20,
};

// Tag ids used by search answers and server.met files.
enum TagId : int {
    kTagIdName = 0x01,
    kTagIdSize = 0x02,
    kTagIdServerDescription = 0x0B,
    kTagIdSources = 0x15,
    kTagIdCompleteSources = 0x30,
    kTagIdSizeHigh = 0x3A,
};

// One tag as read; every pointer points into the read bytes.
struct Tag {
    int id = -1;  // the one-byte id; -1 for a tag named by a longer name, which no field uses
    const std::uint8_t* name = nullptr;  // the name as written (the id alone in compact form)
    std::size_t nameLength = 0;
    std::uint8_t type = 0;
    bool isInteger = false;
    std::uint64_t integer = 0;
    bool isString = false;
    const std::uint8_t* string = nullptr;
    std::size_t stringLength = 0;
    // The value's bytes for the other types (hash, float, bool, bool array, blob, bsob).
    const std::uint8_t* value = nullptr;
    std::size_t valueLength = 0;
};

// Which tags a reader takes: eD2k servers' answers and server.met files also use compact names
// and short strings; Kad packets use neither, but have the bsob type.
enum class TagForm { Ed2k, Kad };

enum class TagResult {
    Read,
    CutShort,     // the bytes end inside the tag
    UnknownType,  // no way to know the value's size: nothing after it can be read
};

// Reads one tag: the type byte; in eD2k form with 0x80 set a one-byte id, else a 16-bit name
// length and the name (a length of 1 is a one-byte id); then the value as the type says. A type
// the form does not have is UnknownType.
TagResult ReadTag(ByteReader& reader, Tag& tag, TagForm form = TagForm::Ed2k);

}  // namespace ed2k
