#include "engine/bittorrent/MetadataFetcher.h"

#include <QStandardPaths>

#include "engine/bittorrent/MetadataJob.h"
#include "engine/net/NetworkThread.h"

MetadataFetcher::MetadataFetcher(NetworkThread& network, const TorrentSessionSettings& settings,
                                 QObject* parent)
    : TorrentMetadataSource(parent),
      m_network(network),
      m_settings(settings),
      m_savePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 QStringLiteral("/Quimb/metadata")) {
    qRegisterMetaType<TorrentMetadata>();
}

MetadataFetcher::~MetadataFetcher() {
    cancel();
}

void MetadataFetcher::fetch(const QString& link, bool linkIsDownload) {
    cancel();
    MetadataRequest request;
    request.link = link;
    request.linkIsDownload = linkIsDownload;
    request.timeoutMs = m_timeoutMs;
    request.savePath = m_savePath;
    request.session = m_settings;
    request.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
    m_job = new MetadataJob(m_network, request);
    m_job->moveToThread(m_network.thread());
    const int generation = ++m_generation;
    const auto current = [this, generation] { return generation == m_generation; };
    connect(m_job, &MetadataJob::swarmChanged, this, [this, current](int peers, int seeds) {
        if (current()) emit swarmChanged(peers, seeds);
    });
    connect(m_job, &MetadataJob::fetched, this, [this, current](const TorrentMetadata& metadata) {
        if (!current()) return;
        cancel();
        emit fetched(metadata);
    });
    connect(m_job, &MetadataJob::failed, this,
            [this, current](const QString& reason, bool timedOut) {
                if (!current()) return;
                cancel();
                emit failed(reason, timedOut);
            });
    QMetaObject::invokeMethod(m_job, &MetadataJob::start, Qt::QueuedConnection);
}

void MetadataFetcher::cancel() {
    ++m_generation;
    if (m_job == nullptr) return;
    // Deleted on its thread, after whatever was queued to it: the torrent leaves the session.
    m_job->deleteLater();
    m_job = nullptr;
}
