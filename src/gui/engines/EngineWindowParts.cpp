#include "gui/engines/EngineWindowParts.h"

#include <QList>

#include "engine/dht/DhtEngine.h"
#include "engine/torznab/TorznabEngine.h"
#include "gui/engines/dht/DhtCollectSection.h"
#include "gui/engines/dht/DhtCollectWork.h"
#include "gui/engines/torznab/TorznabCategoryBox.h"
#include "gui/engines/torznab/TorznabSettings.h"

// The engines with window parts of their own: one line each.
const EngineWindowParts* FindEngineWindowParts(const QString& id) {
    static const QList<EngineWindowParts> parts = {
        {TorznabEngine::kId, [](QWidget* parent) { return new TorznabCategoryBox(parent); },
         [](const EngineSetting& setting, StoredSettings& settings,
            QWidget* parent) -> EngineSettingEditor* {
             if (setting.key != QLatin1String(TorznabEngine::kEndpointsKey)) return nullptr;
             return new TorznabEndpointsEditor(setting, settings, parent);
         }},
        {DhtEngine::kId,
         {},
         {},
         [](QObject* parent) { return new DhtCollectWork(parent); },
         [](StoredSettings& settings, EngineWindowWork* work, QWidget* parent) {
             return new DhtCollectSection(settings, work, parent);
         }},
    };
    for (const EngineWindowParts& engine : parts)
        if (engine.id == id) return &engine;
    return nullptr;
}
