#include "gui/ShownResultModel.h"

#include <compare>

#include "gui/ResultListModel.h"

namespace {

// Rows without a value (a magnet row's sources, a size the site wrote oddly) sort before all.
template <typename T>
std::strong_ordering CompareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (a && b) return *a <=> *b;
    return a.has_value() <=> b.has_value();
}

// Names as people order them: case does not matter and runs of digits compare by value, so
// "ep 2" comes before "ep 10". Other characters compare by code point, with no locale's rules.
int CompareNames(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit()) ++endA;
            while (endB < b.size() && b[endB].isDigit()) ++endB;
            // Leading zeros do not count; then the longer run is the larger number.
            qsizetype startA = i;
            qsizetype startB = j;
            while (startA + 1 < endA && a[startA] == u'0') ++startA;
            while (startB + 1 < endB && b[startB] == u'0') ++startB;
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            const int digits = QStringView(a)
                                   .sliced(startA, lengthA)
                                   .compare(QStringView(b).sliced(startB, lengthB));
            if (digits != 0) return digits;
            i = endA;
            j = endB;
            continue;
        }
        const char32_t x = a[i].toCaseFolded().unicode();
        const char32_t y = b[j].toCaseFolded().unicode();
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

ShownResultModel::ShownResultModel(ResultListModel& rows, QObject* parent)
    : QSortFilterProxyModel(parent), m_rows(rows) {
    setSourceModel(&rows);
    setDynamicSortFilter(true);
}

void ShownResultModel::ClickColumn(int column) {
    if (column != m_column) {
        m_column = column;
        m_order = Qt::AscendingOrder;
    } else if (m_order == Qt::AscendingOrder) {
        m_order = Qt::DescendingOrder;
    } else {
        m_column = -1;
    }
    // Column -1 gives back the source's order.
    sort(m_column, m_order);
}

void ShownResultModel::SetFilter(const ResultFilter& filter) {
    m_filter = filter;
    invalidateRowsFilter();
}

bool ShownResultModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const SearchResult* a = m_rows.At(left.row());
    const SearchResult* b = m_rows.At(right.row());
    if (a == nullptr || b == nullptr) return false;
    switch (left.column()) {
        case 0:
            return CompareNames(a->name, b->name) < 0;
        case 1:
            return CompareOptional(ResultBytes(*a), ResultBytes(*b)) < 0;
        case 2:
            return CompareOptional(a->sources, b->sources) < 0;
        default:
            return a->link < b->link;
    }
}

bool ShownResultModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_filter.IsEmpty()) return true;
    const SearchResult* row = m_rows.At(sourceRow);
    return row != nullptr && m_filter.Matches(*row);
}
