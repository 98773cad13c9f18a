#include "engine/search/SearchConstraints.h"

#include <QRegularExpression>
#include <cmath>

std::optional<quint64> ParseSize(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,20})(?:\\.(\\d{1,9}))?\\s*(?:([kmgt])(?:i?b)?|b)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QString unit = match.captured(3).toLower();
    const QString fraction = match.captured(2);
    if (unit.isEmpty() && !fraction.isEmpty()) return std::nullopt;  // no fraction of a byte
    bool ok = false;
    const quint64 whole = match.captured(1).toULongLong(&ok);
    if (!ok) return std::nullopt;
    const int shift = unit.isEmpty() ? 0 : 10 * (1 + QStringLiteral("kmgt").indexOf(unit));
    if (shift > 0 && (whole >> (64 - shift)) != 0) return std::nullopt;
    quint64 bytes = whole << shift;
    if (!fraction.isEmpty()) {
        // Parts of a unit, rounded down to a byte: exact enough for a search limit.
        const double part = (QStringLiteral("0.") + fraction).toDouble();
        const auto extra =
            static_cast<quint64>(std::floor(part * static_cast<double>(1ull << shift)));
        if (bytes + extra < bytes) return std::nullopt;
        bytes += extra;
    }
    return bytes;
}

std::optional<FileType> ParseFileType(const QString& text) {
    const QString name = text.trimmed().toLower();
    struct Name {
        const char16_t* label;
        const char* english;
        const char* other;
        FileType type;
    };
    static const Name names[] = {
        {u"视频", "video", "video", FileType::Video},
        {u"音频", "audio", "audio", FileType::Audio},
        {u"图片", "image", "image", FileType::Image},
        {u"文档", "doc", "document", FileType::Document},
        {u"程序", "program", "pro", FileType::Program},
        {u"压缩包", "archive", "arc", FileType::Archive},
    };
    for (const Name& entry : names) {
        if (name == QString::fromUtf16(entry.label) || name == QLatin1String(entry.english) ||
            name == QLatin1String(entry.other))
            return entry.type;
    }
    return std::nullopt;
}
