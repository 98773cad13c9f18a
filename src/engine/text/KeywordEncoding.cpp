#include "engine/text/KeywordEncoding.h"

#include <QUrl>

QString EncodeKeywordForPath(const QString& keyword) {
    // Besides letters, digits and "-._~", the marks RFC 3986 allows in a path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(keyword, "!$&'()*+,;=:@"));
}
