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
#include <utility>

#include "engine/ed2k/SearchExpression.h"
#include "engine/kad/NodesDat.h"
#include "engine/net/ReadTurn.h"

const QString KadEngine::kId = QStringLiteral("kad");
const QString KadEngine::kNodesKey = QStringLiteral("kad/nodes");

// --- KadContacts ---------------------------------------------------------------------------

KadContacts::KadContacts(std::vector<kad::Contact> bootstrap, bool answeredBefore)
    : m_filter(bootstrap) {
    for (const kad::Contact& contact : bootstrap) {
        if (m_entries.size() >= kMaxContacts) break;
        if (contact.version <= 1 || contact.ip == 0 || contact.udpPort == 0) continue;
        m_entries.try_emplace(contact.id, Entry{contact, 0, 0, answeredBefore});
    }
}

kad::ContactFilter KadContacts::filter() const {
    std::lock_guard lock(m_mutex);
    return m_filter;
}

std::vector<kad::Contact> KadContacts::closest(const KadId& target, std::size_t count) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<KadId, const kad::Contact*>> all;
    all.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries)
        all.emplace_back(id.distanceTo(target), &entry.contact);
    count = std::min(count, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<kad::Contact> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(*all[i].second);
    return out;
}

void KadContacts::answered(const kad::Contact& contact) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(contact.id);
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxContacts) return;
        it = m_entries.try_emplace(contact.id, Entry{contact, 0, 0, false}).first;
    }
    it->second.contact = contact;
    it->second.failures = 0;
    it->second.seen = ++m_answers;
    ++m_changes;
}

void KadContacts::learned(const kad::Contact& contact) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kMaxContacts || !m_filter.accepts(contact)) return;
    m_entries.try_emplace(contact.id, Entry{contact, 0, 0, false});
}

void KadContacts::failed(const KadId& id) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(id);
    if (it != m_entries.end() && ++it->second.failures >= 2) {
        m_entries.erase(it);
        ++m_changes;
    }
}

bool KadContacts::takeRequest(std::uint32_t ip, Request kind, Clock::duration* wait) {
    // A second more than a minute: a request may reach the node later than it left.
    static constexpr auto kWindow = std::chrono::seconds(61);
    const int limit = kind == Request::Req ? kReqPerMinute : kSearchPerMinute;
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    auto& times = m_requests[std::uint64_t{ip} << 1 | (kind == Request::Search ? 1u : 0u)];
    std::erase_if(times, [&](Clock::time_point t) { return now - t >= kWindow; });
    if (static_cast<int>(times.size()) >= limit) {
        if (wait != nullptr) *wait = *std::min_element(times.begin(), times.end()) + kWindow - now;
        return false;
    }
    times.push_back(now);
    return true;
}

std::vector<kad::Contact> KadContacts::all() const {
    std::lock_guard lock(m_mutex);
    std::vector<const Entry*> entries;
    for (const auto& [id, entry] : m_entries) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->seen > b->seen; });
    std::vector<kad::Contact> out;
    for (const Entry* entry : entries) out.push_back(entry->contact);
    return out;
}

std::vector<kad::Contact> KadContacts::answering() const {
    std::lock_guard lock(m_mutex);
    std::vector<const Entry*> entries;
    for (const auto& [id, entry] : m_entries)
        if (entry.seen > 0 || entry.answeredBefore) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->seen > b->seen; });
    std::vector<kad::Contact> out;
    for (const Entry* entry : entries) out.push_back(entry->contact);
    return out;
}

std::uint64_t KadContacts::changes() const {
    std::lock_guard lock(m_mutex);
    return m_changes;
}

std::size_t KadContacts::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// --- KadAnswers ----------------------------------------------------------------------------

void KadAnswers::keep(const QByteArray& query,
                      const std::vector<std::pair<KadId, SearchResult>>& rows) {
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->at >= kKeep ? m_entries.erase(it) : std::next(it);
    auto found = m_entries.find(query);
    if (found == m_entries.end()) {
        if (static_cast<std::size_t>(m_entries.size()) >= kMaxQueries) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->at < oldest->at) oldest = it;
            m_entries.erase(oldest);
        }
        found = m_entries.insert(query, Entry{now, {}});
    }
    // The answer's age is that of its first rows: what is kept never outlives kKeep.
    std::vector<std::pair<KadId, SearchResult>>& kept = found->rows;
    for (const auto& row : rows) {
        const bool known = std::any_of(kept.begin(), kept.end(),
                                       [&](const auto& each) { return each.first == row.first; });
        if (!known) kept.push_back(row);
    }
}

std::vector<std::pair<KadId, SearchResult>> KadAnswers::recent(const QByteArray& query) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(query);
    if (found == m_entries.constEnd() || Clock::now() - found->at >= kKeep) return {};
    return found->rows;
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
constexpr int kTickMs = 25;

