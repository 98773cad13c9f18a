#include "engine/kad/KadEngine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <map>
#include <unordered_set>

#include "engine/kad/NodesDat.h"

const QString KadEngine::kId = QStringLiteral("kad");
const QString KadEngine::kNodesKey = QStringLiteral("kad/nodes");

// --- KadContacts ---------------------------------------------------------------------------

KadContacts::KadContacts(std::vector<kad::Contact> bootstrap) : m_filter(bootstrap) {
    for (const kad::Contact& contact : bootstrap) {
        if (m_entries.size() >= kMaxContacts) break;
        if (contact.version <= 1 || contact.ip == 0 || contact.udpPort == 0) continue;
        m_entries.try_emplace(contact.id, Entry{contact, 0, 0});
    }
}

kad::ContactFilter KadContacts::filter() const {
    std::lock_guard lock(m_mutex);
    return m_filter;
}

std::vector<kad::Contact> KadContacts::Closest(const KadId& target, std::size_t count) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<KadId, const kad::Contact*>> all;
    all.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) all.emplace_back(id.Xor(target), &entry.contact);
    count = std::min(count, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<kad::Contact> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(*all[i].second);
    return out;
}

void KadContacts::Answered(const kad::Contact& contact) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(contact.id);
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxContacts) return;
        it = m_entries.try_emplace(contact.id, Entry{contact, 0, 0}).first;
    }
    it->second.contact = contact;
    it->second.failures = 0;
    it->second.seen = ++m_answers;
}

void KadContacts::Learned(const kad::Contact& contact) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kMaxContacts || !m_filter.Accepts(contact)) return;
    m_entries.try_emplace(contact.id, Entry{contact, 0, 0});
}

void KadContacts::Failed(const KadId& id) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(id);
    if (it != m_entries.end() && ++it->second.failures >= 2) m_entries.erase(it);
}

bool KadContacts::TakeRequest(std::uint32_t ip, Request kind) {
    // A second more than a minute: a request may reach the node later than it left.
    static constexpr auto kWindow = std::chrono::seconds(61);
    const int limit = kind == Request::Req ? kReqPerMinute : kSearchPerMinute;
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    auto& times = m_requests[std::uint64_t{ip} << 1 | (kind == Request::Search ? 1u : 0u)];
    std::erase_if(times, [&](Clock::time_point t) { return now - t >= kWindow; });
    if (static_cast<int>(times.size()) >= limit) return false;
    times.push_back(now);
    return true;
}

std::vector<kad::Contact> KadContacts::All() const {
    std::lock_guard lock(m_mutex);
    std::vector<const Entry*> entries;
    for (const auto& [id, entry] : m_entries) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->seen > b->seen; });
    std::vector<kad::Contact> out;
    for (const Entry* entry : entries) out.push_back(entry->contact);
    return out;
}

std::size_t KadContacts::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// --- the run ---------------------------------------------------------------------------------

namespace {

const QString kHost = QStringLiteral("Kad");

constexpr int kAlpha = 3;                // REQs in flight at once
constexpr std::size_t kStartCount = 50;  // contacts taken from the table, nearest the target
constexpr std::size_t kClosest = 8;      // the lookup ends once this many nearest have answered
constexpr std::uint32_t kTolerance = 0x01000000;  // top 32 bits of distance for a keyword search
constexpr int kMaxSearched = 8;                   // nodes asked for the keyword
constexpr int kMaxResults = 300;
constexpr qint64 kReqTimeoutMs = 500;
constexpr int kReqAttempts = 2;
constexpr qint64 kSearchWaitMs = 1000;  // silence after a keyword request: no results
constexpr qint64 kSearchQuietMs = 300;  // after an answer, how long more may follow
constexpr qint64 kRunLimitMs = 20000;
constexpr int kTickMs = 25;

std::uint64_t Endpoint(std::uint32_t ip, std::uint16_t port) {
    return std::uint64_t{ip} << 16 | port;
}

class KadRun : public EngineRun {
public:
    KadRun(std::shared_ptr<KadContacts> contacts, kad::KeywordLookup lookup, QString startError)
        : m_contacts(std::move(contacts)),
          m_lookup(std::move(lookup)),
          m_startError(std::move(startError)) {}

