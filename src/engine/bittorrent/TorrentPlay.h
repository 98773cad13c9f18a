#pragma once

#include <QObject>
#include <QUrl>

#include "engine/bittorrent/TorrentStream.h"

class NetworkThread;

// A front door's handle on one play: lives on the front door's thread, runs a TorrentStream
// and the StreamServer that serves it on the network thread, and reports through queued
// signals, so the caller never waits. Destroying it, or stop, removes the torrent and closes
// the server's port.
class TorrentPlay : public TorrentStreamPlay {
    Q_OBJECT
public:
    explicit TorrentPlay(NetworkThread& network, QObject* parent = nullptr);
    ~TorrentPlay() override;

    // Plays with the session and the cache of the environment (QUIMB_DHT_BOOTSTRAP,
    // QUIMB_BT_LISTEN, QUIMB_CA_FILE, XDG_CACHE_HOME) and request's cache limit.
    void start(const TorrentPlayRequest& request) override;
    // Plays with the settings given whole.
    void start(const TorrentStreamRequest& request);
    void stop() override;

private:
    NetworkThread& m_network;
    QObject* m_job = nullptr;  // lives on the network thread; deleted through deleteLater
    int m_generation = 0;      // the running play, so that a stopped one's signals drop
};
