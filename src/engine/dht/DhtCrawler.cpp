/*
 * Crawls the BitTorrent DHT for info hashes and fetches each new hash's metadata through the
 * shared TorrentSession, emitting a DhtTorrent per success. Everything is driven by the session's
 * alerts: onAlert sorts them into handlers for samples, peers, direct replies and metadata, and
 * each handled alert ends in pump, which sends sample requests and starts fetches within the
 * configured limits and then arms m_wake for the next deadline. wake expires sample requests and
 * fetches that took too long and requeues nodes due for another visit. The queues, the fetch
 * table, the failure counts and the remembered source nodes all live on the network thread with
 * the session; start must run first and stop gives back the session's alert mask and rate limits.
 */
#include "engine/dht/DhtCrawler.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/bittorrent/MetadataJob.h"
#include "engine/bittorrent/TorrentSession.h"
#include "engine/net/NetworkThread.h"

namespace {

constexpr int kProgressEveryMs = 500;
constexpr int kLiveNodesEveryMs = 2000;
// A node whose interval is shorter is still not asked more often than this; while its answers
// bring nothing new, the wait doubles up to the longest.
constexpr qint64 kMinRevisitMs = 5000;
constexpr qint64 kMaxRevisitMs = 10 * 60 * 1000;
// Fetches of one hash, when the nodes name it again after a failure.
constexpr int kMaxAttempts = 3;
// Peers dialled for one fetch: the metadata needs one that has it.
constexpr int kMaxPeersPerFetch = 24;
// Nodes remembered for a hash, asked directly for its peers when its fetch starts.
constexpr int kMaxSourcesPerHash = 3;

// Nodes and peers are keyed by their address text, a slash and the port, in the sets and maps that
// deduplicate them.
QString KeyOf(const lt::udp::endpoint& endpoint) {
    return QString::fromStdString(endpoint.address().to_string()) + u'/' +
           QString::number(endpoint.port());
}

QByteArray BytesOf(const lt::sha1_hash& hash) {
    return QByteArray(hash.data(), static_cast<qsizetype>(hash.size()));
}

// Copies at most the hash's 20 bytes; a longer array is cut.
lt::sha1_hash HashOf(const QByteArray& bytes) {
    lt::sha1_hash hash;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), hash.size()), hash.data());
    return hash;
}

// 20 bytes filled as five 32-bit words. BEP 51 replies name nodes close to the target, so a random
// one spreads the nodes each answer adds.
lt::sha1_hash RandomTarget() {
    lt::sha1_hash target;
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(target.data()),
                                          static_cast<qsizetype>(target.size() / 4));
    return target;
}

}  // namespace

// Only the session part comes from the environment; the crawl's own limits keep their defaults.
DhtCrawlSettings DhtCrawlSettings::fromEnvironment(QStringList* problems) {
    DhtCrawlSettings settings;
    settings.session = TorrentSessionSettings::fromEnvironment(problems);
    return settings;
}

// Registering both types lets them travel in queued signals to objects on other threads; m_wake
// fires once per arming and scheduleWake arms it again.
DhtCrawler::DhtCrawler(NetworkThread& network, const DhtCrawlSettings& settings, QObject* parent)
    : QObject(parent), m_network(network), m_settings(settings), m_wake(new QTimer(this)) {
    qRegisterMetaType<DhtTorrent>();
    qRegisterMetaType<DhtCrawlProgress>();
    m_wake->setSingleShot(true);
    connect(m_wake, &QTimer::timeout, this, &DhtCrawler::wake);
}

// Stopping here hands the session's alert mask and rate limits back even when the crawler is
// destroyed while running.
DhtCrawler::~DhtCrawler() {
    stop();
}

