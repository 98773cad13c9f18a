#include "engine/startup/StartupRun.h"

#include <algorithm>
#include <functional>

#include "engine/startup/StartupSequence.h"

namespace {

// The sequence's window, told through the run's signals. Each is emitted from the loop, in
// order: a receiver that asks a question in a dialog of its own does not hold the sequence up.
class SignallingWindow : public StartupWindow {
public:
    SignallingWindow(StartupRun& run, const ServiceHosts& hosts) : m_run(run), m_hosts(hosts) {}

    void navigateAdPage(const QString& address) override {
        later([address](StartupRun& run) { emit run.adPageReady(address); });
    }
    bool askUpdate(const QString& published) override {
        later([published, url = UpdateArchiveUrl(m_hosts)](StartupRun& run) {
            emit run.updateOffered(published, url);
        });
        return false;
    }
    void openUpdateArchive(const QString&) override {}
    void endDialogOk() override {}
    void reportFailure(const QString& host, const QString& reason) override {
        later([host, reason](StartupRun& run) { emit run.hostFailed(host, reason); });
    }
    void later(std::function<void(StartupRun& run)> emitIt) {
        StartupRun* run = &m_run;
        QMetaObject::invokeMethod(
            run, [run, emitIt = std::move(emitIt)] { emitIt(*run); }, Qt::QueuedConnection);
    }

private:
    StartupRun& m_run;
    const ServiceHosts& m_hosts;
};

}  // namespace

StartupRun::StartupRun(ServiceHosts hosts, HttpSettings http, QObject* parent)
    : QObject(parent), m_hosts(std::move(hosts)), m_http(std::move(http)) {
    qRegisterMetaType<EngineInputs>();
    qRegisterMetaType<QList<LocalSource>>();
}

StartupRun::~StartupRun() = default;

void StartupRun::start() {
    m_running = true;
    const bool asksProwlarr =
        std::any_of(m_sources.begin(), m_sources.end(), [](const LocalSource& source) {
            return source.id == QLatin1String(LocalSource::kProwlarr);
        });
    if (!asksProwlarr) {
        runSequence();
        return;
    }
    ResolveProwlarrIndexers(m_requester, m_sources, m_http,
                            [this](const QList<LocalSource>& sources) {
                                m_sources = sources;
                                m_requester.closeConnections();
                                runSequence();
                                emit localSourcesResolved(m_sources);
                            });
}

void StartupRun::runSequence() {
    m_window = std::make_unique<SignallingWindow>(*this, m_hosts);
    m_sequence = std::make_unique<StartupSequence>(m_hosts, *m_window, m_http);
    connect(m_sequence.get(), &StartupSequence::finished, this, &StartupRun::onSequenceFinished);
    m_sequence->start();
}

void StartupRun::onSequenceFinished(const StartupOutcome& outcome) {
    // Queued behind the window's signals.
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            if (!outcome.serverMetProblem.isEmpty())
                emit serverMetProblem(outcome.serverMetProblem);
            m_running = false;
            emit finished(outcome.inputs, outcome.stoppedEarly);
        },
        Qt::QueuedConnection);
}
