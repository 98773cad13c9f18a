#include "engine/downloaders/DownloadServer.h"

#include "engine/downloaders/AmuleServer.h"
#include "engine/downloaders/Aria2Server.h"
#include "engine/downloaders/QBittorrentServer.h"
#include "engine/downloaders/TransmissionServer.h"

namespace {

// How soon a server's list is asked again while links are missing from it: often for the
// first two seconds (qBittorrent lists a magnet it has taken some hundred milliseconds later),
// then less often.
constexpr int kQuickPollDelayMs = 50;
constexpr int kQuickPolls = 40;
constexpr int kSlowPollDelayMs = 250;

QString Seconds(int ms) {
    return QString::number((ms + 999) / 1000);
}

}  // namespace

std::unique_ptr<DownloadServer> DownloadServer::create(const DownloadServerAddress& address,
                                                       HttpFetcher* fetcher, int timeoutMs) {
    switch (address.kind) {
        case DownloadServerKind::Aria2:
            return std::unique_ptr<DownloadServer>(new Aria2Server(address, fetcher, timeoutMs));
        case DownloadServerKind::QBittorrent:
            return std::unique_ptr<DownloadServer>(
                new QBittorrentServer(address, fetcher, timeoutMs));
        case DownloadServerKind::Transmission:
            return std::unique_ptr<DownloadServer>(
                new TransmissionServer(address, fetcher, timeoutMs));
        case DownloadServerKind::Amule:
            return std::unique_ptr<DownloadServer>(new AmuleServer(address, fetcher, timeoutMs));
    }
    return nullptr;
}

DownloadServer::DownloadServer(const DownloadServerAddress& address, HttpFetcher* fetcher,
                               int timeoutMs)
    : m_address(address),
      m_fetcher(fetcher),
      m_timeoutMs(timeoutMs),
      m_deadline(this),
      m_pollTimer(this) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &DownloadServer::onDeadline);
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &DownloadServer::poll);
}

DownloadServer::~DownloadServer() {
    for (const int id : std::as_const(m_transfers)) m_fetcher->cancel(id);
}

void DownloadServer::testConnection() {
    m_stage = Stage::Testing;
    startDeadline();
    open([this](const QString& error) {
        if (!error.isEmpty()) {
            m_stage = Stage::Done;
            m_deadline.stop();
            emit connectionTested({}, error);
            return;
        }
        readVersion([this](const QString& version, const QString& versionError) {
            if (m_stage != Stage::Testing) return;
            m_stage = Stage::Done;
            m_deadline.stop();
            emit connectionTested(version, versionError);
        });
    });
}

void DownloadServer::send(const QList<PreparedLink>& links) {
    m_links = links;
    m_pending.fill(false, links.size());
    for (const PreparedLink& link : links)
        m_outcomes.append({link.link, m_address.name, false, {}});
    if (links.isEmpty()) {
        QTimer::singleShot(0, this, [this] { emit linksSent(m_outcomes); });
        return;
    }
    m_stage = Stage::Opening;
    startDeadline();
    open([this](const QString& error) {
        if (m_stage != Stage::Opening) return;
        if (!error.isEmpty()) {
            for (SendOutcome& outcome : m_outcomes) outcome.reason = error;
            finishSend();
            return;
        }
        m_stage = Stage::Adding;
        add(m_links, [this](const QStringList& errors) {
            if (m_stage != Stage::Adding) return;
            for (qsizetype i = 0; i < m_outcomes.size(); ++i) {
                const QString error = i < errors.size() ? errors[i] : QString();
                m_outcomes[i].reason = error;
                m_pending[i] = error.isEmpty();
            }
            m_stage = Stage::Listing;
            m_polls = 0;
            poll();
        });
    });
}

void DownloadServer::startDeadline() {
    m_deadline.start(m_timeoutMs);
}

