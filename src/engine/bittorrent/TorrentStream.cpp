#include "engine/bittorrent/TorrentStream.h"

#include <QFileInfo>
#include <algorithm>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/bittorrent/SafeCachePath.h"
#include "engine/bittorrent/TorrentFileFetch.h"
#include "engine/bittorrent/TorrentMetadata.h"
#include "engine/bittorrent/TorrentSession.h"
#include "engine/net/HttpFetcher.h"
#include "engine/net/NetworkThread.h"
#include "engine/results/LinkKind.h"
#include "engine/search/RowConstraints.h"

namespace {

QString BestHash(const lt::info_hash_t& hashes) {
    return hashes.has_v1() ? InfoHashHex(hashes.v1) : InfoHashHex(hashes.v2);
}

}  // namespace

TorrentStream::TorrentStream(NetworkThread& network, TorrentStreamRequest request, QObject* parent)
    : StreamSource(parent),
      m_network(network),
      m_request(std::move(request)),
      m_cache(m_request.cache) {
    // Children, so that they move to the network thread with the stream.
    m_deadline.setParent(this);
    m_report.setParent(this);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no metadata within %1 s").arg(m_request.timeoutMs / 1000.0),
             TorrentStreamFailure::TimedOut);
    });
    m_report.setInterval(1000);
    connect(&m_report, &QTimer::timeout, this, [this] { emit stateChanged(state()); });
}

TorrentStream::~TorrentStream() {
    stop();
}

void TorrentStream::start() {
    m_deadline.start(m_request.timeoutMs);
    const LinkKind kind = KindOfLink(m_request.link, m_request.linkIsDownload);
    if (kind == LinkKind::Magnet) {
        lt::error_code ec;
        lt::add_torrent_params params = lt::parse_magnet_uri(m_request.link.toStdString(), ec);
        if (ec)
            return fail(QStringLiteral("the magnet link cannot be read (%1)")
                            .arg(QString::fromStdString(ec.message())));
        return addTorrent(std::move(params));
    }
    if (kind != LinkKind::TorrentFile)
        return fail(QStringLiteral("neither a magnet link nor a link to a .torrent file"));
    m_fetch = FetchTorrentFile(*m_network.http(), m_request.link, m_request.timeoutMs,
                               m_request.caFile, [this](const TorrentFileFetch& fetch) {
                                   m_fetch = 0;
                                   if (!fetch.info)
                                       return fail(fetch.error, fetch.timedOut
                                                                    ? TorrentStreamFailure::TimedOut
                                                                    : TorrentStreamFailure::Failed);
                                   lt::add_torrent_params params;
                                   params.ti = fetch.info;
                                   params.info_hashes = params.ti->info_hashes();
                                   addTorrent(std::move(params));
                               });
}

void TorrentStream::addTorrent(lt::add_torrent_params params) {
    m_session = TorrentSession::on(m_network, m_request.session);
    // Requests queued at a peer are served first come, first served: a piece a player needs now
    // waits behind them. A second of them keeps a peer busy without making a seek wait long.
    lt::settings_pack streaming;
    streaming.set_int(lt::settings_pack::request_queue_time, 1);
    // A seed hangs up while no file is wanted (before the metadata is read): it is called
    // again at once rather than after the usual minute.
    streaming.set_int(lt::settings_pack::min_reconnect_time, 1);
    streaming.set_bool(lt::settings_pack::close_redundant_connections, false);
    streaming.set_int(lt::settings_pack::initial_picker_threshold, 0);
    m_session->native().apply_settings(streaming);
    connect(m_session, &TorrentSession::alertPosted, this, &TorrentStream::onAlert);
    if (m_session->find(params.info_hashes).is_valid())
        return fail(QStringLiteral("this torrent is already being fetched or played"));
    QString error;
    m_entry = m_cache.entryFolder(BestHash(params.info_hashes), &error);
    if (m_entry.isEmpty()) return fail(error);
    // Older plays make room for this one; what it needs is known with the metadata.
    const QString entryName = QFileInfo(m_entry).fileName();
    if (const QString text = PlayCacheTrimText(m_cache.makeRoom(0, {entryName})); !text.isEmpty())
        emit notice(text);
    params.save_path = m_entry.toStdString();
    // No file is wanted until the file to play is chosen and every path is made safe: nothing
    // is written, and the peers found for the metadata stay connected (in upload mode a seed
    // would hang up and have to be found again).
    params.flags |= lt::torrent_flags::default_dont_download;
    params.flags &= ~lt::torrent_flags::auto_managed;
    params.flags &= ~lt::torrent_flags::paused;
    params.flags &= ~lt::torrent_flags::sequential_download;
    const bool withMetadata = params.ti != nullptr;
    m_handle = m_session->add(std::move(params), &error);
    if (!m_handle.is_valid())
        return fail(QStringLiteral("libtorrent refuses the torrent (%1)").arg(error));
    m_added = true;
    m_report.start();
    if (withMetadata) metadataKnown();
}