    void start() override {
        if (m_lookup.word.isEmpty()) {
            emit hostFailed(kHost, QStringLiteral("no word of 3 or more bytes to look up"));
            return finish();
        }
        m_filter = m_contacts->filter();
        const std::vector<kad::Contact> start = m_contacts->Closest(m_lookup.target, kStartCount);
        if (start.empty()) {
            emit hostFailed(kHost, m_startError.isEmpty()
                                       ? QStringLiteral("no Kad contacts known")
                                       : QStringLiteral("no Kad contacts known: ") + m_startError);
            return finish();
        }
        for (const kad::Contact& contact : start) AddCandidate(contact);
        m_socket = new QUdpSocket(this);
        if (!m_socket->bind(QHostAddress::AnyIPv4, 0)) {
            emit hostFailed(kHost,
                            QStringLiteral("cannot open a UDP socket: ") + m_socket->errorString());
            return finish();
        }
        connect(m_socket, &QUdpSocket::readyRead, this, [this] { Read(); });
        m_clock.start();
        m_ticker = new QTimer(this);
        m_ticker->setInterval(kTickMs);
        connect(m_ticker, &QTimer::timeout, this, [this] { Step(); });
        m_ticker->start();
        Step();
    }

    void cancel() override { End(); }

private:
    enum class State { Unasked, Asked, Answered, Failed };
    struct Candidate {
        kad::Contact contact;
        State state = State::Unasked;
        qint64 askedAt = 0;
        int attempts = 0;
        bool searched = false;  // a keyword request went to it
        qint64 searchUntil = 0;
    };

    void AddCandidate(const kad::Contact& contact) {
        const KadId distance = contact.id.Xor(m_lookup.target);
        if (m_candidates.contains(distance)) return;
        if (m_byEndpoint.contains(Endpoint(contact.ip, contact.udpPort))) return;
        m_candidates.emplace(distance, Candidate{contact});
        m_byEndpoint.emplace(Endpoint(contact.ip, contact.udpPort), distance);
    }

    void Send(const kad::Contact& contact, std::uint8_t opcode,
              const std::vector<std::uint8_t>& payload) {
        const std::vector<std::uint8_t> datagram = kad::MakeDatagram(opcode, payload);
        m_socket->writeDatagram(reinterpret_cast<const char*>(datagram.data()),
                                static_cast<qint64>(datagram.size()), QHostAddress(contact.ip),
                                contact.udpPort);
        ++m_sent;
    }

    void SendReq(Candidate& candidate, qint64 now) {
        Send(candidate.contact, kad::kOpReq,
             kad::ReqPayload(kad::kFindValue, m_lookup.target, candidate.contact.id));
        candidate.state = State::Asked;
        candidate.askedAt = now;
        ++candidate.attempts;
    }

