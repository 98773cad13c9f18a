#include "engine/bittorrent/MetadataJob.h"

#include <algorithm>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/bittorrent/TorrentFileFetch.h"
#include "engine/bittorrent/TorrentSession.h"
#include "engine/net/HttpFetcher.h"
#include "engine/net/NetworkThread.h"
#include "engine/results/LinkKind.h"

namespace {

QString EndpointText(const lt::tcp::endpoint& endpoint) {
    return QString::fromStdString(endpoint.address().to_string()) + u':' +
           QString::number(endpoint.port());
}

}  // namespace

MetadataJob::MetadataJob(NetworkThread& network, const MetadataRequest& request, QObject* parent)
    : QObject(parent), m_network(network), m_request(request), m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no metadata within %1 s").arg(m_request.timeoutMs / 1000.0), true);
    });
}

MetadataJob::~MetadataJob() {
    if (m_fetch != 0) m_network.http()->cancel(m_fetch);
    if (m_added && m_session) m_session->remove(m_handle);
}

void MetadataJob::start() {
    m_deadline->start(m_request.timeoutMs);
    const LinkKind kind = KindOfLink(m_request.link, m_request.linkIsDownload);
    if (kind == LinkKind::Magnet) {
        startMagnet();
        return;
    }
    if (kind != LinkKind::TorrentFile) {
        fail(QStringLiteral("neither a magnet link nor a link to a .torrent file"));
        return;
    }
    m_fetch = FetchTorrentFile(*m_network.http(), m_request.link, m_request.timeoutMs,
                               m_request.caFile, [this](const TorrentFileFetch& fetch) {
                                   m_fetch = 0;
                                   if (!fetch.info) return fail(fetch.error, fetch.timedOut);
                                   // The file alone tells what the torrent holds; the swarm
                                   // is not asked.
                                   emit fetched(MetadataOfTorrent(*fetch.info));
                                   m_done = true;
                                   m_deadline->stop();
                               });
}

void MetadataJob::startMagnet() {
    lt::error_code ec;
    lt::add_torrent_params params = lt::parse_magnet_uri(m_request.link.toStdString(), ec);
    if (ec) {
        fail(QStringLiteral("the magnet link cannot be read (%1)")
                 .arg(QString::fromStdString(ec.message())));
        return;
    }
    m_session = TorrentSession::on(m_network, m_request.session);
    connect(m_session, &TorrentSession::alertPosted, this, &MetadataJob::onAlert);
    for (const lt::tcp::endpoint& peer : params.peers) m_peers.insert(EndpointText(peer));

    // The same torrent already in the session (a play): it is asked, and left as it is.
    m_handle = m_session->find(params.info_hashes);
    if (m_handle.is_valid()) {
        if (m_handle.torrent_file()) finishWithMetadata();
        return;
    }
    // Upload mode: peers are asked for the metadata, no piece is requested or written.
    params.save_path = m_request.savePath.toStdString();
    params.flags |= lt::torrent_flags::upload_mode;
    params.flags &= ~lt::torrent_flags::auto_managed;
    params.flags &= ~lt::torrent_flags::paused;
    params.flags &= ~lt::torrent_flags::need_save_resume;
    QString error;
    m_handle = m_session->add(std::move(params), &error);
    if (!m_handle.is_valid()) {
        fail(QStringLiteral("libtorrent refuses the magnet link (%1)").arg(error));
        return;
    }
    m_added = true;
    if (!m_peers.isEmpty()) emit swarmChanged(peersFound(), m_seeds);
}

int MetadataJob::peersFound() const {
    return std::max(static_cast<int>(m_peers.size()), m_trackerPeers);
}

void MetadataJob::onAlert(lt::alert* alert) {
    if (m_done) return;
    const int before = peersFound();
    if (const auto* reply = lt::alert_cast<lt::dht_get_peers_reply_alert>(alert)) {
        if (!m_handle.is_valid() || reply->info_hash != m_handle.info_hashes().get_best()) return;
        // The DHT also names this session, which announces itself while it asks.
        if (m_ownPort == 0) m_ownPort = m_session->native().listen_port();
        for (const lt::tcp::endpoint& peer : reply->peers())
            if (peer.port() != m_ownPort) m_peers.insert(EndpointText(peer));
    } else if (const auto* connect = lt::alert_cast<lt::peer_connect_alert>(alert)) {
        // alert_cast matches the exact type only: a peer_alert base would never match.
        if (connect->handle != m_handle) return;
        // A peer this session reached; one that reached it comes from a port of the moment.
        if (connect->direction == lt::peer_connect_alert::direction_t::out)
            m_peers.insert(EndpointText(connect->endpoint));
    } else if (const auto* tracker = lt::alert_cast<lt::tracker_reply_alert>(alert)) {
        if (tracker->handle != m_handle) return;
        m_trackerPeers = std::max(m_trackerPeers, tracker->num_peers);
    } else if (const auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
        if (metadata->handle == m_handle) finishWithMetadata();
        return;
    } else if (const auto* error = lt::alert_cast<lt::torrent_error_alert>(alert)) {
        if (error->handle == m_handle)
            fail(QStringLiteral("the torrent failed (%1)")
                     .arg(QString::fromStdString(error->error.message())));
        return;
    }
    if (peersFound() != before) emit swarmChanged(peersFound(), m_seeds);
}

void MetadataJob::finishWithMetadata() {
    const std::shared_ptr<const lt::torrent_info> info = m_handle.torrent_file();
    if (!info) return;
    TorrentMetadata metadata = MetadataOfTorrent(*info);
    // Peers known to the torrent, connected or not: a seed that gave the metadata often
    // disconnects at once.
    const lt::torrent_status status = m_handle.status();
    std::vector<lt::peer_info> connected;
    m_handle.get_peer_info(connected);
    const int connectedSeeds = static_cast<int>(std::count_if(
        connected.begin(), connected.end(),
        [](const lt::peer_info& peer) { return bool(peer.flags & lt::peer_info::seed); }));
    metadata.swarmSeen = true;
    metadata.peers = std::max({peersFound(), status.list_peers, status.num_peers,
                               status.num_complete + std::max(status.num_incomplete, 0)});
    metadata.seeds = std::max({m_seeds, status.list_seeds, connectedSeeds, status.num_complete});
    metadata.peers = std::max(metadata.peers, metadata.seeds);
    m_done = true;
    m_deadline->stop();
    emit fetched(metadata);
    if (m_added) {
        m_session->remove(m_handle);
        m_added = false;
    }
}

void MetadataJob::fail(const QString& reason, bool timedOut) {
    if (m_done) return;
    m_done = true;
    m_deadline->stop();
    if (m_fetch != 0) {
        m_network.http()->cancel(m_fetch);
        m_fetch = 0;
    }
    if (m_added && m_session) {
        m_session->remove(m_handle);
        m_added = false;
    }
    emit failed(reason, timedOut);
}
