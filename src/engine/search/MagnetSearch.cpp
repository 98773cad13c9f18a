#include "engine/search/MagnetSearch.h"

#include <algorithm>
#include <chrono>

#include "engine/net/FetchUrlText.h"
#include "engine/search/HostReport.h"
#include "engine/search/SearchCoordination.h"
#include "engine/search/SearchLimits.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/text/KeywordEncoding.h"
#include "engine/text/TextCut.h"

namespace {

const QString kTotalPages = QStringLiteral("totalPages:");
const QString kVisiblePages = QStringLiteral("visiblePages");
const QString kHitStart = QStringLiteral("target=\"_blank\">");
const QString kNameEnd = QStringLiteral("</a></span>");
const QString kHighlightOpen = QStringLiteral("<span class='highlight'>");
const QString kSpanClose = QStringLiteral("</span>");
const QString kSizeLabel = QStringLiteral("大小");
const QString kTagEnd = QStringLiteral("\">");
const QString kMagnetStart = QStringLiteral("<a href=\"magnet:?");
const QString kMagnetEnd = QStringLiteral("\">磁力链接");

}  // namespace

int ScrapeMagnetPage(QStringView p, int row, QList<SearchResult>& hits,
                     const std::atomic_bool& cancel, bool& listFull) {
    // Each marker of a hit, from where the cut stands; -1 ends the page.
    auto next = [&p](const QString& marker) { return cut::find(p, marker); };
    for (qsizetype start = next(kHitStart); start != -1 && !cancel; start = next(kHitStart)) {
        p = cut::from(p, start + kHitStart.size());
        const qsizetype nameEnd = next(kNameEnd);
        if (nameEnd == -1) break;
        QString name = cut::first(p, nameEnd).toString();
        p = cut::from(p, nameEnd);
        const qsizetype label = next(kSizeLabel);
        if (label == -1) break;
        p = cut::from(p, label + 4);
        const qsizetype tagEnd = next(kTagEnd);
        if (tagEnd == -1) break;
        p = cut::from(p, tagEnd + 2);
        const qsizetype sizeEnd = next(kSpanClose);
        if (sizeEnd == -1) break;
        const QString size = cut::first(p, sizeEnd).toString();
        const qsizetype magnet = next(kMagnetStart);
        if (magnet == -1) break;
        p = cut::from(p, magnet + 9);
        const qsizetype magnetEnd = next(kMagnetEnd);
        if (magnetEnd == -1) break;
        if (row >= search_limits::kMaxRows) {
            listFull = true;
            break;
        }
        name.remove(kHighlightOpen);
        name.remove(kSpanClose);
        SearchResult& hit = hits.emplace_back();
        hit.name = std::move(name);
        hit.siteSizeText = size;
        hit.link = cut::first(p, magnetEnd).toString();
        hit.engine = SearchEngine::Magnet;
        ++row;
    }
    return row;
}

QString MagnetPageUrl(const QString& host, const QString& keyword, int page) {
    QString path = QStringLiteral("/search/") + EncodeKeywordForPath(keyword);
    if (page >= 2) path += u'/' + QString::number(page);
    return RequestUrl(host, u"http", path);
}

int MagnetPageCount(QStringView page) {
    const qsizetype i = cut::find(page, kTotalPages);
    if (i == -1) return 0;
    const qsizetype j = cut::find(page, kVisiblePages);
    const QStringView field = cut::first(cut::from(page, i + 12), j - (i + 12));
    if (field.isEmpty()) return 0;
    const qsizetype k = cut::find(field, u",");
    if (k == -1) return 0;
    const int pages = cut::leadingInt(cut::first(field, k));
    return pages < 1 ? 0 : pages;
}

void MagnetSearch(SearchCoordination& search) {
    using Clock = std::chrono::steady_clock;
    const QString& keyword = search.request.keyword;
    const QString& host = search.settings.hosts.magnet;
    const MagnetLimits& limits = search.settings.magnetLimits;
    const std::atomic_bool& cancel = search.m_cancel;
    HostReport& report = search.m_hosts;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.timeLimitMs);
    emit search.search.countTextChanged(QStringLiteral("共搜到条目：0"));
    int failuresInARow = 0;
    bool givenUp = false;
    // A page's text, its failure told to the report. No fetch outlasts the search's time limit,
    // and pages that keep failing end the search.
    auto fetch = [&](int number, bool used = true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (used) {
                report.Failed(host,
                              QStringLiteral("time limit of %1 s reached before page %2")
                                  .arg(limits.timeLimitMs / 1000.0)
                                  .arg(number),
                              true);
                givenUp = true;
            }
            return QString();
        }
        HttpSettings http = search.settings.http;
        http.totalTimeoutMs = std::min<long>(http.totalTimeoutMs, left.count());
        FetchResult result = FetchUrl(MagnetPageUrl(host, keyword, number), &cancel, &http);
        if (used && !cancel) {
            if (result.error.isEmpty()) {
                report.Reached();
                failuresInARow = 0;
            } else if (result.timedOut &&
                       Clock::now() + std::chrono::milliseconds(50) >= deadline) {
                // Cut by the search's own limit (the library's timer may end a hair early).
                report.Failed(host,
                              QStringLiteral("time limit of %1 s reached at page %2: %3")
                                  .arg(limits.timeLimitMs / 1000.0)
                                  .arg(number)
                                  .arg(result.error),
                              true);
                givenUp = true;
            } else if (++failuresInARow >= limits.failuresInARow && number > 1) {
                report.Failed(host,
                              QStringLiteral("gave up after %1 failed pages in a row (page %2: %3)")
                                  .arg(failuresInARow)
                                  .arg(number)
                                  .arg(result.error),
                              true);
                givenUp = true;
            } else {
                report.Failed(host, result.error);
            }
        }
        return result.body;
    };
    QString page = fetch(1);
    const int pages = MagnetPageCount(page);
    if (pages < 1 || cancel) return;
    // A page that fails or has no hits does not end the search: later pages may have some.
    const int lastPage = std::min(pages, search_limits::kMaxMagnetPages);
    int row = 0;
    int pageNumber = 1;
    bool listFull = false;
    for (;;) {
        QList<SearchResult> hits;
        row = ScrapeMagnetPage(page, row, hits, cancel, listFull);
        {
            std::lock_guard lock(search.m_searchMutex);
            search.m_rowsCut = listFull;
            search.InsertLocked(search.m_store.size(), hits);
        }
        if (listFull || givenUp) break;
        ++pageNumber;
        // The page after the last one is requested too; its text is not used.
        page = cancel ? QString() : fetch(pageNumber, pageNumber <= lastPage);
        if (pageNumber > lastPage || cancel) break;
    }
}
