#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <mutex>

#include "engine/dht/DhtIndex.h"

// The index as a Torznab indexer: the answers to t=caps and t=search (also t=tvsearch and
// t=movie, read as a search by q), as Sonarr, Radarr, Prowlarr and Quimb's own Torznab engine
// read them. Rows carry the peers found as both seeders and peers: the DHT does not tell which
// of them seed.
namespace dht_torznab {
inline constexpr int kMaxLimit = 100;  // items per answer
}

// The answer's HTTP status and XML body.
struct DhtTorznabReply {
    int status = 200;
    QByteArray body;
};

// Answers one request to the API (its query items) from index. With a key, a request without
// the same apikey gets error 100; the key never appears in an answer.
class DhtTorznabService {
public:
    DhtTorznabService(DhtIndex& index, QString key) : m_index(index), m_key(std::move(key)) {}
    DhtTorznabReply answer(const QUrlQuery& request);

private:
    DhtIndex& m_index;
    std::mutex m_mutex;  // one query on the connection at a time
    QString m_key;
};

// Torznab's category ids for a kind of content (films and TV both for video).
QList<int> DhtTorznabCategories(DhtKind kind);
