/*
 * Runs one play across two threads. TorrentPlay lives on the caller's thread: it builds a request,
 * creates a PlayJob and moves it to the network thread. There the job's TorrentStream runs, and
 * its StreamServer starts once the stream reports ready. The job's signals arrive queued and are
 * forwarded only while their generation is still current. stop hands the job to the network thread
 * to be deleted there.
 */
#include "engine/bittorrent/TorrentPlay.h"

#include "engine/bittorrent/StreamServer.h"
#include "engine/net/NetworkThread.h"

namespace {

// The play on the network thread: the stream, and the server that listens once the stream is
// ready.
class PlayJob : public QObject {
    Q_OBJECT
public:
    PlayJob(NetworkThread& network, const TorrentStreamRequest& request)
        : m_stream(network, request, this), m_server(&m_stream, this) {
        // The server listens only once the stream has a file; if no port can be had, the stream is
        // stopped and only serveFailed is sent.
        connect(&m_stream, &TorrentStream::ready, this, [this](const TorrentStreamFile& file) {
            QString error;
            if (!m_server.start(&error)) {
                m_stream.stop();
                emit serveFailed(
                    QStringLiteral("cannot serve the stream on 127.0.0.1 (%1)").arg(error));
                return;
            }
            emit served(m_server.url(), file);
        });
    }

    TorrentStream& stream() { return m_stream; }

signals:
    void served(const QUrl& url, const TorrentStreamFile& file);
    void serveFailed(const QString& reason);

private:
    TorrentStream m_stream;
    StreamServer m_server;
};

}  // namespace

TorrentPlay::TorrentPlay(NetworkThread& network, QObject* parent)
    : TorrentStreamPlay(parent), m_network(network) {
    // Registered so these types can travel in queued signals from the network thread.
    qRegisterMetaType<TorrentStreamState>();
    qRegisterMetaType<TorrentStreamFile>();
    qRegisterMetaType<TorrentStreamFailure>();
}

TorrentPlay::~TorrentPlay() {
    stop();
}

void TorrentPlay::start(const TorrentPlayRequest& asked) {
    TorrentStreamRequest request;
    request.link = asked.link;
    request.linkIsDownload = asked.linkIsDownload;
    request.fileIndex = asked.fileIndex;
    QString problem;
    // Problems found while reading the settings become notices; the play still starts.
    request.cache = PlayCacheSettings::read(asked.cacheLimit, &problem);
    if (!problem.isEmpty()) emit notice(problem);
    QStringList problems;
    request.session = TorrentSessionSettings::fromEnvironment(&problems);
    for (const QString& each : std::as_const(problems)) emit notice(each);
    request.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
    start(request);
}

void TorrentPlay::start(const TorrentStreamRequest& request) {
    stop();
    // Each start takes a new generation, and stop bumps it again, so a signal queued by an earlier
    // job finds m_generation changed and is dropped.
    const int generation = ++m_generation;
    auto* job = new PlayJob(m_network, request);
    // The job has no parent here, which moveToThread requires; its parent is set afterwards on the
    // network thread.
    job->moveToThread(m_network.thread());
    m_job = job;
    // Signals of a stopped play that were queued before the stop are dropped.
    const auto current = [this, generation] { return m_generation == generation; };
    TorrentStream* stream = &job->stream();
    connect(job, &PlayJob::served, this,
            [this, current](const QUrl& url, const TorrentStreamFile& file) {
                if (current()) emit started(url, file);
            });
    connect(job, &PlayJob::serveFailed, this, [this, current](const QString& reason) {
        if (current()) emit failed(reason, TorrentStreamFailure::Failed);
    });
    connect(stream, &TorrentStream::stateChanged, this,
            [this, current](const TorrentStreamState& state) {
                if (current()) emit stateChanged(state);
            });
    connect(stream, &TorrentStream::notice, this, [this, current](const QString& text) {
        if (current()) emit notice(text);
    });
    connect(stream, &TorrentStream::failed, this,
            [this, current](const QString& reason, TorrentStreamFailure failure) {
                if (current()) emit failed(reason, failure);
            });
    QObject* context = m_network.context();
    // Queued to the job's new thread, so the reparenting and the stream's start run there, after
    // the connections above are in place.
    QMetaObject::invokeMethod(job, [job, context] {
        // Whatever is left when the network thread ends goes with it.
        job->setParent(context);
        job->stream().start();
    });
}

void TorrentPlay::stop() {
    ++m_generation;
    if (m_job == nullptr) return;
    QObject* job = m_job;
    // m_job is cleared at once; the delete itself is queued to the network thread, where the job
    // lives.
    m_job = nullptr;
    // The server's connections and the torrent end on the network thread, with the job.
    QMetaObject::invokeMethod(job, [job] { delete job; });
}

#include "TorrentPlay.moc"
