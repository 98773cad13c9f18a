#pragma once

#include <QString>
#include <functional>

#include "engine/search/Engine.h"

class EngineCategoryChoice;
class EngineSettingEditor;
class QWidget;
class StoredSettings;

// An engine's own parts of the window, which live in src/gui/engines/<id>/: the window and the
// settings dialog use them by engine id and name no engine.
struct EngineWindowParts {
    QString id;
    // Its category choice; empty: it has none.
    std::function<EngineCategoryChoice*(QWidget* parent)> categoryChoice = {};
    // The editor of one of its settings; empty, or nullptr for a setting: a line edit.
    std::function<EngineSettingEditor*(const EngineSetting& setting, StoredSettings& settings,
                                       QWidget* parent)>
        settingEditor = {};
};

// The window parts of the engine of id; nullptr when it has none of its own.
const EngineWindowParts* FindEngineWindowParts(const QString& id);
