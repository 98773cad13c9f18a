#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/kad/KadId.h"
#include "engine/kad/KadPackets.h"
#include "engine/kad/KadRules.h"
#include "engine/search/Engine.h"

// The contacts a Kad client knows and what it asked of each address lately: kept by the
// engine across searches and shared with its runs on the network thread, so every access
// locks.
class KadContacts {
public:
    // The most contacts kept; a lookup needs the few nearest its target, and a real nodes.dat
    // lists a few hundred.
    static constexpr std::size_t kMaxContacts = 5000;
    // Requests a node takes from one address a minute: REQs, and keyword searches.
    static constexpr int kReqPerMinute = 10;
    static constexpr int kSearchPerMinute = 3;

    enum class Request { Req, Search };

    using Clock = std::chrono::steady_clock;

    // answeredBefore: the contacts come from the saved table, which holds only contacts that
    // answered; a named file's contacts are kept only once they answer.
    explicit KadContacts(std::vector<kad::Contact> bootstrap, bool answeredBefore = false);

    kad::ContactFilter filter() const;
    // The count contacts nearest target, nearest first.
    std::vector<kad::Contact> closest(const KadId& target, std::size_t count) const;
    // A contact that answered: kept (first of all) and its failures forgotten.
    void answered(const kad::Contact& contact);
    // A contact another node named: kept when the filter takes it and there is room.
    void learned(const kad::Contact& contact);
    // A contact that did not answer: dropped after its second failure in a row.
    void failed(const KadId& id);
    // Whether a request of kind may go to ip now without exceeding what the node takes; when it
    // may, it is counted. When it may not, wait (if given) is how long until it may.
    bool takeRequest(std::uint32_t ip, Request kind, Clock::duration* wait = nullptr);
    // Every contact, those that answered last first.
    std::vector<kad::Contact> all() const;
    // The contacts worth saving: those that answered, now or before; the last to answer first.
    std::vector<kad::Contact> answering() const;
    // Moves on with every answer and every contact dropped: whether the table changed since it
    // was saved.
    std::uint64_t changes() const;
    std::size_t size() const;

private:
    struct Entry {
        kad::Contact contact;
        int failures = 0;
        std::uint64_t seen = 0;  // order of the last answer; 0: never answered
        bool answeredBefore = false;
    };

    mutable std::mutex m_mutex;
    kad::ContactFilter m_filter;
    std::unordered_map<KadId, Entry, KadIdHash> m_entries;
    std::uint64_t m_answers = 0;
    std::uint64_t m_changes = 0;
    std::unordered_map<std::uint64_t, std::vector<Clock::time_point>> m_requests;
};

// The rows keyword searches received in the last minute, by query: a search repeated while the
// nodes' per-address limits hold requests back gives these rather than nothing.
class KadAnswers {
public:
    static constexpr auto kKeep = std::chrono::seconds(60);
    static constexpr std::size_t kMaxQueries = 32;

    // Adds rows (by file hash) to what query received.
    void keep(const QByteArray& query, const std::vector<std::pair<KadId, SearchResult>>& rows);
    // What query received within kKeep; empty when nothing.
    std::vector<std::pair<KadId, SearchResult>> recent(const QByteArray& query) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point at;
        std::vector<std::pair<KadId, SearchResult>> rows;
    };
    mutable std::mutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
};

struct KadEngineConfig {
    // A nodes.dat to start from (the setting). When named, the saved table is neither read nor
    // merged with it; only a first run, without a saved table, saves the contacts that answered.
    QString nodesFile;
    QString savePath;           // where the contacts that answered are written; empty: nowhere
    qint64 runLimitMs = 20000;  // the most one search takes, whatever the nodes send
};

// The Kad engine: keyword lookups on the serverless network. It keeps the routing table
// across searches and writes it back as a nodes.dat when it ends.
class KadEngine : public Engine {
public:
    static const QString kId;        // "kad"
    static const QString kNodesKey;  // the setting naming a nodes.dat

    explicit KadEngine(const KadEngineConfig& config);
    ~KadEngine() override;

    // Why the engine has no contacts (a missing or damaged nodes.dat); empty when it has some.
    const QString& startError() const { return m_startError; }
    KadContacts& contacts() { return *m_contacts; }
    // Writes the contacts that answered to the save path now; false with error on failure.
    bool save(QString* error = nullptr);
    QStringList saveState() override;

    // Why Kad cannot look up keyword (no word of 3 UTF-8 bytes to look up); empty when it can.
    static QString keywordProblem(const QString& keyword);

    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread& network) override;

    // The user's saved routing table: ~/.local/share/Quimb/nodes.dat.
    static QString defaultSavePath();
    static EngineRegistration registration();

private:
    KadEngineConfig m_config;
    QString m_startError;
    QStringList m_notices;  // not yet said
    bool m_saves = true;    // whether this run writes the save path
    std::uint64_t m_savedChanges = 0;
    std::shared_ptr<KadContacts> m_contacts;
    std::shared_ptr<KadAnswers> m_answers;
};
