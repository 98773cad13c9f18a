#include "engine/ed2k/Ed2kTags.h"

namespace ed2k {

namespace {

TagResult Done(bool ok) {
    return ok ? TagResult::Read : TagResult::CutShort;
}

}  // namespace

TagResult ReadTag(ByteReader& reader, Tag& tag, TagForm form) {
    tag = Tag{};
    std::uint8_t type = 0;
    if (!reader.u8(type)) return TagResult::CutShort;
    if ((type & 0x80) != 0 && form == TagForm::Ed2k) {
        type &= 0x7F;
        if (!reader.bytes(1, tag.name)) return TagResult::CutShort;
        tag.nameLength = 1;
        tag.id = tag.name[0];
    } else {
        std::uint16_t nameLength = 0;
        if (!reader.u16(nameLength) || !reader.bytes(nameLength, tag.name))
            return TagResult::CutShort;
        tag.nameLength = nameLength;
        if (nameLength == 1) tag.id = tag.name[0];
    }
    tag.type = type;

    // Integers of every width read alike.
    auto integer = [&reader, &tag](auto value) {
        const bool ok = reader.le(value);
        tag.isInteger = true;
        tag.integer = value;
        return Done(ok);
    };
    auto value = [&reader, &tag](std::size_t length) {
        tag.valueLength = length;
        return Done(reader.bytes(length, tag.value));
    };
    switch (type) {
        case kTagUint8:
            return integer(std::uint8_t{});
        case kTagUint16:
            return integer(std::uint16_t{});
        case kTagUint32:
            return integer(std::uint32_t{});
        case kTagUint64:
            return integer(std::uint64_t{});
        case kTagString: {
            std::uint16_t length = 0;
            if (!reader.u16(length)) return TagResult::CutShort;
            tag.isString = true;
            tag.stringLength = length;
            return Done(reader.bytes(length, tag.string));
        }
        case kTagHash:
            return value(16);
        case kTagFloat:
            return value(4);
        case kTagBool:
            return value(1);
        case kTagBoolArray: {
            std::uint16_t bits = 0;
            if (!reader.u16(bits)) return TagResult::CutShort;
            return value(bits / 8u + 1u);
        }
        case kTagBlob: {
            std::uint32_t length = 0;
            if (!reader.u32(length)) return TagResult::CutShort;
            return value(length);
        }
        case kTagBsob: {
            if (form != TagForm::Kad) return TagResult::UnknownType;
            std::uint8_t length = 0;
            if (!reader.u8(length)) return TagResult::CutShort;
            return value(length);
        }
        default:
            break;
    }
    if (form == TagForm::Ed2k && type >= kTagShortString1 && type <= kTagShortString16) {
        tag.isString = true;
        tag.stringLength = type - 0x10u;
        return Done(reader.bytes(tag.stringLength, tag.string));
    }
    return TagResult::UnknownType;
}

}  // namespace ed2k
