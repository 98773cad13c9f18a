#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One file that a StreamServer serves while it arrives: its bytes become ready in any order
// (pieces of a torrent), and readers tell it where they read, so that it can fetch those bytes
// first. Lives on the StreamServer's thread; every call comes from there.
class StreamSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The file's whole size in bytes, known from the start.
    virtual qint64 size() const = 0;
    // The file's name (its last path part), for its content type and the stream's address.
    virtual QString fileName() const = 0;
    // How many bytes from offset on are ready without a gap, at most limit.
    virtual qint64 readyLength(qint64 offset, qint64 limit) const = 0;
    bool isReady(qint64 begin, qint64 end) const {
        return end <= begin || readyLength(begin, end - begin) == end - begin;
    }
    // Up to length ready bytes from offset; empty when they cannot be read (the reader's
    // connection then ends).
    virtual QByteArray read(qint64 offset, qint64 length) = 0;
    // Reader (an id the server gives each connection) now reads from offset: its bytes are the
    // ones to fetch first. Called when a request starts, as the reader advances and while it
    // waits.
    virtual void readerAt(quint64 reader, qint64 offset) = 0;
    // Reader has closed its connection; the source stops fetching for it.
    virtual void readerGone(quint64 reader) { Q_UNUSED(reader); }

signals:
    // More bytes are ready.
    void bytesReady();
};
