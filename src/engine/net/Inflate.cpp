#include "engine/net/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

Inflated InflateBounded(QByteArrayView packed, qsizetype limit) {
    Inflated out;
    if (packed.size() > std::numeric_limits<uInt>::max()) return out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return out;
    // One byte past the limit tells a stream that gives more from one that gives just that.
    const qsizetype room = limit + 1;
    // The area grows as the output needs it: a small stream costs little whatever the limit.
    out.bytes.resize(std::min(room, std::max<qsizetype>(4096, 4 * packed.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    qsizetype produced = 0;
    int status = Z_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + produced);
        stream.avail_out = static_cast<uInt>(out.bytes.size() - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = out.bytes.size() - static_cast<qsizetype>(stream.avail_out);
        // The end, an error, or nothing more to take (Z_BUF_ERROR once the input runs out).
        if (status != Z_OK) break;
        if (stream.avail_out > 0) continue;
        if (out.bytes.size() == room) break;
        out.bytes.resize(std::min(room, 2 * out.bytes.size()));
    }
    inflateEnd(&stream);
    out.end = produced > limit         ? Inflated::End::TooLarge
              : status == Z_STREAM_END ? Inflated::End::Whole
                                       : Inflated::End::Broken;
    out.bytes.resize(std::min(produced, limit));
    return out;
}
