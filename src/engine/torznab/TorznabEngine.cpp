#include "engine/torznab/TorznabEngine.h"

#include <QLatin1String>

#include "engine/net/HttpFetcher.h"
#include "engine/net/NetworkThread.h"
#include "engine/search/SearchLimits.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/text/SecretMask.h"
#include "engine/torznab/TorznabAnswer.h"

const QString TorznabEngine::kId = QStringLiteral("torznab");

namespace {

// Why a fetch failed, as the count tooltip and stderr show it.
// Texts a host sent are masked before they are cut, so that no piece of a key is left.
QString FetchFailure(const FetchResult& result, const QString& key) {
    const QString error = MaskSecret(result.error, key);
    if (result.timedOut) return QStringLiteral("no answer in time (%1)").arg(error);
    QString reason = error;
    if (reason == u"HTTP 429") {
        reason += QStringLiteral(" (too many requests");
        if (!result.retryAfter.isEmpty())
            reason += QStringLiteral(", retry after %1")
                          .arg(MaskSecret(result.retryAfter, key).left(64).simplified());
        reason += u')';
    }
    return reason;
}

QString IndexerError(int code, const QString& text, const QString& key) {
    const QString description = MaskSecret(text, key);
    QString reason = code == 100 ? QStringLiteral("wrong API key (indexer error 100")
                                 : QStringLiteral("indexer error %1").arg(code);
    if (!description.isEmpty()) reason += QStringLiteral(": ") + description.left(200);
    if (code == 100) reason += u')';
    return reason;
}

// One search on every endpoint at once; each endpoint reads its pages one after the other and
// reports each page's rows as they come. A failed page ends that endpoint's part only.
class TorznabRun : public EngineRun {
public:
    TorznabRun(const QList<TorznabEndpoint>& endpoints, SearchQuery query, HttpSettings http,
               HttpFetcher* fetcher)
        : m_query(std::move(query)), m_http(std::move(http)), m_fetcher(fetcher) {
        for (const TorznabEndpoint& api : endpoints) {
            Endpoint endpoint;
            endpoint.api = api;
            endpoint.host = MaskSecret(TorznabHostText(api.url), api.key);
            m_endpoints.append(endpoint);
        }
    }

    void start() override {
        if (m_endpoints.isEmpty()) {
            emit hostFailed(QStringLiteral("Torznab"),
                            NotSetUpReason(QStringLiteral(
                                "no indexer is set (QUIMB_TORZNAB=URL|KEY, 设置, or a Jackett or "
                                "Prowlarr on this machine)")));
            return finish();
        }
        for (qsizetype i = 0; i < m_endpoints.size(); ++i) {
            Endpoint& endpoint = m_endpoints[i];
            if (!IsTorznabUrl(endpoint.api.url)) {
                endpoint.done = true;
                emit hostFailed(endpoint.host, QStringLiteral("not an http or https address"));
                continue;
            }
            fetch(i);
        }
        finishIfDone();
    }

    void cancel() override {
        for (Endpoint& endpoint : m_endpoints) {
            if (endpoint.transfer != 0) m_fetcher->cancel(endpoint.transfer);
            endpoint.transfer = 0;
            endpoint.done = true;
        }
        finish();
    }

private:
    struct Endpoint {
        TorznabEndpoint api;
        QString host;
        int transfer = 0;
        int pages = 0;
        qint64 offset = 0;
        int rows = 0;
        bool done = false;
        QString firstLink;  // of the last page read
    };

    void fetch(qsizetype index) {
        Endpoint& endpoint = m_endpoints[index];
        const QString url = TorznabSearchUrl(endpoint.api, m_query.keyword, m_query.category,
                                             TorznabEngine::kPageSize, endpoint.offset);
        endpoint.transfer = m_fetcher->get(
            url, m_http, [this, index](const FetchResult& result) { pageFetched(index, result); });
    }

