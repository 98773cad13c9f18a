#include "engine/startup/StartupRun.h"

#include <algorithm>

#include "engine/startup/StartupSequence.h"

namespace {

// The sequence's window, told through the run's signals.
class SignallingWindow : public StartupWindow {
public:
    SignallingWindow(StartupRun& run, const ServiceHosts& hosts) : m_run(run), m_hosts(hosts) {}

    void NavigateAdPage(const QString& address) override { emit m_run.adPageReady(address); }
    bool AskUpdate(const QString& published) override {
        emit m_run.updateOffered(published, UpdateArchiveUrl(m_hosts));
        return false;
    }
    void OpenUpdateArchive(const QString&) override {}
    void EndDialogOk() override {}
    void ReportFailure(const QString& host, const QString& reason) override {
        emit m_run.hostFailed(host, reason);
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

StartupRun::~StartupRun() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

void StartupRun::Start() {
    m_running = true;
    m_thread = std::jthread([this] {
        const bool asksProwlarr =
            std::any_of(m_sources.begin(), m_sources.end(), [](const LocalSource& source) {
                return source.id == QLatin1String(LocalSource::kProwlarr);
            });
        if (asksProwlarr) {
            ResolveProwlarrIndexers(m_sources, m_http, &m_cancel);
            emit localSourcesResolved(m_sources);
        }
        SignallingWindow window(*this, m_hosts);
        const StartupOutcome outcome = RunStartupForEngines(m_hosts, window, &m_cancel, m_http);
        if (!outcome.serverMetProblem.isEmpty()) emit serverMetProblem(outcome.serverMetProblem);
        m_running = false;
        emit finished(outcome.inputs, outcome.stoppedEarly);
    });
}
