#pragma once

#include <QObject>
#include <QUrl>

#include "engine/bittorrent/TorrentStream.h"

class NetworkThread;

// A front door's handle on one play: lives on the front door's thread, runs a TorrentStream
// and the StreamServer that serves it on the network thread, and reports through queued
// signals, so the caller never waits. Destroying it, or stop, removes the torrent and closes
// the server's port.
class TorrentPlay : public QObject {
    Q_OBJECT
public:
    explicit TorrentPlay(NetworkThread& network, QObject* parent = nullptr);
    ~TorrentPlay() override;

    // Starts playing request's link; a play still running is stopped first.
    void start(const TorrentStreamRequest& request);
    // Ends the play at once; no signal follows.
    void stop();

signals:
    // The stream is served at url (on 127.0.0.1): hand it to the player.
    void started(const QUrl& url, const TorrentStreamFile& file);
    void stateChanged(const TorrentStreamState& state);
    void notice(const QString& text);
    void failed(const QString& reason, TorrentStreamFailure failure);

private:
    NetworkThread& m_network;
    QObject* m_job = nullptr;  // lives on the network thread; deleted through deleteLater
    int m_generation = 0;      // the running play, so that a stopped one's signals drop
};