// A second start while running does nothing; each failure path emits failed() and leaves m_running
// false, so stop() has nothing to undo.
void DhtCrawler::start() {
    if (m_running) return;
    if (m_settings.session.bootstrap.isEmpty()) {
        emit failed(QCoreApplication::translate(
            "DhtCrawler", "the DHT is off: QUIMB_DHT_BOOTSTRAP names no node"));
        return;
    }
    m_session = TorrentSession::on(m_network, m_settings.session);
    // A session made earlier with the DHT off stays so; one just made starts its DHT shortly.
    if (m_session->settings().bootstrap.isEmpty()) {
        emit failed(
            QCoreApplication::translate("DhtCrawler", "the BitTorrent session runs no DHT"));
        return;
    }
    m_running = true;
    m_clock.start();
    m_localNetwork = m_session->settings().localNetwork();
    connect(m_session, &TorrentSession::alertPosted, this, &DhtCrawler::onAlert);

    // The routing table's nodes come as an alert of the DHT's own category; the caps hold for
    // the crawl only.
    const lt::settings_pack current = m_session->native().get_settings();
    // Saved so stop() can put these three back; the alert categories below are OR-ed onto the
    // current mask, not set in its place.
    m_savedAlertMask = current.get_int(lt::settings_pack::alert_mask);
    m_savedUpload = current.get_int(lt::settings_pack::upload_rate_limit);
    m_savedDownload = current.get_int(lt::settings_pack::download_rate_limit);
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::alert_mask,
                 m_savedAlertMask | static_cast<int>(static_cast<std::uint32_t>(
                                        lt::alert_category::dht | lt::alert_category::status |
                                        lt::alert_category::dht_operation)));
    // One figure caps both directions; zero or less leaves the session's limits untouched, and
    // stop() then restores none.
    if (m_settings.bytesPerSecond > 0) {
        pack.set_int(lt::settings_pack::upload_rate_limit, m_settings.bytesPerSecond);
        pack.set_int(lt::settings_pack::download_rate_limit, m_settings.bytesPerSecond);
    }
    m_session->native().apply_settings(std::move(pack));

    // Bootstrap nodes given as addresses are asked at once; the routing table follows.
    for (const QString& node : m_session->settings().bootstrap) {
        // For "[::1]:6881" the last colon gives host "::1" after the brackets go, and port 6881.
        const qsizetype colon = node.lastIndexOf(u':');
        QString host = node.left(colon);
        if (host.startsWith(u'[')) host = host.mid(1, host.size() - 2);
        lt::error_code ec;
        const lt::address address = lt::make_address(host.toStdString(), ec);
        if (!ec) addNode(lt::udp::endpoint(address, node.mid(colon + 1).toUShort()));
    }
    // The routing table is asked for before the first pump, so that its nodes reach m_toAsk along
    // with the bootstrap ones.
    askLiveNodes();
    pump();
}

// Fetches are taken out of the session and all queues cleared, but m_seen and m_nodesSeen are
// kept, so hashes and nodes met before a later start are not counted or asked again.
void DhtCrawler::stop() {
    if (!m_running) return;
    m_running = false;
    m_wake->stop();
    if (m_session) {
        disconnect(m_session, &TorrentSession::alertPosted, this, &DhtCrawler::onAlert);
        for (const Fetch& fetch : std::as_const(m_fetches)) m_session->remove(fetch.handle);
        lt::settings_pack pack;
        pack.set_int(lt::settings_pack::alert_mask, m_savedAlertMask);
        if (m_settings.bytesPerSecond > 0) {
            pack.set_int(lt::settings_pack::upload_rate_limit, m_savedUpload);
            pack.set_int(lt::settings_pack::download_rate_limit, m_savedDownload);
        }
        m_session->native().apply_settings(std::move(pack));
    }
    m_fetches.clear();
    m_queue.clear();
    m_toAsk.clear();
    m_later.clear();
    m_asking.clear();
    m_revisitMs.clear();
    m_failures.clear();
    m_sources.clear();
    m_direct.clear();
    // The queued and fetching counts are zeroed by hand because pump, which sets them, does not
    // run once m_running is false; reportProgress(true) then sends them regardless of the
    // throttle.
    m_progress.queued = 0;
    m_progress.fetching = 0;
    reportProgress(true);
}

// Local and private addresses pass only when the session's settings allow the local network.
bool DhtCrawler::dialable(const lt::address& address) const {
    if (address.is_unspecified()) return false;
    return m_localNetwork || !IsLocalNetworkHost(QString::fromStdString(address.to_string()));
}

