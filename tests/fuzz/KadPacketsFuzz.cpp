// The Kad datagram readers and nodes.dat on arbitrary bytes: the first byte chooses which.
// Every reader must stay inside the bytes, and what it reads must make rows or nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/kad/KadPackets.h"
#include "engine/kad/KadRules.h"
#include "engine/kad/NodesDat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    ++data;
    --size;
    if (choice & 1) {
        const kad::NodesDat dat = kad::ReadNodesDat(data, size);
        if (dat.contacts.size() * 25 > size) __builtin_trap();
        return 0;
    }
    const auto datagram = kad::ReadDatagram(data, size);
    if (!datagram) return 0;
    if (datagram->payload.size() > kad::kMaxInflated) __builtin_trap();
    const std::vector<std::uint8_t>& payload = datagram->payload;
    kad::ReadBootstrapRes(payload);
    kad::ReadHello(payload);
    kad::ReadReq(payload);
    kad::ReadRes(payload);
    kad::ReadSearchKeyReq(payload);
    if (const auto res = kad::ReadSearchRes(payload)) {
        for (const kad::SearchEntry& entry : res->entries) {
            const auto row = kad::RowOfEntry(entry, QStringLiteral("kad"));
            if (row && (row->name.isEmpty() || !row->link.startsWith(QStringLiteral("ed2k://"))))
                __builtin_trap();
        }
    }
    return 0;
}
