#include "engine/results/ResultFilter.h"

#include <QRegularExpression>

ResultFilter ResultFilter::Parse(const QString& text) {
    static const QRegularExpression bound(
        QStringLiteral(R"(^size\s*([<>]=?)\s*(\d+(?:\.\d+)?\s*[a-z]*)$)"),
        QRegularExpression::CaseInsensitiveOption);
    // "size > 700 MB" is one bound: the parts of a bound are glued back before the words split.
    static const QRegularExpression spacedBound(
        QStringLiteral(R"(\bsize\s*([<>]=?)\s*(\d+(?:\.\d+)?)\s*([a-z]+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    QString glued = text;
    glued.replace(spacedBound, QStringLiteral("size\\1\\2\\3"));

    ResultFilter filter;
    for (const QString& word : glued.split(u' ', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = bound.match(word);
        const std::optional<std::uint64_t> bytes =
            match.hasMatch() ? ParseSizeText(match.captured(2)) : std::nullopt;
        if (!bytes) {
            filter.words << word;  // not a readable bound: a word like any other
            continue;
        }
        const QString op = match.captured(1);
        if (op.startsWith(u'>')) {
            filter.above = bytes;
            filter.aboveOrEqual = op.size() == 2;
        } else {
            filter.below = bytes;
            filter.belowOrEqual = op.size() == 2;
        }
    }
    return filter;
}

bool ResultFilter::Matches(const SearchResult& result) const {
    for (const QString& word : words)
        if (!result.name.contains(word, Qt::CaseInsensitive)) return false;
    if (!above && !below) return true;
    const std::optional<std::uint64_t> bytes = ResultBytes(result);
    if (!bytes) return false;
    if (above && (aboveOrEqual ? *bytes < *above : *bytes <= *above)) return false;
    if (below && (belowOrEqual ? *bytes > *below : *bytes >= *below)) return false;
    return true;
}
