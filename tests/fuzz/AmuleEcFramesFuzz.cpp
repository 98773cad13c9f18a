// aMule EC frames on arbitrary bytes, arriving in pieces whose size the first byte chooses:
// plain, packed and UTF-8-number payloads, cut anywhere.
#include <cstddef>
#include <cstdint>

#include "engine/downloaders/AmuleEcPacket.h"

namespace ec = quimb::downloaders::ec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    ec::FrameReader reader;
    ec::Packet packet;
    QString error;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = size - at < piece ? size - at : piece;
        reader.append(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
        for (;;) {
            const auto result = reader.next(packet, error);
            if (result == ec::FrameReader::Result::Bad) {
                if (error.isEmpty()) __builtin_trap();
                return 0;
            }
            if (result == ec::FrameReader::Result::NeedMore) break;
            for (const ec::Tag& tag : packet.tags) {
                (void)tag.number();
                (void)tag.text();
            }
        }
    }
    return 0;
}
