#include "engine/search/Engine.h"

#include <QCoreApplication>

EngineSettingValues ResolveEngineSettings(
    const QList<EngineSetting>& settings,
    const std::function<QString(const QString& key)>& fileValue) {
    EngineSettingValues values;
    for (const EngineSetting& setting : settings) {
        QString value = qEnvironmentVariable(setting.variable.toLocal8Bit().constData()).trimmed();
        if (value.isEmpty() && fileValue) value = fileValue(setting.key).trimmed();
        if (value.isEmpty()) value = setting.defaultValue;
        values.insert(setting.key, value);
    }
    return values;
}

QString EngineText(const QString& sourceText) {
    return QCoreApplication::translate("Engines", sourceText.toUtf8().constData());
}
