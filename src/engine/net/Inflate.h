#pragma once

#include <QByteArray>
#include <QByteArrayView>

// What inflating a zlib stream from a peer gave: the bytes, at most the caller's limit, and how
// the stream ended.
struct Inflated {
    enum class End {
        Whole,     // the stream's end and its checksum were read
        Broken,    // damaged, cut short, or no zlib stream at all: the bytes are what it gave
        TooLarge,  // the stream gives more than the limit: the bytes are its first limit bytes
    };
    QByteArray bytes;
    End end = End::Broken;
};

// Inflates the zlib stream (header, deflate data, checksum) at the start of packed, holding at
// most limit bytes of its output whatever the stream claims.
Inflated InflateBounded(QByteArrayView packed, qsizetype limit);
