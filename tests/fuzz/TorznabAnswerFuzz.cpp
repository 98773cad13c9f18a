// A Torznab indexer's answer and capabilities, on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "engine/torznab/TorznabAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TorznabAnswer answer = ReadTorznabAnswer(bytes, 1000);
    // Every row comes from an item, keeps within the bound, and has a name and a link.
    if (answer.rows.size() > answer.items || answer.rows.size() > 1000) __builtin_trap();
    for (const SearchResult& row : answer.rows) {
        if (row.name.isEmpty() || row.link.isEmpty()) __builtin_trap();
        if (!row.infoHash.isEmpty() && row.infoHash.size() != 40) __builtin_trap();
        if (row.sources != row.seeders) __builtin_trap();
    }
    const TorznabCaps caps = ReadTorznabCaps(bytes);
    for (const TorznabCategory& category : caps.categories)
        if (category.id.isEmpty()) __builtin_trap();
    return 0;
}