// Each node enters m_toAsk through here once per crawler; later visits to the same node come only
// through m_later.
void DhtCrawler::addNode(const lt::udp::endpoint& endpoint) {
    if (endpoint.port() == 0 || !dialable(endpoint.address())) return;
    const QString key = KeyOf(endpoint);
    if (m_nodesSeen.contains(key)) return;
    m_nodesSeen.insert(key);
    m_toAsk.push_back(endpoint);
}

void DhtCrawler::askLiveNodes() {
    m_liveNodesAskedMs = m_clock.elapsed();
    // The answer names this node's id, with which its routing table is asked for.
    m_session->native().post_dht_stats();
}

// A dht_stats_alert only leads on to dht_live_nodes; every other alert that is handled ends in
// pump, and alerts of no interest return without it.
void DhtCrawler::onAlert(lt::alert* alert) {
    if (!m_running) return;
    if (const auto* stats = lt::alert_cast<lt::dht_stats_alert>(alert)) {
        if (!stats->nid.is_all_zeros()) m_session->native().dht_live_nodes(stats->nid);
        return;
    }
    if (const auto* live = lt::alert_cast<lt::dht_live_nodes_alert>(alert)) {
        for (const auto& [id, endpoint] : live->nodes()) addNode(endpoint);
    } else if (lt::alert_cast<lt::dht_sample_infohashes_alert>(alert) != nullptr) {
        onSamples(alert);
    } else if (lt::alert_cast<lt::dht_get_peers_reply_alert>(alert) != nullptr) {
        onPeers(alert);
    } else if (lt::alert_cast<lt::dht_direct_response_alert>(alert) != nullptr) {
        onDirectPeers(alert);
    } else if (const auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
        onMetadata(metadata->handle);
    } else if (const auto* error = lt::alert_cast<lt::torrent_error_alert>(alert)) {
        const QByteArray hash = BytesOf(error->handle.info_hashes().v1);
        if (!m_fetches.contains(hash)) return;
        failFetch(hash);
    } else {
        return;
    }
    pump();
}

// The node's request slot is freed first, so pump can send another at once.
void DhtCrawler::onSamples(const lt::alert* alert) {
    const auto* samples = static_cast<const lt::dht_sample_infohashes_alert*>(alert);
    const lt::udp::endpoint endpoint = samples->endpoint;
    m_asking.remove(KeyOf(endpoint));
    ++m_progress.nodesAsked;
    int fresh = 0;
    for (const lt::sha1_hash& hash : samples->samples()) {
        const QByteArray bytes = BytesOf(hash);
        const auto source = m_sources.find(bytes);
        // A hash still waiting in the queue gathers up to three distinct nodes that named it, to
        // be asked directly when its fetch starts.
        if (source != m_sources.end() && source->size() < kMaxSourcesPerHash &&
            !source->contains(endpoint))
            source->append(endpoint);
        if (m_seen.contains(bytes)) {
            // A fetch that failed is tried again when a node names the hash again.
            const auto failedBefore = m_failures.find(bytes);
            // m_failures holds a positive count of failed fetches, or the negated count while the
            // hash is queued again. A hash that failed once holds 1; named again it becomes -1 and
            // is queued; failing again gives abs(-1)+1 = 2; at 3 it is never queued again.
            if (failedBefore != m_failures.end() && failedBefore.value() > 0 &&
                failedBefore.value() < kMaxAttempts && !m_fetches.contains(bytes)) {
                failedBefore.value() = -failedBefore.value();  // queued again
                m_queue.push_back(bytes);
            }
            continue;
        }
        m_seen.insert(bytes);
        ++fresh;
        ++m_progress.hashesSampled;
        // m_known asks whether the hash is already stored; such a hash is counted but not fetched.
        if (m_known && m_known(bytes)) {
            ++m_progress.hashesKnown;
            continue;
        }
        // With a full queue the hash is dropped, yet stays in m_seen, so this crawler does not
        // take it again.
        if (static_cast<qsizetype>(m_queue.size()) >= m_settings.maxQueued) continue;
        m_queue.push_back(bytes);
        m_sources.insert(bytes, {endpoint});
    }
    for (const auto& [id, node] : samples->nodes()) addNode(node);
    // Asked again once its interval is over while it holds more than it showed, less often
    // while its answers bring nothing new.
    if (samples->num_infohashes > samples->num_samples()) {
        qint64& wait = m_revisitMs[KeyOf(endpoint)];
        wait = fresh > 0 || wait == 0 ? kMinRevisitMs : std::min(wait * 2, kMaxRevisitMs);
        const qint64 interval =
            std::chrono::duration_cast<std::chrono::milliseconds>(samples->interval).count();
        m_later.emplace(m_clock.elapsed() + std::max(interval, wait), endpoint);
    }
    m_progressDirty = true;
}

