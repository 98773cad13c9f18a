#include "engine/text/FormEncoding.h"

#include <QUrl>

QString EncodeFormValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
