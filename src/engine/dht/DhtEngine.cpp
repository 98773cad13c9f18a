/*
 * Turns a search into a query on the local DHT index and runs it off the network thread.
 * DhtQueryOf maps the keyword and constraints onto a DhtIndexQuery, and createRun gives it to a
 * DhtRun. The run starts a thread-pool task that opens the index read-only, converts each row with
 * DhtResultRow and posts the rows back in queued batches. The run and its task share a RunLink
 * under a mutex: the run's pointer while it still wants rows, and the open index while a search
 * runs. Cancel or destruction can therefore both stop the posts and interrupt the query.
 * registration() ties the engine to its settings key and offers it only once the index holds a
 * torrent.
 */
#include "engine/dht/DhtEngine.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <climits>
#include <mutex>

#include "engine/dht/DhtCommands.h"
#include "engine/settings/ServiceHosts.h"

const QString DhtEngine::kId = QStringLiteral("dht");

namespace {

class DhtRun;

// What a run and its query on the thread pool share: the run while it wants rows, and the
// index while a query runs, so that a cancel interrupts it.
struct RunLink {
    // Guards both pointers. The run takes it to unlink, and the task takes it before each post and
    // around the search.
    std::mutex mutex;
    // Cleared by unlink; once it is null, the task posts nothing more, and it stops before
    // searching if it has not begun.
    DhtRun* run = nullptr;
    // Points at the task's own stack DhtIndex only while search runs, so that interrupt reaches a
    // live object.
    DhtIndex* index = nullptr;
};

// One search: the query runs on the thread pool (a ranked query on a large index takes more
// than a turn of the network thread's loop), and its rows come back queued.
class DhtRun : public EngineRun {
public:
    // The link is shared with the task, so it stays alive while a task still runs after the run is
    // gone.
    DhtRun(QString path, DhtIndexQuery query)
        : m_path(std::move(path)), m_query(std::move(query)), m_link(std::make_shared<RunLink>()) {
        m_link->run = this;
    }
    // Unlinking on destruction keeps a late task from posting calls to a deleted run.
    ~DhtRun() override { unlink(); }

    void start() override {
        // A missing file ends the run at once with a not-set-up reason, before anything goes to
        // the thread pool.
        if (!QFileInfo(m_path).isFile()) {
            emit hostFailed(QStringLiteral("DHT"),
                            NotSetUpReason(QStringLiteral(
                                "the DHT index is empty (collect torrents first: quimb-cli dht "
                                "crawl, or 设置)")));
            return finish();
        }
        // The task captures copies of the link, path and query, so it does not depend on the run's
        // lifetime.
        QThreadPool::globalInstance()->start(
            [link = m_link, path = m_path, query = m_query] { Query(link, path, query); });
    }

    void cancel() override {
        // Unlinking before finish means no queued rows reach a finished run, and an interrupted
        // search makes the task return soon.
        unlink();
        finish();
    }

private:
    void unlink() {
        std::lock_guard lock(m_link->mutex);
        m_link->run = nullptr;
        // Interrupted under the mutex, so the task cannot clear link->index and destroy its index
        // in between.
        if (m_link->index != nullptr) m_link->index->interrupt();
    }

    // On the thread pool.
    static void Query(const std::shared_ptr<RunLink>& link, const QString& path,
                      const DhtIndexQuery& query) {
        // Queues a call on the run only while it is linked, and returns false once unlinked. With
        // the run as the context object, Qt drops a queued call whose run was destroyed first.
        const auto post = [&link](auto&& call) {
            std::lock_guard lock(link->mutex);
            if (link->run == nullptr) return false;
            DhtRun* run = link->run;
            QMetaObject::invokeMethod(
                run, [run, call] { call(*run); }, Qt::QueuedConnection);
            return true;
        };
        // One connection per search, opened on this thread and closed when the task returns.
        DhtIndex index;
        QString error;
        if (!index.openForReading(path, &error)) {
            post([error](DhtRun& run) { run.failed(error); });
            return;
        }
        {
            std::lock_guard lock(link->mutex);
            // A cancel that came while the file was opening ends the task before the search
            // starts.
            if (link->run == nullptr) return;
            link->index = &index;
        }
        // Rows kept across every batch, so the whole search stops at kMaxRows.
        int rows = 0;
        const bool ok =
            index.search(query, DhtEngine::kFirstRows, [&](const QList<DhtIndexRow>& batch) {
                RowBatch rowBatch;
                for (const DhtIndexRow& row : batch) {
                    // The index is asked for kMaxRows + 1 rows (see DhtQueryOf), so reaching the
                    // cap with a row still left marks the batch as cut.
                    if (rows >= DhtEngine::kMaxRows) {
                        rowBatch.cut = true;
                        break;
                    }
                    SearchResult result = DhtResultRow(row);
                    // Rejected rows do not count toward the cap.
                    if (!FitResultRow(result)) continue;
                    rowBatch.rows.append(result);
                    ++rows;
                }
                post([rowBatch](DhtRun& run) { emit run.rowsFound(rowBatch); });
            });
        {
            std::lock_guard lock(link->mutex);
            // Cleared before the index leaves scope, so a later cancel does not interrupt a
            // destroyed object.
            link->index = nullptr;
        }
        // A search interrupted by cancel also ends here, but the run is already unlinked, so its
        // post is dropped.
        if (!ok)
            post([error = index.lastError()](DhtRun& run) { run.failed(error); });
        else
            post([](DhtRun& run) {
                emit run.hostAnswered(QStringLiteral("DHT"));
                run.finish();
            });
    }

