#include "engine/registry/EngineRegistry.h"

#include "engine/dht/DhtEngine.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/kad/KadEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/torznab/TorznabEngine.h"

const QList<EngineRegistration>& RegisteredEngines() {
    static const QList<EngineRegistration> engines = {
        MagnetEngine::registration(), Ed2kEngine::registration(), TorznabEngine::registration(),
        KadEngine::registration(),    DhtEngine::registration(),
    };
    return engines;
}

const EngineRegistration* FindEngine(const QList<EngineRegistration>& engines, const QString& id) {
    for (const EngineRegistration& engine : engines)
        if (engine.id == id) return &engine;
    return nullptr;
}
