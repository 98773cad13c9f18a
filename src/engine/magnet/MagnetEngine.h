#pragma once

#include "engine/magnet/MagnetPage.h"
#include "engine/search/Engine.h"

// The magnet engine: reads the search site's result pages one after the other and turns every
// hit into a row (name, the site's size text, no sources, magnet link).
class MagnetEngine : public Engine {
public:
    static const QString kId;  // "magnet"
    static constexpr char kHostKey[] = "hosts/magnet";
    static constexpr char kTimeLimitKey[] = "search/magnetTimeLimit";

    MagnetEngine(QString host, HttpSettings http, MagnetLimits limits = {})
        : m_host(std::move(host)), m_http(std::move(http)), m_limits(limits) {}

    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread& network) override;

    static EngineRegistration registration();
    // The limits a time-limit setting gives (seconds): 60 s when it is no positive number.
    static MagnetLimits limitsFrom(const QString& timeLimitSeconds);

private:
    QString m_host;
    HttpSettings m_http;
    MagnetLimits m_limits;
};
