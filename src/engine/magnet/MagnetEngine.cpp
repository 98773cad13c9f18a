#include "engine/magnet/MagnetEngine.h"

#include <algorithm>
#include <chrono>

#include "engine/net/HttpFetcher.h"
#include "engine/net/NetworkThread.h"
#include "engine/search/SearchLimits.h"
#include "engine/settings/ServiceHosts.h"

const QString MagnetEngine::kId = QStringLiteral("magnet");

namespace {

using Clock = std::chrono::steady_clock;

// One search on the site: page 1, then each announced page in turn. A page that fails or has
// no hits does not end the search (later pages may have some), but three failed pages in a row
// do, and so does the search's time limit; the rows found stay.
class MagnetRun : public EngineRun {
public:
    MagnetRun(QString host, QString keyword, HttpSettings http, MagnetLimits limits,
              HttpFetcher* fetcher)
        : m_host(std::move(host)),
          m_keyword(std::move(keyword)),
          m_http(std::move(http)),
          m_limits(limits),
          m_fetcher(fetcher) {}

    void start() override {
        if (!IsHostSet(m_host)) {
            emit hostFailed(QStringLiteral("magnet site"),
                            NotSetUpReason(QStringLiteral("no magnet site is set "
                                                          "(QUIMB_MAGNET_HOST, hosts/magnet)")));
            return finish();
        }
        m_deadline = Clock::now() + std::chrono::milliseconds(m_limits.timeLimitMs);
        fetch(1);
    }

    void cancel() override {
        if (m_transfer != 0) m_fetcher->cancel(m_transfer);
        m_transfer = 0;
        finish();
    }

private:
    // Page number's text; used says whether what it gives counts (the page after the last one
    // is requested too, and its text is not used).
    void fetch(int number) {
        const bool used = number == 1 || number <= m_lastPage;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        if (left.count() <= 0) {
            if (used)
                giveUp(QStringLiteral("time limit of %1 s reached before page %2")
                           .arg(m_limits.timeLimitMs / 1000.0)
                           .arg(number));
            return finish();
        }
        HttpSettings http = m_http;
        http.totalTimeoutMs = std::min<long>(http.totalTimeoutMs, left.count());
        m_transfer = m_fetcher->get(MagnetPageUrl(m_host, m_keyword, number), http,
                                    [this, number, used](const FetchResult& result) {
                                        m_transfer = 0;
                                        if (used)
                                            pageFetched(number, result);
                                        else
                                            finish();
                                    });
    }

    void pageFetched(int number, const FetchResult& result) {
        if (result.error.isEmpty()) {
            m_failuresInARow = 0;
            emit hostAnswered(m_host);
        } else if (result.timedOut && Clock::now() + std::chrono::milliseconds(50) >= m_deadline) {
            // Cut by the search's own limit (the library's timer may end a hair early).
            giveUp(QStringLiteral("time limit of %1 s reached at page %2: %3")
                       .arg(m_limits.timeLimitMs / 1000.0)
                       .arg(number)
                       .arg(result.error));
        } else if (++m_failuresInARow >= m_limits.failuresInARow && number > 1) {
            giveUp(QStringLiteral("gave up after %1 failed pages in a row (page %2: %3)")
                       .arg(m_failuresInARow)
                       .arg(number)
                       .arg(result.error));
        } else {
            emit hostFailed(m_host, result.error);
        }
        if (number == 1) {
            m_lastPage = std::min(MagnetPageCount(result.body), search_limits::kMaxMagnetPages);
            if (m_lastPage < 1) return finish();
        }
        RowBatch batch;
        bool listFull = false;
        m_rows = ScrapeMagnetPage(result.body, m_rows, batch.rows, listFull);
        batch.cut = listFull;
        emit rowsFound(batch);
        if (listFull || m_givenUp) return finish();
        fetch(number + 1);
    }

    void giveUp(const QString& reason) {
        m_givenUp = true;
        emit hostFailed(m_host, reason);
    }

    QString m_host;
    QString m_keyword;
    HttpSettings m_http;
    MagnetLimits m_limits;
    HttpFetcher* m_fetcher;
    Clock::time_point m_deadline;
    int m_transfer = 0;
    int m_lastPage = 0;
    int m_rows = 0;
    int m_failuresInARow = 0;
    bool m_givenUp = false;
};

}  // namespace

std::unique_ptr<EngineRun> MagnetEngine::createRun(const SearchQuery& query,
                                                   NetworkThread& network) {
    return std::make_unique<MagnetRun>(m_host, query.keyword, m_http, m_limits, network.http());
}

MagnetLimits MagnetEngine::limitsFrom(const QString& timeLimitSeconds) {
    MagnetLimits limits;
    bool ok = false;
    const double seconds = timeLimitSeconds.toDouble(&ok);
    if (ok && seconds > 0 && seconds <= 24 * 3600)
        limits.timeLimitMs = static_cast<long>(seconds * 1000);
    return limits;
}

EngineRegistration MagnetEngine::registration() {
    return {kId,
            QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "磁力引擎（XP下搜索汉字可能会失败)")),
            {{QLatin1String(kHostKey), QStringLiteral("QUIMB_MAGNET_HOST"),
              QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "磁力站点：")),
              QStringLiteral("magnet.quimb.invalid")},
             {QLatin1String(kTimeLimitKey), QStringLiteral("QUIMB_MAGNET_TIME_LIMIT"),
              QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "磁力搜索时限（秒）：")),
              QStringLiteral("60")}},
            [](const EngineConfig& config) {
                return std::make_unique<MagnetEngine>(
                    config.values.value(QLatin1String(kHostKey)), config.http,
                    limitsFrom(config.values.value(QLatin1String(kTimeLimitKey))));
            }};
}
