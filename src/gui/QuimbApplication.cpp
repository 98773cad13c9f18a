#include "gui/QuimbApplication.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "engine/net/HttpSettings.h"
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
    // Qt's own texts (standard buttons, edit menus) in Chinese where the translations are
    // installed (qt6-translations-l10n).
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    HttpSettings http;
    http.userAgent = AgentNameOf(QCoreApplication::applicationFilePath());
    // Certificate authorities HTTPS trusts besides the system's (a test network's own).
    http.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
    // QUIMB_SETTINGS names another settings file (a test's, a second profile).
    const QString settingsPath = qEnvironmentVariable("QUIMB_SETTINGS");
    StoredSettings settings(settingsPath.isEmpty() ? StoredSettings::defaultPath() : settingsPath);
    MainWindow window(settings.hosts(), {}, http);
    window.useSettings(&settings);
    if (!keyword.isEmpty()) window.searchAtStart(keyword);
    window.exec();
}