// Peers found by the session's own lookup count only for hashes still being fetched.
void DhtCrawler::onPeers(const lt::alert* alert) {
    const auto* reply = static_cast<const lt::dht_get_peers_reply_alert*>(alert);
    const auto found = m_fetches.find(BytesOf(reply->info_hash));
    if (found == m_fetches.end()) return;
    connectPeers(found.key(), reply->peers());
}

// The userdata is the pointer pump stored in m_direct; the hash is copied out before erase frees
// the array it points to.
void DhtCrawler::onDirectPeers(const lt::alert* alert) {
    const auto* reply = static_cast<const lt::dht_direct_response_alert*>(alert);
    const auto request = m_direct.find(reply->userdata.get<QByteArray>());
    if (request == m_direct.end()) return;
    const QByteArray hash = *request->second;
    m_direct.erase(request);
    // A timeout comes as an answer of nothing, an error as one without "r"; any node may answer
    // anything, and a bdecode_node read as a type it is not reads garbage: each is checked.
    const lt::bdecode_node answer = reply->response();
    if (answer.type() != lt::bdecode_node::dict_t) return;
    const lt::bdecode_node body = answer.dict_find_dict("r");
    if (body.type() != lt::bdecode_node::dict_t) return;
    const lt::bdecode_node values = body.dict_find_list("values");
    if (values.type() != lt::bdecode_node::list_t) return;
    std::vector<lt::tcp::endpoint> peers;
    // Only the first 24 entries are read. Compact peers are 6 bytes for IPv4 or 18 for IPv6, each
    // ending in a big-endian port, so 0x1A 0xE1 gives 6881; entries of any other length are
    // skipped.
    for (int i = 0; i < values.list_size() && i < kMaxPeersPerFetch; ++i) {
        const lt::bdecode_node value = values.list_at(i);
        if (value.type() != lt::bdecode_node::string_t) continue;
        const lt::string_view compact = value.string_value();
        const auto* bytes = reinterpret_cast<const unsigned char*>(compact.data());
        if (compact.size() == 6) {
            const lt::address_v4 address(static_cast<lt::address_v4::uint_type>(
                (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                (std::uint32_t{bytes[2]} << 8) | bytes[3]));
            peers.emplace_back(address, static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]));
        } else if (compact.size() == 18) {
            lt::address_v6::bytes_type raw;
            std::copy_n(bytes, raw.size(), raw.data());
            peers.emplace_back(lt::address_v6(raw),
                               static_cast<std::uint16_t>((bytes[16] << 8) | bytes[17]));
        }
    }
    connectPeers(hash, peers);
}

// Every distinct dialable peer is recorded in fetch.peers, but only the first 24 are dialled; the
// set's size is later the fetch's peer count.
void DhtCrawler::connectPeers(const QByteArray& hash, const std::vector<lt::tcp::endpoint>& peers) {
    const auto found = m_fetches.find(hash);
    if (found == m_fetches.end()) return;
    Fetch& fetch = found.value();
    for (const lt::tcp::endpoint& peer : peers) {
        if (peer.port() == 0 || !dialable(peer.address())) continue;
        const QString key = QString::fromStdString(peer.address().to_string()) + u'/' +
                            QString::number(peer.port());
        if (fetch.peers.contains(key)) continue;
        fetch.peers.insert(key);
        if (fetch.peers.size() <= kMaxPeersPerFetch) fetch.handle.connect_peer(peer);
    }
}