    void Step() {
        if (hasFinished()) return;
        const qint64 now = m_clock.elapsed();
        int inFlight = 0;
        for (auto& [distance, candidate] : m_candidates) {
            if (candidate.state != State::Asked) continue;
            if (now - candidate.askedAt < kReqTimeoutMs) {
                ++inFlight;
            } else if (candidate.attempts < kReqAttempts &&
                       m_contacts->TakeRequest(candidate.contact.ip, KadContacts::Request::Req)) {
                // Datagrams get lost: once more before the contact counts as gone.
                SendReq(candidate, now);
                ++inFlight;
            } else {
                candidate.state = State::Failed;
                m_contacts->Failed(candidate.contact.id);
            }
        }
        // The nearest that have not failed: ask those not yet asked, alpha at a time.
        std::size_t considered = 0;
        bool converged = true;
        for (auto& [distance, candidate] : m_candidates) {
            if (considered == kClosest) break;
            if (candidate.state == State::Failed) continue;
            ++considered;
            if (candidate.state == State::Answered) continue;
            converged = false;
            if (candidate.state == State::Unasked && inFlight < kAlpha) {
                if (!m_contacts->TakeRequest(candidate.contact.ip, KadContacts::Request::Req)) {
                    candidate.state = State::Failed;  // asked enough lately: passed over
                    --considered;
                    continue;
                }
                SendReq(candidate, now);
                ++inFlight;
            }
        }
        bool searching = false;
        for (const auto& [distance, candidate] : m_candidates)
            if (candidate.searched && now < candidate.searchUntil) searching = true;
        if ((converged && !searching) || now >= kRunLimitMs) End();
    }

    void Read() {
        while (m_socket != nullptr && m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket->receiveDatagram(65536);
            const QByteArray data = datagram.data();
            bool ok = false;
            const std::uint32_t ip = datagram.senderAddress().toIPv4Address(&ok);
            if (!ok) continue;
            const auto found =
                m_byEndpoint.find(Endpoint(ip, static_cast<std::uint16_t>(datagram.senderPort())));
            if (found == m_byEndpoint.end()) continue;  // no one asked
            Candidate& candidate = m_candidates.at(found->second);
            const auto packet =
                kad::ReadDatagram(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                  static_cast<std::size_t>(data.size()));
            if (!packet) continue;
            if (packet->opcode == kad::kOpRes)
                TakeRes(candidate, packet->payload);
            else if (packet->opcode == kad::kOpSearchRes)
                TakeSearchRes(candidate, packet->payload);
            if (hasFinished()) return;
        }
        Step();
    }

    void TakeRes(Candidate& candidate, const std::vector<std::uint8_t>& payload) {
        if (candidate.state != State::Asked && candidate.state != State::Failed) return;
        const auto res = kad::ReadRes(payload);
        if (!res || res->target != m_lookup.target) return;
        candidate.state = State::Answered;
        m_contacts->Answered(candidate.contact);
        NoteAnswer();
        for (const kad::Contact& contact : res->contacts) {
            if (!m_filter.Accepts(contact)) continue;
            m_contacts->Learned(contact);
            AddCandidate(contact);
        }
        const KadId distance = candidate.contact.id.Xor(m_lookup.target);
        if (distance.Top32() <= kTolerance && !candidate.searched && m_searched < kMaxSearched &&
            m_contacts->TakeRequest(candidate.contact.ip, KadContacts::Request::Search)) {
            Send(candidate.contact, kad::kOpSearchKeyReq,
                 kad::SearchKeyReqPayload(m_lookup.target, 0, m_lookup.tree));
            candidate.searched = true;
            candidate.searchUntil = m_clock.elapsed() + kSearchWaitMs;
            ++m_searched;
        }
    }

    void TakeSearchRes(Candidate& candidate, const std::vector<std::uint8_t>& payload) {
        if (!candidate.searched) return;
        const auto res = kad::ReadSearchRes(payload);
        if (!res || res->target != m_lookup.target) return;
        NoteAnswer();
        candidate.searchUntil = std::max(candidate.searchUntil, m_clock.elapsed() + kSearchQuietMs);
        RowBatch batch;
        batch.uniqueLinks = true;
        for (const kad::SearchEntry& entry : res->entries) {
            if (static_cast<int>(m_hashes.size()) >= kMaxResults) break;
            if (m_hashes.contains(entry.hash)) continue;
            auto row = kad::RowOfEntry(entry, KadEngine::kId);
            if (!row) continue;
            m_hashes.insert(entry.hash);
            batch.rows << std::move(*row);
        }
        emit rowsFound(batch);
        if (static_cast<int>(m_hashes.size()) >= kMaxResults) End();
    }

