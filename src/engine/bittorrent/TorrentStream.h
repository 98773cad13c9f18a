#pragma once

#include <QFile>
#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <libtorrent/torrent_handle.hpp>
#include <memory>
#include <vector>

#include "engine/bittorrent/PlayCache.h"
#include "engine/bittorrent/StreamSource.h"
#include "engine/bittorrent/TorrentSessionSettings.h"
#include "engine/search/TorrentTools.h"

class NetworkThread;
class TorrentSession;

// What a play is asked to play.
struct TorrentStreamRequest {
    QString link;                 // a magnet link, or an http(s) link to a .torrent file
    bool linkIsDownload = false;  // an indexer gave link as the torrent's download
    int fileIndex = -1;           // the torrent's file to play; -1: the largest video file
    int timeoutMs = 60000;        // for the metadata
    PlayCacheSettings cache;
    TorrentSessionSettings session;  // for the session, when this play makes it
    QString caFile;                  // HTTPS authorities besides the system's
};

// One torrent's file downloaded while it is read: the torrent is added to the program's
// session (metadata first, no file wanted, nothing written), the file to play chosen (the one
// asked for, else the largest video file, else the largest), every file's path made safe
// inside the play cache, and then only that file is downloaded. Its first and last pieces
// come first (containers keep their index at either end), then a window of deadlines
// (set_piece_deadline) a few seconds ahead of each reader, which moves when a reader seeks;
// never sequential mode, so the rest of the file still comes rarest first. Deadlines are set
// only while the torrent cannot complete (libtorrent 2.0.8 crashes otherwise, see
// m_withDeadlines): one piece before the file's tail waits unwanted until a reader needs it. Bytes
// are read from the file in the cache once their piece has passed its hash check. Destroying it
// removes the torrent from the session; its files stay in the cache. Lives on the network thread.
class TorrentStream : public StreamSource {
    Q_OBJECT
public:
    // Bytes ahead of a reader that get deadlines, and how far apart the deadlines are.
    static constexpr qint64 kWindowBytes = 8 << 20;
    static constexpr int kMinWindowPieces = 4;
    static constexpr int kMaxWindowPieces = 64;
    static constexpr int kDeadlineStepMs = 150;
    // Pieces after the most needed one that come before the rest of a window.
    static constexpr int kNextPieces = 3;
    // The ends of the file fetched first.
    static constexpr qint64 kHeadBytes = 2 << 20;
    static constexpr qint64 kTailBytes = 1 << 20;

    TorrentStream(NetworkThread& network, TorrentStreamRequest request, QObject* parent = nullptr);
    ~TorrentStream() override;

    void start();
    // Removes the torrent from the session; no signal follows.
    void stop();
    const TorrentStreamFile& file() const { return m_file; }
    TorrentStreamState state() const;

    qint64 size() const override { return m_file.size; }
    QString fileName() const override;
    qint64 readyLength(qint64 offset, qint64 limit) const override;
    QByteArray read(qint64 offset, qint64 length) override;
    void readerAt(quint64 reader, qint64 offset) override;
    void readerGone(quint64 reader) override;

signals:
    // The file is chosen and downloading: size() and read() answer from now on.
    void ready(const TorrentStreamFile& file);
    // About once a second, and when the file becomes ready.
    void stateChanged(const TorrentStreamState& state);
    // Something the user should know that does not stop the play (the cache's limit).
    void notice(const QString& text);
    void failed(const QString& reason, TorrentStreamFailure failure);

private:
    void addTorrent(lt::add_torrent_params params);
    void onAlert(lt::alert* alert);
    void metadataKnown();
    void beginDownload();
    // Whether the torrent can become complete: every piece it lacks is wanted.
    bool torrentCanComplete() const;
    // Leaves one piece of the file unwanted, so that the torrent cannot complete while
    // deadlines are set.
    void holdBackPiece();
    bool onlyHeldPieceMissing() const;
    void refreshHave();
    void pieceFinished(int piece);
    void flushWrites();
    void writesFlushed();
    void moveDeadlines();
    // Deadlines for the pieces wanted first, when the torrent has them.
    void placeDeadlines();
    void fail(const QString& reason, TorrentStreamFailure failure = TorrentStreamFailure::Failed);
    // The torrent's offset of the file's byte at offset, and the piece that holds it.
    qint64 torrentOffset(qint64 offset) const { return m_fileOffset + offset; }
    int pieceAt(qint64 offset) const {
        return static_cast<int>(torrentOffset(offset) / m_pieceLength);
    }
    int headPieces() const {
        return static_cast<int>(std::max<qint64>(kHeadBytes / m_pieceLength, 1));
    }
    int tailPieces() const {
        return static_cast<int>(std::max<qint64>(kTailBytes / m_pieceLength, 1));
    }

    NetworkThread& m_network;
    TorrentStreamRequest m_request;
    PlayCache m_cache;
    QPointer<TorrentSession> m_session;
    lt::torrent_handle m_handle;
    bool m_added = false;
    bool m_ended = false;
    int m_fetch = 0;
    QTimer m_deadline;  // for the metadata
    QTimer m_report;    // the state, once a second
    QString m_entry;    // the torrent's folder in the cache
    TorrentStreamFile m_file;
    int m_pendingRenames = 0;
    bool m_downloading = false;
    qint64 m_fileOffset = 0;  // in the torrent
    qint64 m_pieceLength = 0;
    qint64 m_totalSize = 0;
    int m_firstPiece = 0;
    int m_lastPiece = -1;
    std::vector<int> m_unflushed;       // pieces passed, their writes not yet known done
    std::vector<int> m_flushingPieces;  // pieces whose writes the flush under way waits for
    bool m_flushing = false;
    std::vector<bool> m_have;          // by piece, the file's pieces only are kept up to date
    QHash<quint64, qint64> m_readers;  // reader -> where it reads
    QList<int> m_deadlines;            // pieces wanted first now, most needed first
    // Deadlines: a deadline set while no piece has one makes libtorrent 2.0.8 cancel the other
    // requests a moment later on its thread, and if the torrent has become complete by then,
    // that cancel reads the piece picker a complete torrent no longer has and crashes the
    // program. So they are set only while the torrent cannot complete: a piece of this file is
    // held back (unwanted) until a reader needs it or it is all the file lacks, or a piece of
    // another file is missing. Wanting it is asked after every deadline set before it, so each
    // of their cancels runs before the piece can come.
    bool m_withDeadlines = false;
    int m_heldPiece = -1;
    QFile m_data;
};
