#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "engine/net/NetworkThread.h"
#include "engine/search/Engine.h"

// What a front door owns for its whole run: the network thread and one object per engine,
// made from registrations (the registry's, or a test's own). Destroy every search first.
class EngineHost {
public:
    // settingValue(key) gives a setting from the settings file (empty: not set); the
    // environment wins over it, and the engine's default over nothing.
    EngineHost(const QList<EngineRegistration>& registrations, const HttpSettings& http,
               const std::function<QString(const QString& key)>& settingValue = {});
    ~EngineHost();

    NetworkThread& network() { return *m_network; }
    const QList<EngineRegistration>& registrations() const { return m_registrations; }
    // The ids of the engines their settings give something to ask (EngineRegistration::offered),
    // in the registrations' order: what "every engine" means.
    QStringList offeredIds() const { return m_offeredIds; }
    // The engine of id; nullptr when there is none.
    Engine* engine(const QString& id) const;
    // The engines of ids, in that order; unknown ids are left out.
    QList<Engine*> engines(const QStringList& ids) const;
    // Every engine's saveState(), in the registrations' order.
    QStringList saveState();
    // Hands every engine the inputs (start-up's server list, ...); each takes what it uses.
    void setInputs(const EngineInputs& inputs);
    // Why the hosts of the engines of ids could not read query (EngineRegistration::queryFault),
    // the first engine's reason; empty when every one can.
    QString queryFault(const SearchQuery& query, const QStringList& ids) const;

private:
    QList<EngineRegistration> m_registrations;
    std::vector<std::unique_ptr<Engine>> m_engines;
    QStringList m_offeredIds;
    std::unique_ptr<NetworkThread> m_network;
};