void DownloadServer::poll() {
    if (m_stage != Stage::Listing || m_listing) return;
    if (!m_pending.contains(true)) {
        finishSend();
        return;
    }
    m_listing = true;
    list([this](const QSet<QString>& hashes, const QString& error) {
        m_listing = false;
        if (m_stage != Stage::Listing) return;
        m_listError = error;
        for (qsizetype i = 0; i < m_links.size(); ++i) {
            if (!m_pending[i] || !hashes.contains(m_links[i].hash)) continue;
            m_pending[i] = false;
            m_outcomes[i].sent = true;
        }
        if (!m_pending.contains(true))
            finishSend();
        else
            m_pollTimer.start(++m_polls <= kQuickPolls ? kQuickPollDelayMs : kSlowPollDelayMs);
    });
}

void DownloadServer::finishSend() {
    m_stage = Stage::Done;
    m_deadline.stop();
    m_pollTimer.stop();
    emit linksSent(m_outcomes);
}

void DownloadServer::onDeadline() {
    const Stage stage = m_stage;
    m_stage = Stage::Done;
    for (const int id : std::as_const(m_transfers)) m_fetcher->cancel(id);
    m_transfers.clear();
    m_pollTimer.stop();
    abandon();
    const QString noAnswer = QStringLiteral("no answer within %1 s").arg(Seconds(m_timeoutMs));
    if (stage == Stage::Testing) {
        emit connectionTested({}, noAnswer);
        return;
    }
    if (stage == Stage::Done || stage == Stage::Idle) return;
    for (qsizetype i = 0; i < m_outcomes.size(); ++i) {
        SendOutcome& outcome = m_outcomes[i];
        if (outcome.sent || (!outcome.reason.isEmpty() && stage == Stage::Listing)) continue;
        if (stage != Stage::Listing) {
            outcome.reason = noAnswer;
        } else {
            outcome.reason = QStringLiteral("accepted, but not in the client's list within %1 s")
                                 .arg(Seconds(m_timeoutMs));
            if (!m_listError.isEmpty()) outcome.reason += QStringLiteral(" (") + m_listError + u')';
        }
    }
    emit linksSent(m_outcomes);
}

void DownloadServer::addEach(const QList<PreparedLink>& links,
                             std::function<void(const PreparedLink& link, Step done)> addOne,
                             std::function<void(const QStringList& errors)> done) {
    struct State {
        QList<PreparedLink> links;
        QStringList errors;
        std::function<void(const PreparedLink&, Step)> addOne;
        std::function<void(const QStringList&)> done;
        std::function<void()> next;
    };
    auto state = std::make_shared<State>();
    state->links = links;
    state->addOne = std::move(addOne);
    state->done = std::move(done);
    state->next = [weak = std::weak_ptr<State>(state)] {
        const auto state = weak.lock();
        if (!state) return;
        if (state->errors.size() == state->links.size()) {
            auto done = state->done;
            const QStringList errors = state->errors;
            state->next = nullptr;  // ends the cycle through the captures
            done(errors);
            return;
        }
        state->addOne(state->links[state->errors.size()], [state](const QString& error) {
            state->errors << error;
            if (state->next) state->next();
        });
    };
    state->next();
}

void DownloadServer::exchange(HttpExchange request, Answer done) {
    HttpSettings settings;
    settings.connectTimeoutMs = m_timeoutMs;
    settings.stallTimeoutMs = m_timeoutMs;
    settings.totalTimeoutMs = m_timeoutMs;
    settings.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
    auto id = std::make_shared<int>(0);
    *id = m_fetcher->send(request, settings, [this, id, done](const FetchResult& result) {
        m_transfers.remove(*id);
        done(result);
    });
    m_transfers.insert(*id);
}

QString DownloadServer::failureOf(const FetchResult& result) const {
    if (result.timedOut) return QStringLiteral("no answer within %1 s").arg(Seconds(m_timeoutMs));
    if (result.status == 0 || !result.error.startsWith(QStringLiteral("HTTP "))) {
        if (result.error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) ||
            result.error.contains(QStringLiteral("SSL"), Qt::CaseSensitive))
            return QStringLiteral("the HTTPS certificate does not verify (%1)").arg(result.error);
        return QStringLiteral("cannot reach %1 (%2)").arg(m_address.displayAddress(), result.error);
    }
    return QStringLiteral("the client answered HTTP %1").arg(result.status);
}

QString DownloadServer::urlOf(const QString& path) const {
    return m_address.httpOrigin() + path;
}
