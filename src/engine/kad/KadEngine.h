#pragma once

#include <QString>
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

    explicit KadContacts(std::vector<kad::Contact> bootstrap);

    kad::ContactFilter filter() const;
    // The count contacts nearest target, nearest first.
    std::vector<kad::Contact> Closest(const KadId& target, std::size_t count) const;
    // A contact that answered: kept (first of all) and its failures forgotten.
    void Answered(const kad::Contact& contact);
    // A contact another node named: kept when the filter takes it and there is room.
    void Learned(const kad::Contact& contact);
    // A contact that did not answer: dropped after its second failure in a row.
    void Failed(const KadId& id);
    // Whether a request of kind may go to ip now without exceeding what the node takes; when it
    // may, it is counted.
    bool TakeRequest(std::uint32_t ip, Request kind);
    // Every contact, those that answered last first.
    std::vector<kad::Contact> All() const;
    std::size_t size() const;

private:
    struct Entry {
        kad::Contact contact;
        int failures = 0;
        std::uint64_t seen = 0;  // order of the last answer; 0: never answered
    };
    using Clock = std::chrono::steady_clock;

    mutable std::mutex m_mutex;
    kad::ContactFilter m_filter;
    std::unordered_map<KadId, Entry, KadIdHash> m_entries;
    std::uint64_t m_answers = 0;
    std::unordered_map<std::uint64_t, std::vector<Clock::time_point>> m_requests;
};

struct KadEngineConfig {
    QString nodesFile;  // a nodes.dat to start from (the setting); empty: the saved one only
    QString savePath;   // where the routing table is written when the engine ends; empty: nowhere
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
    // Writes the routing table to the save path now; false with error on failure.
    bool Save(QString* error = nullptr) const;

    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread& network) override;

    // The user's saved routing table: ~/.local/share/Quimb/nodes.dat.
    static QString DefaultSavePath();
    static EngineRegistration registration();

private:
    KadEngineConfig m_config;
    QString m_startError;
    std::shared_ptr<KadContacts> m_contacts;
};
