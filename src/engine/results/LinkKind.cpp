#include "engine/results/LinkKind.h"

#include <QUrl>

QString LinkScheme(const QString& link) {
    const qsizetype colon = link.indexOf(u':');
    if (colon <= 0) return {};
    const QString scheme = link.left(colon).toLower();
    for (const QChar c : scheme)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.')
            return {};
    return scheme;
}

LinkKind KindOfLink(const QString& link, bool givenAsDownload) {
    const QString scheme = LinkScheme(link);
    if (scheme == u"magnet") return LinkKind::Magnet;
    if (scheme == u"ed2k") return LinkKind::Ed2k;
    if (scheme != u"http" && scheme != u"https") return LinkKind::None;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return LinkKind::None;
    if (givenAsDownload || url.path().endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive))
        return LinkKind::TorrentFile;
    return LinkKind::None;
}
