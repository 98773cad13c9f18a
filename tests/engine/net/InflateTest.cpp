/*
 * Checks that InflateBounded unpacks zlib streams up to a byte limit and reports how each stream
 * ended. A table of cases covers whole streams, streams over the limit, cut or corrupted streams,
 * bad headers and empty input. Each case compares the End value and the bytes given against the
 * plain text. Where a stream is cut midway, only a proper prefix of the plain text is required.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <QByteArray>

#include "engine/net/Inflate.h"

namespace {

// Wraps plain text in a zlib stream at the strongest level. compressBound gives the worst-case
// output size, and compress2 writes the real size back into size, which the resize then keeps.
QByteArray Packed(const QByteArray& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uLong>(plain.size()),
              Z_BEST_COMPRESSION);
    packed.resize(static_cast<qsizetype>(size));
    return packed;
}

}  // namespace

// What a peer's stream gives, and how it ended, at the edges of the limit and of the stream.
TEST(InflateBounded, GivesAtMostTheLimitAndTellsHowTheStreamEnded) {
    // Large enough to outgrow the first output area several times.
    QByteArray plain;
    // Appends multiples of 7919, each followed by a space ("0 ", "7919 ", "15838 ", …), until the
    // text reaches 300000 bytes, so it compresses but is not trivial.
    for (int i = 0; plain.size() < 300000; ++i) plain += QByteArray::number(i * 7919) + ' ';
    const QByteArray packed = Packed(plain);
    QByteArray badChecksum = packed;
    // A zlib stream ends with its 4-byte checksum, so flipping the lowest bit of the last byte
    // leaves the data whole. The whole plain text still comes out, yet the end must be Broken.
    badChecksum[badChecksum.size() - 1] = static_cast<char>(badChecksum.back() ^ 1);
    // A header that asks for a preset dictionary, which no peer can give.
    const QByteArray dictionary = QByteArray("\x78\xBB", 2) + packed.mid(2);
    using End = Inflated::End;
    // In each case, limit is the most bytes InflateBounded may give. With a limit of 4, the first
    // 4 plain bytes come out, with TooLarge.
    const struct {
        const char* name;
        QByteArray packed;
        qsizetype limit;
        End end;
        QByteArray bytes;
        bool startOnly = false;  // bytes: some of the start, as much as arrived
    } cases[] = {
        {"a whole stream under the limit", packed, plain.size() + 1, End::Whole, plain},
        {"a whole stream of just the limit", packed, plain.size(), End::Whole, plain},
        {"one byte more than the limit", packed, plain.size() - 1, End::TooLarge, plain.chopped(1)},
        {"far more than the limit", packed, 4, End::TooLarge, plain.first(4)},
        {"bytes after the stream's end", packed + "trailing", plain.size(), End::Whole, plain},
        {"an empty stream", Packed({}), 10, End::Whole, {}},
        {"cut inside the checksum", packed.chopped(2), plain.size(), End::Broken, plain},
        {"a wrong checksum", badChecksum, plain.size(), End::Broken, plain},
        {"cut halfway", packed.first(packed.size() / 2), plain.size(), End::Broken, plain, true},
        {"no zlib header", QByteArray("\x78\x00junk", 6), 100, End::Broken, {}},
        {"a preset dictionary", dictionary, 100, End::Broken, {}},
        {"nothing", {}, 100, End::Broken, {}},
    };
    for (const auto& c : cases) {
        const Inflated inflated = InflateBounded(c.packed, c.limit);
        EXPECT_EQ(inflated.end, c.end) << c.name;
        // How far a half stream inflates depends on the compressor's blocks, so the check asks for
        // a non-empty proper prefix of the plain text instead of exact bytes.
        if (c.startOnly) {
            EXPECT_GT(inflated.bytes.size(), 0) << c.name;
            EXPECT_LT(inflated.bytes.size(), c.bytes.size()) << c.name;
            EXPECT_TRUE(c.bytes.startsWith(inflated.bytes)) << c.name;
        } else {
            EXPECT_EQ(inflated.bytes, c.bytes) << c.name;
        }
    }
}
