#pragma once

#include <QByteArray>

// What a request's Range header asks of a file of a given size.
struct StreamRange {
    enum class Kind {
        Whole,          // no Range header, or one that is not a byte range: the whole file, 200
        Part,           // bytes [begin, end): 206 with Content-Range
        Unsatisfiable,  // no byte of the file: 416
    };
    Kind kind = Kind::Whole;
    qint64 begin = 0;
    qint64 end = 0;  // one past the last byte

    // The range of value (the Range header's value, empty when there is none) in a file of
    // size bytes. "bytes=A-B", "bytes=A-" and the suffix "bytes=-N" are read; a list of ranges
    // is answered with its first range that holds a byte of the file (206, one part), since a
    // player reads one place at a time and hardly any reads a multipart answer; a list of more
    // than kMaxRanges is ignored. A header that does not parse is ignored, as
    // HTTP asks.
    static constexpr int kMaxRanges = 16;
    static StreamRange parse(const QByteArray& value, qint64 size);
};