void TorrentStream::onAlert(lt::alert* alert) {
    // alert_cast takes exact types only: the base of every torrent's alert needs dynamic_cast.
    const auto* about = dynamic_cast<const lt::torrent_alert*>(alert);
    if (about == nullptr || m_ended || !m_handle.is_valid() || about->handle != m_handle) return;
    if (lt::alert_cast<lt::metadata_received_alert>(alert) != nullptr) {
        metadataKnown();
    } else if (lt::alert_cast<lt::file_renamed_alert>(alert) != nullptr) {
        if (m_pendingRenames > 0 && --m_pendingRenames == 0) beginDownload();
    } else if (const auto* renameFailed = lt::alert_cast<lt::file_rename_failed_alert>(alert)) {
        fail(QStringLiteral("cannot place a file of the torrent in the play cache (%1)")
                 .arg(QString::fromStdString(renameFailed->error.message())));
    } else if (const auto* finished = lt::alert_cast<lt::piece_finished_alert>(alert)) {
        pieceFinished(static_cast<int>(finished->piece_index));
    } else if (lt::alert_cast<lt::cache_flushed_alert>(alert) != nullptr) {
        writesFlushed();
    } else if (lt::alert_cast<lt::torrent_checked_alert>(alert) != nullptr) {
        if (!m_downloading) return;
        if (m_heldPiece >= 0)
            m_handle.piece_priority(lt::piece_index_t(m_heldPiece), lt::dont_download);
        // Pieces found on disk may leave the torrent nothing to fetch but what is wanted.
        if (m_withDeadlines && torrentCanComplete()) {
            m_withDeadlines = false;
            placeDeadlines();
        }
        refreshHave();
        moveDeadlines();
    } else if (const auto* fileError = lt::alert_cast<lt::file_error_alert>(alert)) {
        fail(QStringLiteral("cannot write the file in the play cache (%1)")
                 .arg(QString::fromStdString(fileError->error.message())));
    } else if (const auto* torrentError = lt::alert_cast<lt::torrent_error_alert>(alert)) {
        fail(QStringLiteral("the torrent stopped (%1)")
                 .arg(QString::fromStdString(torrentError->error.message())));
    }
}

