#include "engine/registry/EngineHost.h"

#include "engine/registry/EngineRegistry.h"

EngineHost::EngineHost(const QList<EngineRegistration>& registrations, const HttpSettings& http,
                       const std::function<QString(const QString& key)>& settingValue)
    : m_registrations(registrations), m_network(std::make_unique<NetworkThread>()) {
    for (const EngineRegistration& registration : m_registrations) {
        EngineConfig config;
        config.http = http;
        config.values = ResolveEngineSettings(registration.settings, settingValue);
        if (!registration.offered || registration.offered(config.values))
            m_offeredIds << registration.id;
        std::unique_ptr<Engine> engine = registration.create(config);
        engine->setId(registration.id);
        m_engines.push_back(std::move(engine));
    }
}

EngineHost::~EngineHost() {
    // The thread goes first: runs still on it end there, while their engines exist.
    m_network.reset();
}

Engine* EngineHost::engine(const QString& id) const {
    for (const auto& engine : m_engines)
        if (engine->id() == id) return engine.get();
    return nullptr;
}

QList<Engine*> EngineHost::engines(const QStringList& ids) const {
    QList<Engine*> found;
    for (const QString& id : ids)
        if (Engine* match = engine(id)) found << match;
    return found;
}

void EngineHost::setInputs(const EngineInputs& inputs) {
    for (const auto& engine : m_engines) engine->setInputs(inputs);
}

QString EngineHost::queryFault(const SearchQuery& query, const QStringList& ids) const {
    for (const QString& id : ids) {
        const EngineRegistration* registration = FindEngine(m_registrations, id);
        if (registration == nullptr || !registration->queryFault) continue;
        if (QString fault = registration->queryFault(query); !fault.isEmpty()) return fault;
    }
    return {};
}

QStringList EngineHost::saveState() {
    QStringList notices;
    for (const auto& engine : m_engines) notices << engine->saveState();
    return notices;
}
