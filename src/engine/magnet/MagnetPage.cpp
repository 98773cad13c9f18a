#include "engine/magnet/MagnetPage.h"

#include <algorithm>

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

int ScrapeMagnetPage(QStringView p, int row, QList<SearchResult>& hits, bool& listFull) {
    // Each marker of a hit, from where the cut stands; -1 ends the page.
    auto next = [&p](const QString& marker) { return cut::find(p, marker); };
    for (qsizetype start = next(kHitStart); start != -1; start = next(kHitStart)) {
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
        hit.engine = QStringLiteral("magnet");
        if (!FitResultRow(hit)) {
            hits.removeLast();
            continue;
        }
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