    void failed(const QString& reason) {
        emit hostFailed(QStringLiteral("DHT"), reason);
        finish();
    }

    QString m_path;
    DhtIndexQuery m_query;
    std::shared_ptr<RunLink> m_link;
};

}  // namespace

QString DhtMagnetLink(const QByteArray& infoHash, const QString& name) {
    // The hash becomes lowercase hex; for example, 20 bytes give 40 digits, and a name "a b" gives
    // dn=a%20b.
    return QStringLiteral("magnet:?xt=urn:btih:") + QString::fromLatin1(infoHash.toHex()) +
           QStringLiteral("&dn=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

SearchResult DhtResultRow(const DhtIndexRow& row) {
    SearchResult result;
    result.name = CutResultName(row.name);
    // Negative sizes and peer counts clamp to 0 before the unsigned casts.
    result.size = static_cast<std::uint64_t>(std::max<qint64>(0, row.totalSize));
    result.sources = static_cast<std::uint32_t>(std::max(0, row.peers));
    result.peers = result.sources;
    result.infoHash = QString::fromLatin1(row.infoHash.toHex());
    // Built from the cut name, so the link's dn matches the row's name.
    result.link = DhtMagnetLink(row.infoHash, result.name);
    result.engine = DhtEngine::kId;
    return result;
}

DhtIndexQuery DhtQueryOf(const SearchQuery& query) {
    DhtIndexQuery index;
    index.expression = query.keyword;
    const SearchConstraints& limits = query.constraints;
    const auto bytes = [](quint64 value) {
        // Caps the size limits at row_bounds::kMaxSize so that they fit the signed column; for
        // example, a limit of 2^64 - 1 becomes kMaxSize.
        return static_cast<qint64>(std::min<quint64>(value, row_bounds::kMaxSize));
    };
    if (limits.minSize) index.minSize = bytes(*limits.minSize);
    if (limits.maxSize) index.maxSize = bytes(*limits.maxSize);
    // Clamped to INT_MAX before the cast to int.
    if (limits.minSources)
        index.minPeers = static_cast<int>(std::min<quint32>(*limits.minSources, INT_MAX));
    // Only four file types narrow the kinds. Any other type leaves kinds empty, and the index then
    // applies no kind condition.
    switch (limits.fileType) {
        case FileType::Video:
            index.kinds = {DhtKind::Video};
            break;
        case FileType::Audio:
            index.kinds = {DhtKind::Audio};
            break;
        case FileType::Program:
            index.kinds = {DhtKind::Program};
            break;
        case FileType::Document:
            index.kinds = {DhtKind::Document};
            break;
        default:  // images and archives: the index does not tell them apart
            break;
    }
    index.limit = DhtEngine::kMaxRows + 1;  // one more tells that rows were cut
    // The newest matches show at once; the ranked rest follows them.
    index.unrankedFirst = DhtEngine::kFirstRows;
    return index;
}

std::unique_ptr<EngineRun> DhtEngine::createRun(const SearchQuery& query, NetworkThread&) {
    // The network thread is not needed: the run reads the index on the thread pool.
    return std::make_unique<DhtRun>(m_indexPath, DhtQueryOf(query));
}

EngineRegistration DhtEngine::registration() {
    EngineRegistration registration{
        kId,
        QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "DHT网络")),
        {{QLatin1String(kIndexKey), QLatin1String(kIndexVariable),
          QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "DHT 索引文件（dht.sqlite）：")),
          QString()}},
        [](const EngineConfig& config) {
            return std::make_unique<DhtEngine>(
                DhtIndex::pathOf(config.values.value(QLatin1String(kIndexKey))));
        },
        // Offered once the crawler has stored anything.
        [](const EngineSettingValues& values) {
            return DhtIndex::holdsAny(DhtIndex::pathOf(values.value(QLatin1String(kIndexKey))));
        },
        /*sendsLimits=*/true};
    registration.commands = DhtCommands();
    return registration;
}