void TorrentStream::metadataKnown() {
    if (m_ended || !m_file.path.isEmpty()) return;
    m_deadline.stop();
    const std::shared_ptr<const lt::torrent_info> info = m_handle.torrent_file();
    if (!info) return fail(QStringLiteral("the torrent's metadata cannot be read"));
    const lt::file_storage& files = info->files();
    // The files, pad files left out; the one asked for, else the largest video, else the
    // largest.
    std::vector<lt::file_index_t> real;
    for (const lt::file_index_t index : files.file_range())
        if (!files.pad_file_at(index)) real.push_back(index);
    m_file.fileCount = static_cast<int>(real.size());
    int chosen = -1;
    if (m_request.fileIndex >= 0) {
        const lt::file_index_t asked(m_request.fileIndex);
        if (m_request.fileIndex >= files.num_files() || files.pad_file_at(asked))
            return fail(QStringLiteral("the torrent has no file %1 (it has files 0 to %2)")
                            .arg(m_request.fileIndex)
                            .arg(files.num_files() - 1),
                        TorrentStreamFailure::NoSuchFile);
        chosen = m_request.fileIndex;
    } else {
        const auto largest = [&](bool videoOnly) {
            int best = -1;
            for (const lt::file_index_t index : real) {
                const QString name = QString::fromStdString(files.file_name(index).to_string());
                if (videoOnly && ExtensionGroupOf(name) != ExtensionGroup::Video) continue;
                if (best < 0 || files.file_size(index) > files.file_size(lt::file_index_t(best)))
                    best = static_cast<int>(index);
            }
            return best;
        };
        chosen = largest(true);
        if (chosen < 0) chosen = largest(false);
        if (chosen < 0) return fail(QStringLiteral("the torrent holds no file"));
    }

    // Every file's path made safe, and each that differs renamed before anything is written.
    QStringList untrusted;
    for (const lt::file_index_t index : real)
        untrusted << QString::fromStdString(files.file_path(index));
    const QStringList safe = SafeRelativePaths(untrusted);
    for (std::size_t i = 0; i < real.size(); ++i) {
        if (static_cast<int>(real[i]) == chosen) m_file.path = safe[static_cast<qsizetype>(i)];
        if (safe[static_cast<qsizetype>(i)] == untrusted[static_cast<qsizetype>(i)]) continue;
        m_handle.rename_file(real[i], safe[static_cast<qsizetype>(i)].toStdString());
        ++m_pendingRenames;
    }
    const lt::file_index_t index(chosen);
    m_file.index = chosen;
    m_file.name = CutUtf8(QString::fromStdString(info->name()), torrent_bounds::kMaxNameBytes);
    m_file.size = files.file_size(index);
    m_file.localPath = m_entry + u'/' + m_file.path;
    m_fileOffset = files.file_offset(index);
    m_pieceLength = files.piece_length();
    m_totalSize = files.total_size();
    m_firstPiece = static_cast<int>(m_fileOffset / m_pieceLength);
    m_lastPiece =
        static_cast<int>((m_fileOffset + std::max<qint64>(m_file.size, 1) - 1) / m_pieceLength);
    m_have.assign(static_cast<std::size_t>(files.num_pieces()), false);
    if (const QString text =
            PlayCacheTrimText(m_cache.makeRoom(m_file.size, {QFileInfo(m_entry).fileName()}));
        !text.isEmpty())
        emit notice(text);
    if (m_pendingRenames == 0) beginDownload();
}

void TorrentStream::beginDownload() {
    if (m_ended || m_downloading) return;
    m_downloading = true;
    const std::shared_ptr<const lt::torrent_info> info = m_handle.torrent_file();
    std::vector<lt::download_priority_t> priorities(
        static_cast<std::size_t>(info->files().num_files()), lt::dont_download);
    priorities[static_cast<std::size_t>(m_file.index)] = lt::default_priority;
    m_handle.prioritize_files(priorities);
    refreshHave();
    holdBackPiece();
    m_withDeadlines = !torrentCanComplete();
    moveDeadlines();
    m_handle.resume();
    emit ready(m_file);
    emit stateChanged(state());
}

bool TorrentStream::torrentCanComplete() const {
    const lt::torrent_status status = m_handle.status(lt::torrent_handle::query_pieces);
    for (int piece = 0; piece < status.pieces.size(); ++piece) {
        const bool fetched = piece >= m_firstPiece && piece <= m_lastPiece && piece != m_heldPiece;
        if (!fetched && !status.pieces.get_bit(lt::piece_index_t(piece))) return false;
    }
    return true;
}

void TorrentStream::holdBackPiece() {
    // The piece before the file's tail: a reader from the start reaches it last.
    const int piece = m_lastPiece - tailPieces();
    if (piece < m_firstPiece + headPieces() || m_have[static_cast<std::size_t>(piece)]) return;
    m_heldPiece = piece;
    m_handle.piece_priority(lt::piece_index_t(piece), lt::dont_download);
}

