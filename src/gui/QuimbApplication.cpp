#include "gui/QuimbApplication.h"

#include <unistd.h>
#include <QCoreApplication>

#include "engine/net/HttpSettings.h"
#include "engine/settings/UiLanguage.h"
#include "gui/MainWindow.h"
#include "gui/StoredSettings.h"

void QuimbApplication::prepareProcess() {
#ifdef QUIMB_HAVE_WEBENGINE
    // The web engine shares GL contexts with the widgets, and its sandbox refuses to run as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

void QuimbApplication::run(const QString& keyword) {
    HttpSettings http;
    http.userAgent = AgentNameOf(QCoreApplication::applicationFilePath());
    // Certificate authorities HTTPS trusts besides the system's (a test network's own).
    http.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
    // QUIMB_SETTINGS names another settings file (a test's, a second profile).
    const QString settingsPath = qEnvironmentVariable("QUIMB_SETTINGS");
    StoredSettings settings(settingsPath.isEmpty() ? StoredSettings::defaultPath() : settingsPath);
    // The language is chosen once: a change in the settings dialog applies at the next start.
    const UiLanguage language(UiLanguage::choose(settings.language()));
    MainWindow window(settings.hosts(), {}, http);
    window.useSettings(&settings);
    if (!keyword.isEmpty()) window.searchAtStart(keyword);
    window.exec();
}
