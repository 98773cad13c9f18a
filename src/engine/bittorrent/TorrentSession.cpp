#include "engine/bittorrent/TorrentSession.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <vector>

#include "engine/net/NetworkThread.h"

lt::settings_pack SessionSettingsPack(const TorrentSessionSettings& settings) {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::user_agent, "Quimb/2.0");
    pack.set_str(lt::settings_pack::listen_interfaces, settings.listen.join(u',').toStdString());
    pack.set_bool(lt::settings_pack::enable_dht, !settings.bootstrap.isEmpty());
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes,
                 settings.bootstrap.join(u',').toStdString());
    // The program fetches and plays; it does not open ports on the router or announce itself
    // on the LAN.
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    // Out over TCP: a peer that does not answer uTP costs a connect timeout of seconds before
    // TCP is tried, and metadata and play are waited for. Peers that open uTP are accepted.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(
                     lt::alert_category::status | lt::alert_category::error |
                     lt::alert_category::tracker | lt::alert_category::dht_operation |
                     lt::alert_category::connect | lt::alert_category::storage |
                     lt::alert_category::piece_progress | lt::alert_category::peer)));
    // A test or LAN network: its nodes and peers share addresses and sit outside the public
    // internet, which the DHT would otherwise take for an attack.
    const bool publicRules = !settings.localNetwork();
    pack.set_bool(lt::settings_pack::dht_restrict_routing_ips, publicRules);
    pack.set_bool(lt::settings_pack::dht_restrict_search_ips, publicRules);
    pack.set_bool(lt::settings_pack::dht_ignore_dark_internet, publicRules);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, !publicRules);
    // The DHT blocks an address that sends more than a few packets a second, answers included:
    // on a network of nodes that share an address that would cut off all of them.
    if (!publicRules) pack.set_int(lt::settings_pack::dht_block_ratelimit, 10000);
    return pack;
}

TorrentSession* TorrentSession::on(NetworkThread& network, const TorrentSessionSettings& settings) {
    QObject* context = network.context();
    Q_ASSERT(QThread::currentThread() == context->thread());
    if (auto* session = context->findChild<TorrentSession*>(QString(), Qt::FindDirectChildrenOnly))
        return session;
    return new TorrentSession(settings, context);
}

TorrentSession::TorrentSession(const TorrentSessionSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
    lt::session_params params(SessionSettingsPack(settings));
    m_session = std::make_unique<lt::session>(std::move(params));
    // Called on one of libtorrent's threads when alerts wait: one queued call takes them all.
    m_session->set_alert_notify([this] {
        QMetaObject::invokeMethod(this, &TorrentSession::takeAlerts, Qt::QueuedConnection);
    });
}

TorrentSession::~TorrentSession() {
    m_session->set_alert_notify([] {});
}

lt::torrent_handle TorrentSession::add(lt::add_torrent_params params, QString* error) {
    lt::error_code ec;
    lt::torrent_handle handle = m_session->add_torrent(std::move(params), ec);
    if (ec && error != nullptr) *error = QString::fromStdString(ec.message());
    return ec ? lt::torrent_handle() : handle;
}

void TorrentSession::remove(const lt::torrent_handle& handle) {
    if (handle.is_valid()) m_session->remove_torrent(handle);
}

lt::torrent_handle TorrentSession::find(const lt::info_hash_t& hashes) const {
    return m_session->find_torrent(hashes.get_best());
}

void TorrentSession::takeAlerts() {
    std::vector<lt::alert*> alerts;
    m_session->pop_alerts(&alerts);
    for (lt::alert* alert : alerts) emit alertPosted(alert);
}