void DhtCrawler::onMetadata(const lt::torrent_handle& handle) {
    const QByteArray hash = BytesOf(handle.info_hashes().v1);
    const auto found = m_fetches.find(hash);
    if (found == m_fetches.end()) return;
    // A metadata alert without a torrent file leaves the fetch running, to end later by metadata
    // or deadline.
    const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
    if (!info) return;
    const TorrentMetadata metadata = MetadataOfTorrent(*info);
    DhtTorrent torrent;
    torrent.infoHash = hash;
    torrent.name = metadata.name;
    torrent.totalSize = metadata.totalSize;
    torrent.files = metadata.files;
    torrent.fileCount = metadata.fileCount;
    // The peer count is the larger of the distinct peers this crawler saw and those the session
    // lists.
    torrent.peers = std::max(static_cast<int>(found->peers.size()), handle.status().list_peers);
    torrent.firstSeen = torrent.lastSeen = QDateTime::currentDateTimeUtc();
    ++m_progress.fetched;
    m_failures.remove(hash);
    m_sources.remove(hash);
    // The fetch is ended and its failure and source records dropped before the signal goes, so a
    // slot is free when listeners run.
    endFetch(hash);
    emit torrentFound(torrent);
}

// abs undoes the negative "queued again" marker before counting; once the count reaches
// kMaxAttempts the hash's sources are dropped with it.
void DhtCrawler::failFetch(const QByteArray& hash) {
    ++m_progress.failed;
    int& failures = m_failures[hash];
    failures = std::abs(failures) + 1;
    if (failures >= kMaxAttempts) m_sources.remove(hash);
    endFetch(hash);
}

// Takes the torrent out of the session too; an unknown hash is ignored, so ending a fetch twice
// does no harm.
void DhtCrawler::endFetch(const QByteArray& hash) {
    const auto found = m_fetches.find(hash);
    if (found == m_fetches.end()) return;
    if (m_session) m_session->remove(found->handle);
    m_fetches.erase(found);
    m_progressDirty = true;
}

void DhtCrawler::pump() {
    if (!m_running) return;
    const qint64 now = m_clock.elapsed();
    // Sample requests are sent up to maxSamplesInFlight at a time; m_asking keeps each node's send
    // time for the timeout in wake, and a node already being asked is skipped.
    while (static_cast<int>(m_asking.size()) < m_settings.maxSamplesInFlight && !m_toAsk.empty()) {
        const lt::udp::endpoint node = m_toAsk.front();
        m_toAsk.pop_front();
        const QString key = KeyOf(node);
        if (m_asking.contains(key)) continue;
        m_asking.insert(key, now);
        m_session->native().dht_sample_infohashes(node, RandomTarget());
    }
    while (static_cast<int>(m_fetches.size()) < m_settings.maxFetches && !m_queue.empty()) {
        const QByteArray hash = m_queue.front();
        m_queue.pop_front();
        lt::add_torrent_params params;
        params.info_hashes = lt::info_hash_t(HashOf(hash));
        // Never written to: upload mode asks peers for the metadata only.
        params.save_path = (QDir::tempPath() + QStringLiteral("/quimb-dht-crawl")).toStdString();
        params.flags |= lt::torrent_flags::upload_mode | lt::torrent_flags::disable_dht |
                        lt::torrent_flags::disable_lsd;
        params.flags &= ~lt::torrent_flags::auto_managed;
        params.flags &= ~lt::torrent_flags::paused;
        params.flags &= ~lt::torrent_flags::need_save_resume;
        // The session's own DHT work for the torrent stays off: it would announce this node as
        // a peer and look up peers far more slowly than the lookup asked for here.
        QString error;
        const lt::torrent_handle handle = m_session->add(std::move(params), &error);
        // A hash the session will not add is dropped without counting as a failure.
        if (!handle.is_valid()) continue;  // already in the session (a play), or refused
        // The fetch's deadline is now plus fetchTimeoutMs; wake fails it once passed.
        m_fetches.insert(hash, Fetch{handle, now + m_settings.fetchTimeoutMs, {}});
        m_session->native().dht_get_peers(HashOf(hash));
        // The nodes that named the hash store its peers: the lookup may end at others.
        for (const lt::udp::endpoint& node : m_sources.value(hash)) {
            lt::entry query;
            query["q"] = "get_peers";
            query["a"]["info_hash"] =
                std::string(hash.constData(), static_cast<std::size_t>(hash.size()));
            // The heap copy's address is the request's userdata, and m_direct owns it keyed by
            // that address until onDirectPeers takes the answer.
            auto key = std::make_unique<QByteArray>(hash);
            QByteArray* token = key.get();
            m_direct.emplace(token, std::move(key));
            m_session->native().dht_direct_request(node, query, lt::client_data_t(token));
        }
        emit fetchStarted(hash);
    }
    // The counts are refreshed on every pump, but reportProgress sends them at most every 500 ms.
    m_progress.queued = static_cast<qint64>(m_queue.size());
    m_progress.fetching = static_cast<int>(m_fetches.size());
    m_progressDirty = true;
    reportProgress();
    scheduleWake();
}

