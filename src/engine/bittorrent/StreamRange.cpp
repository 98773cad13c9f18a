#include "engine/bittorrent/StreamRange.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace {

// A decimal number, held at kHuge when larger (beyond any file); nothing for anything else.
constexpr qint64 kHuge = qint64(1) << 62;
std::optional<qint64> Number(const QByteArray& text) {
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value >= kHuge / 10 ? kHuge : value * 10 + (c - '0');
    }
    return value;
}

// One range of the header's list ("500-999", "-500", "500-"): nothing when it does not parse,
// Unsatisfiable when it names no byte of the file.
std::optional<StreamRange> ParseOne(const QByteArray& item, qint64 size) {
    using Kind = StreamRange::Kind;
    const qsizetype dash = item.indexOf('-');
    if (dash < 0) return std::nullopt;
    const QByteArray from = item.left(dash).trimmed();
    const QByteArray to = item.mid(dash + 1).trimmed();
    const StreamRange unsatisfiable{Kind::Unsatisfiable, 0, 0};
    if (from.isEmpty()) {
        // The last N bytes.
        const std::optional<qint64> suffix = Number(to);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) return unsatisfiable;
        return StreamRange{Kind::Part, size - std::min(*suffix, size), size};
    }
    const std::optional<qint64> begin = Number(from);
    if (!begin) return std::nullopt;
    std::optional<qint64> last;
    if (!to.isEmpty()) {
        last = Number(to);
        if (!last || *last < *begin) return std::nullopt;
    }
    if (*begin >= size) return unsatisfiable;
    return StreamRange{Kind::Part, *begin, last ? std::min(*last + 1, size) : size};
}

}  // namespace

StreamRange StreamRange::parse(const QByteArray& value, qint64 size) {
    const QByteArray trimmed = value.trimmed();
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0 || trimmed.left(equals).trimmed().toLower() != "bytes") return {};
    // At most a few ranges are looked at: a header of thousands is no player's.
    const QList<QByteArray> items = trimmed.mid(equals + 1).split(',');
    if (items.size() > kMaxRanges) return {};
    std::optional<StreamRange> chosen;
    for (const QByteArray& item : items) {
        const std::optional<StreamRange> range = ParseOne(item.trimmed(), size);
        if (!range) return {};
        if (!chosen || (chosen->kind == Kind::Unsatisfiable && range->kind == Kind::Part))
            chosen = range;
    }
    return chosen.value_or(StreamRange{});
}
