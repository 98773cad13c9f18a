#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "engine/net/HttpRequester.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/LocalSources.h"
#include "engine/settings/ServiceHosts.h"

class StartupSequence;
class StartupWindow;
struct StartupOutcome;

// The start-up sequence for a window that must not wait for it: its exchanges run on a network
// thread, and what each fetch brings is reported by a signal, in the sequence's order, on this
// object's thread. The sequence never waits for an answer to the update offer: it goes on as it
// does after No, and the receiver acts on Yes itself. Destroying the object ends the exchange
// under way.
class StartupRun : public QObject {
    Q_OBJECT
public:
    StartupRun(ServiceHosts hosts, HttpSettings http, QObject* parent = nullptr);
    ~StartupRun() override;

    // Local sources whose indexers are asked first (a Prowlarr's), reported by
    // localSourcesResolved before the sequence starts. Call before Start.
    void setLocalSources(QList<LocalSource> sources) { m_sources = std::move(sources); }
    void start();
    bool IsRunning() const { return m_running; }

signals:
    void adPageReady(const QString& address);
    // A version other than ours is published; archiveUrl is where the update is.
    void updateOffered(const QString& published, const QString& archiveUrl);
    void hostFailed(const QString& host, const QString& reason);
    // The local sources with a Prowlarr's indexers listed (or why they could not be).
    void localSourcesResolved(const QList<LocalSource>& sources);
    // What was wrong with the user's server.met file (it is read, and its host names looked up,
    // after the sequence), in one line naming it.
    void serverMetProblem(const QString& problem);
    // The last signal: the engines' inputs (the server list, the user's server.met joined:
    // ServerListInputs), and whether the sequence stopped early (no version text), in which
    // case the keyword box gets the focus.
    void finished(const EngineInputs& inputs, bool stoppedEarly);

private:
    void runSequence();
    void onSequenceFinished(const StartupOutcome& outcome);

    ServiceHosts m_hosts;
    HttpSettings m_http;
    QList<LocalSource> m_sources;
    bool m_running = false;
    HttpRequester m_requester;  // the Prowlarr's list
    std::unique_ptr<StartupWindow> m_window;
    std::unique_ptr<StartupSequence> m_sequence;
};

Q_DECLARE_METATYPE(LocalSource)