// Requests without an answer after sampleTimeoutMs are dropped to free their slot; they are not
// retried.
void DhtCrawler::wake() {
    if (!m_running) return;
    const qint64 now = m_clock.elapsed();
    for (auto it = m_asking.begin(); it != m_asking.end();)
        it = now - it.value() >= m_settings.sampleTimeoutMs ? m_asking.erase(it) : std::next(it);
    while (!m_later.empty() && m_later.begin()->first <= now) {
        m_toAsk.push_back(m_later.begin()->second);
        m_later.erase(m_later.begin());
    }
    // Late hashes are collected first because failFetch erases from m_fetches, which would break
    // the loop walking it.
    QList<QByteArray> late;
    for (auto it = m_fetches.cbegin(); it != m_fetches.cend(); ++it)
        if (it->deadlineMs <= now) late << it.key();
    for (const QByteArray& hash : std::as_const(late)) failFetch(hash);
    // Nothing left to ask: the routing table may know nodes the answers did not name.
    if (m_toAsk.empty() && m_asking.isEmpty() && now - m_liveNodesAskedMs >= kLiveNodesEveryMs)
        askLiveNodes();
    pump();
}

// The timer aims at the earliest of: a sample timeout, a due revisit, a fetch deadline, a pending
// progress report and, with nothing left to ask, the next routing-table query. With none of these
// it stays off until an alert's pump arms it again; waits are clamped to between 0 and 60000 ms.
void DhtCrawler::scheduleWake() {
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    const auto consider = [&next](qint64 at) {
        if (next < 0 || at < next) next = at;
    };
    for (const qint64 sent : std::as_const(m_asking)) consider(sent + m_settings.sampleTimeoutMs);
    if (!m_later.empty()) consider(m_later.begin()->first);
    for (const Fetch& fetch : std::as_const(m_fetches)) consider(fetch.deadlineMs);
    if (m_progressDirty) consider(m_progressAtMs + kProgressEveryMs);
    if (m_toAsk.empty() && m_asking.isEmpty()) consider(m_liveNodesAskedMs + kLiveNodesEveryMs);
    if (next < 0) return;
    m_wake->start(static_cast<int>(std::clamp<qint64>(next - now, 0, 60000)));
}

// Unless now is set, reports come only when something changed and at least 500 ms after the last
// one; a negative m_progressAtMs lets the first through. The rate is fetched times 60000 over the
// ms since start: 30 fetched in 120000 ms gives 15 per minute, and before start the clock gives 0.
void DhtCrawler::reportProgress(bool now) {
    const qint64 at = m_clock.isValid() ? m_clock.elapsed() : 0;
    if (!now &&
        (!m_progressDirty || (m_progressAtMs >= 0 && at - m_progressAtMs < kProgressEveryMs)))
        return;
    m_progressAtMs = at;
    m_progressDirty = false;
    m_progress.fetchedPerMinute =
        at > 0 ? m_progress.fetched * 60000.0 / static_cast<double>(at) : 0;
    emit progressChanged(m_progress);
}
