#pragma once

#include "engine/ed2k/Ed2kServerSession.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/search/Engine.h"

// The eD2k engine: every server of its table asked at once, one session each, all on the
// network thread. The table is handed over by the start-up sequence (the service host's list
// and the user's server.met) and kept between searches.
class Ed2kEngine : public Engine {
public:
    static const QString kId;  // "ed2k"

    explicit Ed2kEngine(Ed2kLimits limits = {}) : m_limits(limits) {}

    void setServers(const ServerTable& servers) { m_servers = servers; }
    const ServerTable& servers() const { return m_servers; }
    void setLimits(const Ed2kLimits& limits) { m_limits = limits; }
    // "serverTable" (ServerTable), "serverListSetUp" (whether any source of servers is set
    // up: without one, an empty table is said to be "not set up") and "serverLimits"
    // (Ed2kLimits), when given.
    void setInputs(const EngineInputs& inputs) override;

    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread& network) override;

    static EngineRegistration registration();

private:
    ServerTable m_servers;
    bool m_serverListSetUp = true;
    Ed2kLimits m_limits;
};
