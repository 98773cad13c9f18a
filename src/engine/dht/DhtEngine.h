#pragma once

#include <QString>

#include "engine/dht/DhtIndex.h"
#include "engine/search/Engine.h"

// The DHT engine: a search is a query on the local index the crawler fills. Its rows are magnet
// links (btih and dn) with the torrent's name, size and the peers found as sources, so that
// they merge with other engines' rows of the same torrent.
class DhtEngine : public Engine {
public:
    static const QString kId;  // "dht"
    static constexpr char kIndexKey[] = "dht/index";
    static constexpr char kIndexVariable[] = "QUIMB_DHT_INDEX";
    // Rows given first, unranked as the text index reads them, and the most one search gives.
    static constexpr int kFirstRows = 100;
    static constexpr int kMaxRows = 1000;

    explicit DhtEngine(QString indexPath) : m_indexPath(std::move(indexPath)) {}

    const QString& indexPath() const { return m_indexPath; }
    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread& network) override;

    static EngineRegistration registration();

private:
    QString m_indexPath;
};

// magnet:?xt=urn:btih:HEX&dn=NAME, the name percent-encoded from UTF-8.
QString DhtMagnetLink(const QByteArray& infoHash, const QString& name);
// An index row as a search row of the engine.
SearchResult DhtResultRow(const DhtIndexRow& row);
// What the index is asked for a search: its expression, and the limits it can apply itself
// (sizes, sources as peers, the file types it tells apart).
DhtIndexQuery DhtQueryOf(const SearchQuery& query);