bool TorrentStream::onlyHeldPieceMissing() const {
    for (int piece = m_firstPiece; piece <= m_lastPiece; ++piece)
        if (piece != m_heldPiece && !m_have[static_cast<std::size_t>(piece)]) return false;
    return true;
}

void TorrentStream::refreshHave() {
    bool more = false;
    for (int piece = m_firstPiece; piece <= m_lastPiece; ++piece) {
        const auto at = static_cast<std::size_t>(piece);
        if (!m_have[at] && m_handle.have_piece(lt::piece_index_t(piece))) {
            m_have[at] = true;
            more = true;
        }
    }
    if (more) emit bytesReady();
}

void TorrentStream::pieceFinished(int piece) {
    if (piece < 0 || static_cast<std::size_t>(piece) >= m_have.size()) return;
    m_deadlines.removeOne(piece);
    if (piece >= m_firstPiece && piece <= m_lastPiece) moveDeadlines();
    // A piece passes its hash check before its blocks are all in the file: it is read once
    // libtorrent says the writes asked before are done.
    m_unflushed.push_back(piece);
    if (!m_flushing) flushWrites();
}

void TorrentStream::flushWrites() {
    m_flushing = true;
    m_flushingPieces.swap(m_unflushed);
    m_unflushed.clear();
    m_handle.flush_cache();
}

void TorrentStream::writesFlushed() {
    if (!m_flushing) return;
    m_flushing = false;
    bool more = false;
    for (const int piece : m_flushingPieces) {
        m_have[static_cast<std::size_t>(piece)] = true;
        more = more || (piece >= m_firstPiece && piece <= m_lastPiece);
    }
    m_flushingPieces.clear();
    if (m_heldPiece >= 0 && onlyHeldPieceMissing()) moveDeadlines();
    if (!m_unflushed.empty()) flushWrites();
    if (more) emit bytesReady();
}

void TorrentStream::moveDeadlines() {
    if (!m_downloading || m_ended) return;
    // Pieces in order of need: each reader's window, then the file's ends.
    QList<int> wanted;
    const auto want = [&](int piece) {
        if (piece < m_firstPiece || piece > m_lastPiece) return;
        if (m_have[static_cast<std::size_t>(piece)] || wanted.contains(piece)) return;
        wanted << piece;
    };
    const int window = std::clamp(static_cast<int>(kWindowBytes / m_pieceLength), kMinWindowPieces,
                                  kMaxWindowPieces);
    for (const qint64 offset : std::as_const(m_readers)) {
        const int from = pieceAt(std::min(offset, std::max<qint64>(m_file.size - 1, 0)));
        for (int piece = from; piece < from + window; ++piece) want(piece);
    }
    for (int piece = m_firstPiece; piece < m_firstPiece + headPieces(); ++piece) want(piece);
    for (int piece = m_lastPiece - tailPieces() + 1; piece <= m_lastPiece; ++piece) want(piece);

    std::vector<std::pair<lt::piece_index_t, lt::download_priority_t>> priorities;
    if (m_heldPiece >= 0 && (wanted.contains(m_heldPiece) || onlyHeldPieceMissing())) {
        // The piece held back is needed: unless another file's piece is missing, the torrent
        // can complete from now on, and no deadline is set again.
        if (!wanted.contains(m_heldPiece))
            priorities.emplace_back(lt::piece_index_t(m_heldPiece), lt::default_priority);
        m_heldPiece = -1;
        m_withDeadlines = m_withDeadlines && !torrentCanComplete();
    } else if (wanted == m_deadlines) {
        return;
    }
    // The picker takes higher priorities first and picks at random among equals, so the piece
    // a reader waits for comes alone on top, the next few below it, the rest of what is wanted
    // below them: with one slow seed, a window of equals would bring the first piece last.
    // Deadlines order the requests inside each level. Pieces no reader needs any longer (after
    // a seek) go back to the rest of the file.
    const auto priorityAt = [&](qsizetype rank) {
        if (rank == 0) return lt::top_priority;
        return rank < kNextPieces + 1 ? lt::download_priority_t(6) : lt::download_priority_t(5);
    };
    for (const int piece : std::as_const(m_deadlines))
        if (!wanted.contains(piece))
            priorities.emplace_back(lt::piece_index_t(piece), lt::default_priority);
    for (qsizetype rank = 0; rank < wanted.size(); ++rank) {
        const qsizetype before = m_deadlines.indexOf(wanted[rank]);
        if (before < 0 || priorityAt(before) != priorityAt(rank))
            priorities.emplace_back(lt::piece_index_t(wanted[rank]), priorityAt(rank));
    }
    m_handle.prioritize_pieces(priorities);
    m_deadlines = wanted;
    placeDeadlines();
}

