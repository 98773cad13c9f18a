#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/LocalSources.h"
#include "engine/settings/ServiceHosts.h"

class StartupRun;
class QWidget;

// The start-up fetches as the window runs them while it is up, and the update they may offer:
// taken, the window ends once the fetches have.
class WindowStartup : public QObject {
    Q_OBJECT
public:
    explicit WindowStartup(QWidget* window);
    ~WindowStartup() override;

    void start(const ServiceHosts& hosts, const HttpSettings& http,
               const QList<LocalSource>& localSources);
    // Ends the fetches still running; nothing more arrives.
    void stop();
    // The fetches have ended and finished() has been sent.
    bool isDone() const { return m_done; }
    // The user took the offered update.
    bool endsWindow() const { return m_endsWindow; }

signals:
    // What the fetches bring, in their order.
    void localSourcesResolved(const QList<LocalSource>& sources);
    void adPageReady(const QString& address);
    void hostFailed(const QString& host, const QString& reason);
    void finished(const EngineInputs& inputs, bool stoppedEarly);
    // The update was taken after the fetches ended: the window ends now.
    void windowEndAsked();

private:
    void offerUpdate(const QString& published, const QString& archiveUrl);

    QWidget* m_window;
    std::unique_ptr<StartupRun> m_run;
    bool m_done = false;
    bool m_endsWindow = false;
};
