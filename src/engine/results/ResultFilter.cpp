#include "engine/results/ResultFilter.h"

#include <QRegularExpression>

ResultFilter ResultFilter::parse(const QString& text) {
    // A bound stands apart from the words around it and may have spaces inside:
    // "size>700M", "size > 700 MB", "size<=4g".
    static const QRegularExpression bound(
        QStringLiteral(R"((?<!\S)size\s*([<>]=?)\s*(\d+(?:\.\d+)?)\s*([a-z]*)(?!\S))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));

    ResultFilter filter;
    QString words;
    qsizetype last = 0;
    for (auto matches = bound.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const std::optional<std::uint64_t> bytes =
            ParseSizeText(QString(match.captured(2) + match.captured(3)));
        if (!bytes) continue;  // not a readable size: its parts stay words like any other
        words += text.mid(last, match.capturedStart() - last) + u' ';
        last = match.capturedEnd();
        const QString op = match.captured(1);
        if (op.startsWith(u'>')) {
            filter.above = bytes;
            filter.aboveOrEqual = op.size() == 2;
        } else {
            filter.below = bytes;
            filter.belowOrEqual = op.size() == 2;
        }
    }
    words += text.mid(last);
    filter.words = words.split(space, Qt::SkipEmptyParts);
    return filter;
}

bool ResultFilter::matches(const SearchResult& result) const {
    for (const QString& word : words)
        if (!result.name.contains(word, Qt::CaseInsensitive)) return false;
    if (!above && !below) return true;
    const std::optional<std::uint64_t> bytes = ResultBytes(result);
    if (!bytes) return false;
    if (above && (aboveOrEqual ? *bytes < *above : *bytes <= *above)) return false;
    if (below && (belowOrEqual ? *bytes > *below : *bytes >= *below)) return false;
    return true;
}
