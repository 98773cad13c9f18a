#pragma once

#include <QObject>

#include "engine/bittorrent/TorrentMetadata.h"
#include "engine/bittorrent/TorrentSessionSettings.h"

class MetadataJob;
class NetworkThread;

// A front door's handle on a torrent's metadata: lives on the front door's thread, runs the
// fetch on the network thread (the program's BitTorrent session is made there on the first
// fetch of a magnet link) and reports through queued signals, so the caller never waits. One
// fetch at a time; destroying the handle cancels it.
class MetadataFetcher : public TorrentMetadataSource {
    Q_OBJECT
public:
    MetadataFetcher(NetworkThread& network, const TorrentSessionSettings& settings,
                    QObject* parent = nullptr);
    ~MetadataFetcher() override;

    void setTimeoutMs(int timeoutMs) override { m_timeoutMs = timeoutMs; }
    // Where libtorrent is told content would go; nothing is written there. Default: a folder
    // under the user's cache folder, never created.
    void setSavePath(const QString& path) { m_savePath = path; }

    void fetch(const QString& link, bool linkIsDownload = false) override;
    // Also takes its torrent out of the session.
    void cancel() override;

private:
    NetworkThread& m_network;
    TorrentSessionSettings m_settings;
    int m_timeoutMs = kDefaultTimeoutMs;
    QString m_savePath;
    MetadataJob* m_job = nullptr;  // lives on the network thread; deleted through deleteLater
    int m_generation = 0;          // the running fetch, so that a cancelled one's signals drop
};