std::uint64_t Endpoint(std::uint32_t ip, std::uint16_t port) {
    return std::uint64_t{ip} << 16 | port;
}

// The query's key among the answers kept: the target and the tree the nodes filter by.
QByteArray AnswerKey(const kad::KeywordLookup& lookup) {
    const auto& target = lookup.target.bytes();
    QByteArray key(reinterpret_cast<const char*>(target.data()),
                   static_cast<qsizetype>(target.size()));
    key.append(reinterpret_cast<const char*>(lookup.tree.data()),
               static_cast<qsizetype>(lookup.tree.size()));
    return key;
}

qint64 Milliseconds(KadContacts::Clock::duration duration) {
    return std::chrono::ceil<std::chrono::milliseconds>(duration).count();
}

class KadRun : public EngineRun {
public:
    KadRun(std::shared_ptr<KadContacts> contacts, std::shared_ptr<KadAnswers> answers,
           kad::KeywordLookup lookup, QString startError, qint64 runLimitMs)
        : m_contacts(std::move(contacts)),
          m_answers(std::move(answers)),
          m_lookup(std::move(lookup)),
          m_startError(std::move(startError)),
          m_runLimitMs(runLimitMs) {}

    void start() override {
        if (m_lookup.word.isEmpty()) {
            emit hostFailed(kHost, QStringLiteral("no word of 3 or more bytes to look up"));
            return finish();
        }
        m_filter = m_contacts->filter();
        const std::vector<kad::Contact> start = m_contacts->closest(m_lookup.target, kStartCount);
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

    void cancel() override { End(true); }

private:
    enum class State { Unasked, Asked, Answered, Failed };
    struct Candidate {
        kad::Contact contact;
        State state = State::Unasked;
        qint64 askedAt = 0;
        int attempts = 0;
        qint64 heldUntil = 0;   // its REQ waits for the node's limit until then
        bool searched = false;  // a keyword request went to it
        qint64 searchUntil = 0;
        qint64 searchAt = -1;  // the keyword request waits for the node's limit until then
    };

    void AddCandidate(const kad::Contact& contact) {
        const KadId distance = contact.id.distanceTo(m_lookup.target);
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

    // Whether a request of kind may go to candidate now. When the node's limit holds it back,
    // until is when it may go, if that leaves the request time enough within the run's limit
    // (need); otherwise it is given up and the wait remembered for the report.
    bool MayAsk(const Candidate& candidate, KadContacts::Request kind, qint64 now, qint64 need,
                qint64& until) {
        KadContacts::Clock::duration wait{};
        if (m_contacts->takeRequest(candidate.contact.ip, kind, &wait)) return true;
        const qint64 waitMs = std::max<qint64>(Milliseconds(wait), 1);
        if (now + waitMs + need <= m_runLimitMs) {
            until = now + waitMs;
        } else {
            until = -1;
            m_heldBackMs = std::max(m_heldBackMs, waitMs);
        }
        return false;
    }

    void Step() {
        if (hasFinished()) return;
        const qint64 now = m_clock.elapsed();
        if (now >= m_runLimitMs) return End();
        int inFlight = 0;
        for (auto& [distance, candidate] : m_candidates) {
            if (candidate.state != State::Asked) continue;
            if (now - candidate.askedAt < kReqTimeoutMs) {
                ++inFlight;
            } else if (candidate.attempts < kReqAttempts &&
                       m_contacts->takeRequest(candidate.contact.ip, KadContacts::Request::Req)) {
                // Datagrams get lost: once more before the contact counts as gone.
                SendReq(candidate, now);
                ++inFlight;
            } else {
                candidate.state = State::Failed;
                m_contacts->failed(candidate.contact.id);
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
            if (candidate.state == State::Unasked && inFlight < kAlpha &&
                now >= candidate.heldUntil) {
                qint64 until = 0;
                if (!MayAsk(candidate, KadContacts::Request::Req, now,
                            kReqTimeoutMs + kSearchWaitMs, until)) {
                    if (until >= 0) {
                        candidate.heldUntil = until;  // asked lately: once the node takes it
                    } else {
                        candidate.state = State::Failed;  // not within this search: passed over
                        --considered;
                    }
                    continue;
                }
                SendReq(candidate, now);
                ++inFlight;
            }
        }
        bool searching = false;
        for (auto& [distance, candidate] : m_candidates) {
            if (candidate.searchAt >= 0 && !candidate.searched && now >= candidate.searchAt)
                AskKeyword(candidate, now);
            if ((candidate.searched && now < candidate.searchUntil) ||
                (!candidate.searched && candidate.searchAt >= 0))
                searching = true;
        }
        if (converged && !searching) End();
    }

    void Read() {
        // A bounded share a turn: a node that never stops sending leaves the deadline and a
        // cancel their turn; the rest waits in the socket and its notifier comes again.
        ReadTurn turn(read_turn::kDatagrams);
        while (turn.more() && m_socket != nullptr && m_socket->hasPendingDatagrams()) {
            turn.took(1);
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
        m_contacts->answered(candidate.contact);
        NoteAnswer();
        for (const kad::Contact& contact : res->contacts) {
            if (!m_filter.accepts(contact)) continue;
            m_contacts->learned(contact);
            AddCandidate(contact);
        }
        const KadId distance = candidate.contact.id.distanceTo(m_lookup.target);
        if (distance.top32() <= kTolerance && candidate.searchAt < 0 && !candidate.searched)
            AskKeyword(candidate, m_clock.elapsed());
    }

    void AskKeyword(Candidate& candidate, qint64 now) {
        candidate.searchAt = -1;
        if (m_searched >= kMaxSearched) return;
        qint64 until = 0;
        if (!MayAsk(candidate, KadContacts::Request::Search, now, kSearchWaitMs, until)) {
            candidate.searchAt = until;  // -1 when not within this search
            return;
        }
        Send(candidate.contact, kad::kOpSearchKeyReq,
             kad::SearchKeyReqPayload(m_lookup.target, 0, m_lookup.tree));
        candidate.searched = true;
        candidate.searchUntil = now + kSearchWaitMs;
        ++m_searched;
    }

    void TakeSearchRes(Candidate& candidate, const std::vector<std::uint8_t>& payload) {
        if (!candidate.searched) return;
        const auto res = kad::ReadSearchRes(payload);
        if (!res || res->target != m_lookup.target) return;
        NoteAnswer();
        candidate.searchUntil = std::max(candidate.searchUntil, m_clock.elapsed() + kSearchQuietMs);
        std::vector<std::pair<KadId, SearchResult>> rows;
        for (const kad::SearchEntry& entry : res->entries) {
            if (static_cast<int>(m_rows.size() + rows.size()) >= kMaxResults) break;
            if (m_hashes.contains(entry.hash)) continue;
            auto row = kad::RowOfEntry(entry, KadEngine::kId);
            if (!row) continue;
            m_hashes.insert(entry.hash);
            rows.emplace_back(entry.hash, std::move(*row));
        }
        Emit(rows);
        if (static_cast<int>(m_rows.size()) >= kMaxResults) End();
    }

    void Emit(const std::vector<std::pair<KadId, SearchResult>>& rows) {
        // Answers that bring nothing new move the count on once: a node that repeats itself
        // sends no stream of batches to the front door.
        if (rows.empty() && m_emptySent) return;
        m_emptySent = m_emptySent || rows.empty();
        RowBatch batch;
        batch.uniqueLinks = true;
        for (const auto& [hash, row] : rows) {
            batch.rows << row;
            m_rows.emplace_back(hash, row);
        }
        emit rowsFound(batch);
    }

    void NoteAnswer() {
        if (m_answered) return;
        m_answered = true;
        emit hostAnswered(kHost);
    }

    void End(bool cancelled = false) {
        if (hasFinished()) return;
        if (m_ticker != nullptr) m_ticker->stop();
        if (m_socket != nullptr) {
            m_socket->close();
            m_socket->deleteLater();
            m_socket = nullptr;
        }
        if (!cancelled) Report();
        finish();
    }

    // Why a search found what it found: when the nodes' limits held requests back, what a
    // search of the last minute received stands in; without it, the search says when to ask.
    void Report() {
        const QByteArray key = AnswerKey(m_lookup);
        if (m_heldBackMs > 0) {
            std::vector<std::pair<KadId, SearchResult>> earlier;
            for (auto& row : m_answers->recent(key)) {
                if (static_cast<int>(m_rows.size() + earlier.size()) >= kMaxResults) break;
                if (m_hashes.insert(row.first).second) earlier.push_back(std::move(row));
            }
            if (!earlier.empty()) {
                NoteAnswer();
                Emit(earlier);
            }
        }
        if (!m_rows.empty()) {
            m_answers->keep(key, m_rows);
        } else if (m_heldBackMs > 0) {
            emit hostFailed(kHost, QStringLiteral("asked these nodes too recently, try again in "
                                                  "%1 s")
                                       .arg((m_heldBackMs + 999) / 1000));
        } else if (!m_answered && !m_candidates.empty()) {
            emit hostFailed(kHost,
                            QStringLiteral("no Kad node answered (%1 requests sent)").arg(m_sent));
        }
    }

    std::shared_ptr<KadContacts> m_contacts;
    std::shared_ptr<KadAnswers> m_answers;
    kad::KeywordLookup m_lookup;
    QString m_startError;
    qint64 m_runLimitMs;
    kad::ContactFilter m_filter;
    std::map<KadId, Candidate> m_candidates;  // by distance to the target, nearest first
    std::unordered_map<std::uint64_t, KadId> m_byEndpoint;
    std::unordered_set<KadId, KadIdHash> m_hashes;
    std::vector<std::pair<KadId, SearchResult>> m_rows;  // what this run found
    QUdpSocket* m_socket = nullptr;
    QTimer* m_ticker = nullptr;
    QElapsedTimer m_clock;
    int m_sent = 0;
    int m_searched = 0;
    bool m_answered = false;
    bool m_emptySent = false;
    qint64 m_heldBackMs = 0;  // the longest wait for a node's limit that the search gave up
};

}  // namespace

// --- the engine ------------------------------------------------------------------------------

KadEngine::KadEngine(const KadEngineConfig& config)
    : m_config(config), m_answers(std::make_shared<KadAnswers>()) {
    // A named file is used as it is (a test or LAN network, a fresh list): the saved table is
    // not mixed in, and is written only when there is none yet.
    const bool named = !config.nodesFile.isEmpty();
    const bool savedExists = !config.savePath.isEmpty() && QFileInfo::exists(config.savePath);
    m_saves = !config.savePath.isEmpty() && (!named || !savedExists);
    kad::NodesDat dat;
    QString error;
    if (named)
        dat = kad::ReadNodesDatFile(config.nodesFile);
    else if (savedExists)
        dat = kad::ReadNodesDatFile(config.savePath);
    else
        dat.error = QStringLiteral("no nodes.dat at %1").arg(config.savePath);
    m_contacts = std::make_shared<KadContacts>(dat.contacts, !named);
    m_savedChanges = m_contacts->changes();
    if (m_contacts->size() == 0)
        m_startError = dat.error;
    else if (!dat.error.isEmpty())
        m_notices << QStringLiteral("Kad: %1; the %2 contacts read are used")
                         .arg(dat.error)
                         .arg(m_contacts->size());
}

KadEngine::~KadEngine() {
    if (m_contacts->changes() != m_savedChanges) save();
}

bool KadEngine::save(QString* error) {
    if (!m_saves) return true;
    const std::vector<kad::Contact> contacts = m_contacts->answering();
    if (contacts.empty()) return true;  // none answered: an old file stays
    m_savedChanges = m_contacts->changes();
    return kad::WriteNodesDatFile(m_config.savePath, contacts, error);
}

QStringList KadEngine::saveState() {
    QStringList notices = std::exchange(m_notices, {});
    QString error;
    if (m_contacts->changes() != m_savedChanges && !save(&error))
        notices << QStringLiteral("Kad: the contacts that answered were not saved: ") + error;
    return notices;
}

QString KadEngine::keywordProblem(const QString& keyword) {
    if (!kad::MakeKeywordLookup(keyword).word.isEmpty()) return {};
    const bool anyWord =
        std::any_of(keyword.begin(), keyword.end(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!anyWord) return QStringLiteral("the keyword holds no word to search for");
    if (kad::KeywordWords(keyword).isEmpty())
        return QStringLiteral(
            "Kad looks up words of 3 or more bytes (UTF-8): the keyword has none");
    return QStringLiteral(
        "Kad looks up words of 3 or more bytes (UTF-8): the keyword has none "
        "outside NOT");
}

std::unique_ptr<EngineRun> KadEngine::createRun(const SearchQuery& query, NetworkThread&) {
    return std::make_unique<KadRun>(m_contacts, m_answers,
                                    kad::MakeKeywordLookup(query.keyword, query.constraints),
                                    m_startError, m_config.runLimitMs);
}

QString KadEngine::defaultSavePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quimb/nodes.dat");
}

EngineRegistration KadEngine::registration() {
    EngineRegistration registration{
        kId,
        QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "Kad网络")),
        {{kNodesKey, QStringLiteral("QUIMB_KAD_NODES"),
          QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "Kad 节点文件（nodes.dat）：")),
          QString()}},
        [](const EngineConfig& config) {
            KadEngineConfig kad;
            kad.nodesFile = config.values.value(kNodesKey);
            kad.savePath = defaultSavePath();
            return std::make_unique<KadEngine>(kad);
        },
        // Offered with contacts to start from: a file named, or the table saved last time.
        [](const EngineSettingValues& values) {
            return !values.value(kNodesKey).isEmpty() || QFileInfo::exists(defaultSavePath());
        },
        /*sendsLimits=*/true};
    // Kad nodes get the keyword as the eD2k search tree.
    registration.queryFault = [](const SearchQuery& query) {
        return ed2k::SearchExpression::parse(query.keyword).fault();
    };
    registration.keywordProblem = &KadEngine::keywordProblem;
    return registration;
}
