#include "engine/results/SearchResult.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>

QString ResultSizeText(const SearchResult& result) {
    if (!result.siteSizeText.isEmpty() || !result.size) return result.siteSizeText;
    return ByteSizeText(*result.size);
}

QString ResultSourcesText(const SearchResult& result) {
    if (!result.sources) return {};
    // Answers repeat small counts thousands of times: share their texts.
    static const std::array<QString, 256> kSmall = [] {
        std::array<QString, 256> texts;
        for (std::uint32_t i = 0; i < texts.size(); ++i) texts[i] = QString::number(i);
        return texts;
    }();
    const std::uint32_t sources = *result.sources;
    return sources < kSmall.size() ? kSmall[sources] : QString::number(sources);
}

std::optional<std::uint64_t> ResultBytes(const SearchResult& result) {
    return result.size ? result.size : ParseSizeText(result.siteSizeText);
}

namespace {

// UTF-8 bytes of the character starting at text[i], and its UTF-16 units in units.
int Utf8Bytes(const QString& text, qsizetype i, int& units) {
    const char16_t c = text[i].unicode();
    units = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return 4;
    }
    return 3;  // a lone surrogate goes out as U+FFFD, three bytes too
}

// A magnet link with only the items named by keep, in their order.
QString MagnetWith(QStringView link, const std::function<bool(QStringView)>& keep) {
    QString shorter = QStringLiteral("magnet:?");
    bool first = true;
    for (const QStringView item : link.sliced(8).split(u'&', Qt::SkipEmptyParts)) {
        if (!keep(item)) continue;
        if (!first) shorter += u'&';
        shorter += item;
        first = false;
    }
    return shorter;
}

// link within the bound: a magnet link loses its trackers, then everything but its hashes (a
// client finds peers by the hash alone); any other link cannot be shortened.
bool FitLink(QString& link) {
    if (link.size() <= row_bounds::kMaxLinkLength) return true;
    if (!link.startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive)) return false;
    QString shorter = MagnetWith(
        link, [](QStringView item) { return !item.startsWith(u"tr=", Qt::CaseInsensitive); });
    if (shorter.size() > row_bounds::kMaxLinkLength)
        shorter = MagnetWith(
            link, [](QStringView item) { return item.startsWith(u"xt=", Qt::CaseInsensitive); });
    if (shorter.size() > row_bounds::kMaxLinkLength || shorter.size() <= 8) return false;
    link = std::move(shorter);
    return true;
}

}  // namespace

QString CutResultName(const QString& name) {
    // Three bytes a UTF-16 unit at most: short names need no count.
    if (name.size() * 3 <= row_bounds::kMaxNameBytes) return name;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        int units = 1;
        bytes += Utf8Bytes(name, i, units);
        if (bytes > row_bounds::kMaxNameBytes) return name.first(i);
        i += units;
    }
    return name;
}

bool FitResultRow(SearchResult& row) {
    if (!FitLink(row.link)) return false;
    if (row.name.size() * 3 > row_bounds::kMaxNameBytes) row.name = CutResultName(row.name);
    if (row.siteSizeText.size() > row_bounds::kMaxSizeTextLength)
        row.siteSizeText.truncate(row_bounds::kMaxSizeTextLength);
    if (row.size && *row.size > row_bounds::kMaxSize) row.size.reset();
    return true;
}

namespace {

bool IsBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString WithVisibleBidiControls(const QString& text) {
    // Nearly every text has none: it is returned shared, without a copy.
    const auto first = std::find_if(text.cbegin(), text.cend(),
                                    [](QChar c) { return IsBidiControl(c.unicode()); });
    if (first == text.cend()) return text;
    QString shown = text.first(first - text.cbegin());
    for (auto c = first; c != text.cend(); ++c) {
        if (IsBidiControl(c->unicode()))
            shown += QStringLiteral("<U+%1>").arg(c->unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += *c;
    }
    return shown;
}

std::optional<std::uint64_t> ParseSizeText(QStringView text) {
    text = text.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && (text[digits].isDigit() || text[digits] == u'.')) ++digits;
    if (digits == 0) return std::nullopt;
    bool ok = false;
    const double number = text.first(digits).toDouble(&ok);
    if (!ok || number < 0) return std::nullopt;
    const QString unit = text.sliced(digits).trimmed().toString().toUpper();
    int shift = -1;
    if (unit.isEmpty() || unit == u"B" || unit == u"BYTES")
        shift = 0;
    else if (unit.startsWith(u'K'))
        shift = 10;
    else if (unit.startsWith(u'M'))
        shift = 20;
    else if (unit.startsWith(u'G'))
        shift = 30;
    else if (unit.startsWith(u'T'))
        shift = 40;
    if (shift < 0 || unit.size() > 3) return std::nullopt;
    const double bytes = std::round(number * std::ldexp(1.0, shift));
    // A size past what a row knows is none, rather than a wrapped number.
    if (!(bytes < std::ldexp(1.0, 63))) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

QString ByteSizeText(std::uint64_t size) {
    // "%3.2f" of size / 2^shift with the unit. The width never pads, as "0.00" is already four
    // characters.
    int shift = 30;
    char unit = 'G';
    if (size < 1048576ull) {
        shift = 10;
        unit = 'K';
    } else if (size < 1073741824ull) {
        shift = 20;
        unit = 'M';
    }
    char text[64];
    char* end = text;
    if (size < (1ull << 53)) {
        // The double is exact here, and so is this: hundredths rounded half to even, as printf
        // rounds an exact binary value.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(size) * 100;
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        const unsigned __int128 rest = scaled & ((half << 1) - 1);
        auto hundredths = static_cast<std::uint64_t>(scaled >> shift);
        if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
        end = std::to_chars(text, text + 40, hundredths / 100).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + hundredths % 100 / 10);
        *end++ = static_cast<char>('0' + hundredths % 10);
    } else {
        const double scaled = static_cast<double>(size) / static_cast<double>(1ull << shift);
        end = std::to_chars(text, text + 40, scaled, std::chars_format::fixed, 2).ptr;
    }
    *end++ = unit;
    return QString::fromLatin1(text, end - text);
}
