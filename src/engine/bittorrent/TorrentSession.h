#pragma once

#include <QObject>
#include <libtorrent/fwd.hpp>
#include <memory>

#include "engine/bittorrent/TorrentSessionSettings.h"

class NetworkThread;

// The program's one BitTorrent session (libtorrent's), living on the network thread. It is
// made on first use, never at start-up, so nothing listens until a torrent is asked for, and
// it ends with the network thread. libtorrent runs its own threads; its alerts reach the
// network thread through the session's notify callback as one queued call per burst, and
// are handed out there, in order, through alertPosted. No timer polls.
//
// Use from the network thread only:
//     TorrentSession* session = TorrentSession::on(network, settings);
//     connect(session, &TorrentSession::alertPosted, this, &MyJob::onAlert);  // direct
//     lt::torrent_handle handle = session->add(params, &error);
//     ...
//     session->remove(handle);
class TorrentSession : public QObject {
    Q_OBJECT
public:
    // The network thread's session, made with settings on the first call (later calls get the
    // same session and ignore settings).
    static TorrentSession* on(NetworkThread& network, const TorrentSessionSettings& settings);
    ~TorrentSession() override;

    // Adds a torrent; an invalid handle and error when libtorrent refuses it (a torrent with
    // the same info hash is already in the session, for one).
    lt::torrent_handle add(lt::add_torrent_params params, QString* error);
    // Removes a torrent, its files kept; nothing happens for an invalid handle.
    void remove(const lt::torrent_handle& handle);
    // The torrent with this info hash in the session, or an invalid handle.
    lt::torrent_handle find(const lt::info_hash_t& hashes) const;

    // libtorrent's session, for what the calls above do not cover.
    lt::session& native() { return *m_session; }
    const TorrentSessionSettings& settings() const { return m_settings; }

signals:
    // One alert from libtorrent. It is valid during the call only: connect directly, from an
    // object on the network thread.
    void alertPosted(lt::alert* alert);

private:
    TorrentSession(const TorrentSessionSettings& settings, QObject* parent);
    void takeAlerts();

    TorrentSessionSettings m_settings;
    std::unique_ptr<lt::session> m_session;
};

// The libtorrent settings the session is made with: DHT and listen addresses from settings, no
// UPnP, NAT-PMP or local discovery, and the DHT's rules for the public internet lifted when
// the bootstrap nodes are on a local network.
lt::settings_pack SessionSettingsPack(const TorrentSessionSettings& settings);