    void pageFetched(qsizetype index, const FetchResult& result) {
        Endpoint& endpoint = m_endpoints[index];
        endpoint.transfer = 0;
        ++endpoint.pages;
        if (!result.error.isEmpty()) return fail(endpoint, FetchFailure(result, endpoint.api.key));
        const TorznabAnswer answer =
            ReadTorznabAnswer(result.body.toUtf8(), search_limits::kMaxRows - endpoint.rows);
        if (answer.errorCode)
            return fail(endpoint,
                        IndexerError(*answer.errorCode, answer.errorDescription, endpoint.api.key));
        if (!answer.unreadable.isEmpty())
            return fail(endpoint, QStringLiteral("the answer is ") + answer.unreadable);
        emit hostAnswered(endpoint.host);
        if (endpoint.pages > 1 && !answer.rows.isEmpty() &&
            answer.rows.first().link == endpoint.firstLink) {
            // The same page again: the indexer does not page by offset.
            endpoint.done = true;
            return finishIfDone();
        }
        if (!answer.rows.isEmpty()) endpoint.firstLink = answer.rows.first().link;
        RowBatch batch;
        batch.rows = answer.rows;
        endpoint.rows += static_cast<int>(answer.rows.size());
        batch.cut = endpoint.rows >= search_limits::kMaxRows &&
                    answer.items > static_cast<int>(answer.rows.size());
        emit rowsFound(batch);
        // The next page while this one is full, up to the magnet site's bounds; an indexer that
        // does not page (it names another offset, or gives the same page again) is read once.
        const bool samePlace = !answer.offset || *answer.offset == endpoint.offset;
        const qint64 next = endpoint.offset + answer.items;
        const bool more =
            answer.total ? next < *answer.total : answer.items >= TorznabEngine::kPageSize;
        if (answer.items > 0 && samePlace && more &&
            endpoint.pages < search_limits::kMaxMagnetPages &&
            endpoint.rows < search_limits::kMaxRows) {
            endpoint.offset = next;
            return fetch(index);
        }
        endpoint.done = true;
        finishIfDone();
    }

    void fail(Endpoint& endpoint, const QString& reason) {
        endpoint.done = true;
        QString text = reason;
        if (endpoint.pages > 1) text += QStringLiteral(" (page %1)").arg(endpoint.pages);
        // The key never leaves in a text, also where an indexer echoed it.
        emit hostFailed(endpoint.host, MaskSecret(text, endpoint.api.key));
        finishIfDone();
    }

    void finishIfDone() {
        for (const Endpoint& endpoint : std::as_const(m_endpoints))
            if (!endpoint.done) return;
        finish();
    }

    SearchQuery m_query;
    HttpSettings m_http;
    HttpFetcher* m_fetcher;
    QList<Endpoint> m_endpoints;
};

}  // namespace

std::unique_ptr<EngineRun> TorznabEngine::createRun(const SearchQuery& query,
                                                    NetworkThread& network) {
    return std::make_unique<TorznabRun>(m_endpoints, query, m_http, network.http());
}

EngineRegistration TorznabEngine::registration() {
    EngineRegistration registration{
        kId,
        QString::fromUtf8(QT_TRANSLATE_NOOP("Engines", "索引器(Torznab)")),
        {{QLatin1String(kEndpointsKey), QLatin1String(kEndpointsVariable),
          QString::fromUtf8(
              QT_TRANSLATE_NOOP("Engines", "Torznab 索引器（地址|API 密钥，多个用逗号分隔）：")),
          QString()}},
        [](const EngineConfig& config) {
            return std::make_unique<TorznabEngine>(
                ParseTorznabEndpoints(config.values.value(QLatin1String(kEndpointsKey))),
                config.http);
        },
        [](const EngineSettingValues& values) {
            return !ParseTorznabEndpoints(values.value(QLatin1String(kEndpointsKey))).isEmpty();
        }};
    return registration;
}