    void NoteAnswer() {
        if (m_answered) return;
        m_answered = true;
        emit hostAnswered(kHost);
    }

    void End() {
        if (hasFinished()) return;
        if (m_ticker != nullptr) m_ticker->stop();
        if (m_socket != nullptr) {
            m_socket->close();
            m_socket->deleteLater();
            m_socket = nullptr;
        }
        if (!m_answered && !m_candidates.empty())
            emit hostFailed(kHost,
                            QStringLiteral("no Kad node answered (%1 requests sent)").arg(m_sent));
        finish();
    }

    std::shared_ptr<KadContacts> m_contacts;
    kad::KeywordLookup m_lookup;
    QString m_startError;
    kad::ContactFilter m_filter;
    std::map<KadId, Candidate> m_candidates;  // by distance to the target, nearest first
    std::unordered_map<std::uint64_t, KadId> m_byEndpoint;
    std::unordered_set<KadId, KadIdHash> m_hashes;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_ticker = nullptr;
    QElapsedTimer m_clock;
    int m_sent = 0;
    int m_searched = 0;
    bool m_answered = false;
};

}  // namespace

// --- the engine ------------------------------------------------------------------------------

KadEngine::KadEngine(const KadEngineConfig& config) : m_config(config) {
    QStringList errors;
    kad::NodesDat given;
    kad::NodesDat saved;
    if (!config.nodesFile.isEmpty()) given = kad::ReadNodesDatFile(config.nodesFile);
    if (!given.error.isEmpty()) errors << given.error;
    if (!config.savePath.isEmpty() && QFileInfo::exists(config.savePath))
        saved = kad::ReadNodesDatFile(config.savePath);
    else if (config.nodesFile.isEmpty())
        errors << QStringLiteral("no nodes.dat at %1").arg(config.savePath);
    if (!saved.error.isEmpty()) errors << saved.error;
    // The file named in the settings decides which addresses count (a test or LAN network);
    // the saved table adds what it allows.
    const bool named = !config.nodesFile.isEmpty();
    m_contacts = std::make_shared<KadContacts>(named ? given.contacts : saved.contacts);
    if (named)
        for (const kad::Contact& contact : saved.contacts) m_contacts->Learned(contact);
    if (m_contacts->size() == 0) m_startError = errors.join(QStringLiteral("; "));
}

KadEngine::~KadEngine() {
    Save();
}

bool KadEngine::Save(QString* error) const {
    if (m_config.savePath.isEmpty()) return true;
    const std::vector<kad::Contact> contacts = m_contacts->All();
    if (contacts.empty()) return true;  // nothing learned: an old file stays
    return kad::WriteNodesDatFile(m_config.savePath, contacts, error);
}

std::unique_ptr<EngineRun> KadEngine::createRun(const SearchQuery& query, NetworkThread&) {
    return std::make_unique<KadRun>(
        m_contacts, kad::MakeKeywordLookup(query.keyword, query.constraints), m_startError);
}

QString KadEngine::DefaultSavePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quimb/nodes.dat");
}

EngineRegistration KadEngine::registration() {
    return {kId,
            QStringLiteral("Kad网络"),
            {{kNodesKey, QStringLiteral("QUIMB_KAD_NODES"),
              QStringLiteral("Kad 节点文件（nodes.dat）："), QString()}},
            [](const EngineConfig& config) {
                KadEngineConfig kad;
                kad.nodesFile = config.values.value(kNodesKey);
                kad.savePath = DefaultSavePath();
                return std::make_unique<KadEngine>(kad);
            },
            // Offered with contacts to start from: a file named, or the table saved last time.
            [](const EngineSettingValues& values) {
                return !values.value(kNodesKey).isEmpty() || QFileInfo::exists(DefaultSavePath());
            },
            /*sendsLimits=*/true};
}
