/*
 * Turns a libtorrent torrent_info into a bounded TorrentMetadata. CutUtf8 cuts names and paths
 * that come from peers to UTF-8 byte limits.
 */
#include "engine/bittorrent/TorrentMetadata.h"

#include "engine/bittorrent/MetadataJob.h"
#include "engine/bittorrent/TorrentFileFetch.h"

#include <libtorrent/torrent_info.hpp>

QString CutUtf8(const QString& text, qsizetype maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) return text;
    qsizetype end = maxBytes;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    return QString::fromUtf8(bytes.left(end));
}

TorrentMetadata MetadataOfTorrent(const lt::torrent_info& info) {
    TorrentMetadata metadata;
    metadata.name = CutUtf8(QString::fromStdString(info.name()), torrent_bounds::kMaxNameBytes);
    const lt::info_hash_t hashes = info.info_hashes();
    if (hashes.has_v1()) metadata.infoHashV1 = InfoHashHex(hashes.v1);
    if (hashes.has_v2()) metadata.infoHashV2 = InfoHashHex(hashes.v2);
    metadata.pieceSize = info.piece_length();
    const lt::file_storage& files = info.files();
    for (const lt::file_index_t file : files.file_range()) {
        if (files.pad_file_at(file)) continue;
        // The files' own bytes: pad files align pieces and are never downloaded as content.
        metadata.totalSize += files.file_size(file);
        ++metadata.fileCount;
        // Past kMaxFiles a file still adds to totalSize and fileCount but is not listed; listed
        // entries keep libtorrent's index, so skipped pad files leave gaps in the indices.
        if (metadata.files.size() >= torrent_bounds::kMaxFiles) continue;
        const QString path = QString::fromStdString(files.file_path(file));
        metadata.files.append({static_cast<int>(file), CutUtf8(path, torrent_bounds::kMaxPathBytes),
                               files.file_size(file)});
    }
    return metadata;
}
