#include "gui/WindowStartup.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

#include "engine/startup/StartupRun.h"

WindowStartup::WindowStartup(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("windowStartup"));
}

WindowStartup::~WindowStartup() = default;

void WindowStartup::start(const ServiceHosts& hosts, const HttpSettings& http,
                          const QList<LocalSource>& localSources) {
    m_run = std::make_unique<StartupRun>(hosts, http);
    m_run->setLocalSources(localSources);
    connect(m_run.get(), &StartupRun::localSourcesResolved, this,
            &WindowStartup::localSourcesResolved);
    connect(m_run.get(), &StartupRun::adPageReady, this, &WindowStartup::adPageReady);
    connect(m_run.get(), &StartupRun::updateOffered, this, &WindowStartup::offerUpdate);
    connect(m_run.get(), &StartupRun::hostFailed, this, &WindowStartup::hostFailed);
    connect(m_run.get(), &StartupRun::serverMetProblem, this, [](const QString& problem) {
        std::fprintf(stderr, "quimb: %s\n", problem.toUtf8().constData());
    });
    connect(m_run.get(), &StartupRun::finished, this,
            [this](const EngineInputs& inputs, bool stoppedEarly) {
                m_done = true;
                emit finished(inputs, stoppedEarly);
            });
    m_run->start();
}

void WindowStartup::stop() {
    m_run.reset();
}

void WindowStartup::offerUpdate(const QString&, const QString& archiveUrl) {
    QMessageBox box(QMessageBox::Information, tr("提示"), tr("有新版本，是否更新？"),
                    QMessageBox::Yes | QMessageBox::No, m_window);
    box.button(QMessageBox::Yes)->setText(tr("是"));
    box.button(QMessageBox::No)->setText(tr("否"));
    if (box.exec() != QMessageBox::Yes) return;
    QDesktopServices::openUrl(QUrl(archiveUrl));
    // The fetches' last requests are still made, as after No; then the window ends.
    m_endsWindow = true;
    if (m_done) emit windowEndAsked();
}
