#pragma once

#include <QList>

#include "engine/search/Engine.h"
#include "engine/torznab/TorznabEndpoint.h"

// The Torznab engine: every configured indexer API (Jackett, Prowlarr) asked at once, each
// read page by page while its answers are full, each item a row with seeders and peers. With no
// endpoint configured a run ends at once with nothing.
class TorznabEngine : public Engine {
public:
    static const QString kId;  // "torznab"
    static constexpr char kEndpointsKey[] = "torznab/endpoints";
    static constexpr char kEndpointsVariable[] = "QUIMB_TORZNAB";
    // Items asked for per page; an answer with this many (or fewer than its total) is full.
    static constexpr int kPageSize = 100;

    TorznabEngine(QList<TorznabEndpoint> endpoints, HttpSettings http)
        : m_endpoints(std::move(endpoints)), m_http(std::move(http)) {}

    const QList<TorznabEndpoint>& endpoints() const { return m_endpoints; }
    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread& network) override;

    static EngineRegistration registration();

private:
    QList<TorznabEndpoint> m_endpoints;
    HttpSettings m_http;
};
