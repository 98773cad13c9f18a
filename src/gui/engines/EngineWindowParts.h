#pragma once

#include <QString>
#include <functional>

#include "engine/search/Engine.h"

class EngineCategoryChoice;
class EngineSettingEditor;
class EngineWindowWork;
class QObject;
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
    // Work of its own that runs while the window is open (filling its index); empty: none.
    std::function<EngineWindowWork*(QObject* parent)> windowWork = {};
    // Its own section of the settings dialog, showing the state of work (the window's, or
    // nullptr); empty: none.
    std::function<EngineSettingEditor*(StoredSettings& settings, EngineWindowWork* work,
                                       QWidget* parent)>
        settingsSection = {};
};

// The window parts of the engine of id; nullptr when it has none of its own.
const EngineWindowParts* FindEngineWindowParts(const QString& id);
