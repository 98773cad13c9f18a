#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/LocalSources.h"
#include "engine/settings/ServiceHosts.h"

// The start-up sequence on a thread of its own, for a window that must not wait for it. What
// each fetch brings is reported by a signal, in the sequence's order, emitted from that thread
// (so queued to receivers of another thread). The sequence never waits for an answer to the
// update offer: it goes on as it does after No, and the receiver acts on Yes itself.
// Destroying the object cancels the fetch under way and joins.
class StartupRun : public QObject {
    Q_OBJECT
public:
    StartupRun(ServiceHosts hosts, HttpSettings http, QObject* parent = nullptr);
    ~StartupRun() override;

    // Local sources whose indexers are asked first (a Prowlarr's), reported by
    // localSourcesResolved before the sequence starts. Call before Start.
    void setLocalSources(QList<LocalSource> sources) { m_sources = std::move(sources); }
    void Start();
    bool IsRunning() const { return m_running; }

signals:
    void adPageReady(const QString& address);
    // A version other than ours is published; archiveUrl is where the update is.
    void updateOffered(const QString& published, const QString& archiveUrl);
    void hostFailed(const QString& host, const QString& reason);
    // The local sources with a Prowlarr's indexers listed (or why they could not be).
    void localSourcesResolved(const QList<LocalSource>& sources);
    // What was wrong with the user's server.met file (it is read, and its host names looked up,
    // on the run's thread after the sequence), in one line naming it.
    void serverMetProblem(const QString& problem);
    // The last signal: the engines' inputs (the server list, the user's server.met joined:
    // ServerListInputs), and whether the sequence stopped early (no version text), in which
    // case the keyword box gets the focus.
    void finished(const EngineInputs& inputs, bool stoppedEarly);

private:
    ServiceHosts m_hosts;
    HttpSettings m_http;
    QList<LocalSource> m_sources;
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_running{false};
    std::jthread m_thread;
};

Q_DECLARE_METATYPE(LocalSource)