void TorrentStream::placeDeadlines() {
    m_handle.clear_piece_deadlines();
    if (!m_withDeadlines) return;
    for (qsizetype i = 0; i < m_deadlines.size(); ++i)
        m_handle.set_piece_deadline(lt::piece_index_t(m_deadlines[i]),
                                    static_cast<int>(i) * kDeadlineStepMs);
}

QString TorrentStream::fileName() const {
    return QFileInfo(m_file.path).fileName();
}

qint64 TorrentStream::readyLength(qint64 offset, qint64 limit) const {
    if (!m_downloading || offset < 0 || offset >= m_file.size || limit <= 0) return 0;
    const qint64 end = std::min(offset + limit, m_file.size);
    qint64 reached = offset;
    for (int piece = pieceAt(offset); reached < end; ++piece) {
        if (!m_have[static_cast<std::size_t>(piece)]) break;
        reached = std::min<qint64>((piece + 1) * m_pieceLength - m_fileOffset, end);
    }
    return reached - offset;
}

QByteArray TorrentStream::read(qint64 offset, qint64 length) {
    if (!m_data.isOpen()) {
        m_data.setFileName(m_file.localPath);
        // Unbuffered: a read-ahead would keep bytes of pieces that have not come yet.
        if (!m_data.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    }
    if (!m_data.seek(offset)) return {};
    return m_data.read(length);
}

void TorrentStream::readerAt(quint64 reader, qint64 offset) {
    m_readers.insert(reader, offset);
    moveDeadlines();
}

void TorrentStream::readerGone(quint64 reader) {
    m_readers.remove(reader);
}

TorrentStreamState TorrentStream::state() const {
    TorrentStreamState state;
    state.metadata = !m_file.path.isEmpty();
    state.fileSize = m_file.size;
    if (!m_handle.is_valid() || m_ended) return state;
    const lt::torrent_status status = m_handle.status();
    state.peers = status.num_peers;
    state.seeds = status.num_seeds;
    state.peersFound = std::max(status.list_peers, status.num_peers);
    state.downloadRate = status.download_payload_rate;
    if (m_downloading) {
        for (int piece = m_firstPiece; piece <= m_lastPiece; ++piece) {
            if (!m_have[static_cast<std::size_t>(piece)]) continue;
            const qint64 begin = std::max<qint64>(qint64(piece) * m_pieceLength, m_fileOffset);
            const qint64 end =
                std::min<qint64>(qint64(piece + 1) * m_pieceLength, m_fileOffset + m_file.size);
            state.readyBytes += std::max<qint64>(end - begin, 0);
        }
        for (const qint64 offset : m_readers)
            if (offset < m_file.size && readyLength(offset, 1) == 0) state.buffering = true;
    }
    return state;
}

void TorrentStream::fail(const QString& reason, TorrentStreamFailure failure) {
    if (m_ended) return;
    stop();
    emit failed(reason, failure);
}

void TorrentStream::stop() {
    if (m_ended) return;
    m_ended = true;
    m_deadline.stop();
    m_report.stop();
    if (m_fetch != 0) m_network.http()->cancel(m_fetch);
    m_fetch = 0;
    m_data.close();
    if (m_added && m_session) m_session->remove(m_handle);
    m_added = false;
    m_handle = lt::torrent_handle();
}
