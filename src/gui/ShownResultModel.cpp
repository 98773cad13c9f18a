#include "gui/ShownResultModel.h"

#include <algorithm>
#include <compare>

#include "gui/ResultListModel.h"

namespace {

// Rows without a value (a magnet row's sources, a size the site wrote oddly) sort before all.
int compareOptional(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
    const std::strong_ordering order = a && b ? *a <=> *b : a.has_value() <=> b.has_value();
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Case-folded names as people order them: runs of digits compare by value, so "ep 2" comes
// before "ep 10". Other characters compare by code point, with no locale's rules.
int compareNames(const QString& a, const QString& b) {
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
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

ShownResultModel::ShownResultModel(ResultListModel& rows, QObject* parent)
    : QAbstractProxyModel(parent), m_rows(rows) {
    QAbstractProxyModel::setSourceModel(&rows);
    connect(&rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) onRowsInserted(first, last);
            });
    connect(&rows, &QAbstractItemModel::dataChanged, this, &ShownResultModel::onDataChanged);
    // The engines' list only grows or is emptied; anything else it might do starts afresh.
    const auto begin = [this] { beginResetModel(); };
    const auto end = [this] {
        computeKeys();
        mapAll();
        endResetModel();
    };
    connect(&rows, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(&rows, &QAbstractItemModel::modelReset, this, end);
    connect(&rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, end);
    connect(&rows, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
    connect(&rows, &QAbstractItemModel::rowsMoved, this, end);
    connect(&rows, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
    connect(&rows, &QAbstractItemModel::layoutChanged, this, end);
    computeKeys();
    mapAll();
}

void ShownResultModel::mapAll() {
    const int count = m_rows.rowCount();
    m_sourceRows.clear();
    for (int row = 0; row < count; ++row)
        if (accepts(row)) m_sourceRows.push_back(row);
    if (m_column >= 0)
        std::sort(m_sourceRows.begin(), m_sourceRows.end(),
                  [this](int a, int b) { return shownBefore(a, b); });
    m_shownAt.assign(static_cast<std::size_t>(count), -1);
    indexShownRows(0);
}

ShownResultModel::SortKey ShownResultModel::keyOf(const SearchResult& row) const {
    SortKey key;
    switch (m_column) {
        case 0:
            // Folded once here rather than in every comparison.
            key.text = row.name;
            for (QChar& c : key.text) c = c.toCaseFolded();
            break;
        case 1:
            key.number = ResultBytes(row);
            break;
        case 2:
            key.number = row.sources;
            break;
        default:
            key.text = row.link;
            break;
    }
    return key;
}

bool ShownResultModel::shownBefore(int sourceA, int sourceB) const {
    const SortKey& a = m_keys[static_cast<std::size_t>(sourceA)];
    const SortKey& b = m_keys[static_cast<std::size_t>(sourceB)];
    int order = 0;
    switch (m_column) {
        case 0:
            order = compareNames(a.text, b.text);
            break;
        case 1:
        case 2:
            order = compareOptional(a.number, b.number);
            break;
        default:
            order = QStringView(a.text).compare(QStringView(b.text));
            break;
    }
    if (order != 0) return m_order == Qt::AscendingOrder ? order < 0 : order > 0;
    return sourceA < sourceB;
}

bool ShownResultModel::accepts(int sourceRow) const {
    if (m_filter.IsEmpty()) return true;
    const SearchResult* row = m_rows.at(sourceRow);
    return row != nullptr && m_filter.Matches(*row);
}

void ShownResultModel::computeKeys() {
    m_keys.clear();
    if (m_column < 0) return;
    const int count = m_rows.rowCount();
    m_keys.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) m_keys.push_back(keyOf(*m_rows.at(row)));
}

void ShownResultModel::indexShownRows(std::size_t from) {
    for (std::size_t shown = from; shown < m_sourceRows.size(); ++shown)
        m_shownAt[static_cast<std::size_t>(m_sourceRows[shown])] = static_cast<int>(shown);
}

template <typename Change>
void ShownResultModel::changeLayout(Change change) {
    // Only rows move, come and go: the columns keep their widths and places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> sources;
    sources.reserve(before.size());
    for (const QModelIndex& index : before)
        sources << (index.row() >= 0 && index.row() < rowCount()
                        ? m_sourceRows[static_cast<std::size_t>(index.row())]
                        : -1);
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int shown = sources[i] >= 0 ? m_shownAt[static_cast<std::size_t>(sources[i])] : -1;
        after << (shown >= 0 ? index(shown, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ShownResultModel::onRowsInserted(int first, int last) {
    const int count = last - first + 1;
    // The engines' rows at first and after move down; the shown rows stay where they are.
    for (int& source : m_sourceRows)
        if (source >= first) source += count;
    m_shownAt.insert(m_shownAt.begin() + first, static_cast<std::size_t>(count), -1);
    if (m_column >= 0) {
        std::vector<SortKey> keys;
        keys.reserve(static_cast<std::size_t>(count));
        for (int row = first; row <= last; ++row) keys.push_back(keyOf(*m_rows.at(row)));
        m_keys.insert(m_keys.begin() + first, std::make_move_iterator(keys.begin()),
                      std::make_move_iterator(keys.end()));
    }
    std::vector<int> added;
    for (int row = first; row <= last; ++row)
        if (accepts(row)) added.push_back(row);
    if (added.empty()) return;
    const auto addedCount = static_cast<int>(added.size());

    if (m_column < 0) {
        // The engines' order: the block goes in whole where the engines put it.
        const auto at = std::lower_bound(m_sourceRows.begin(), m_sourceRows.end(), first);
        const auto shown = static_cast<int>(at - m_sourceRows.begin());
        beginInsertRows({}, shown, shown + addedCount - 1);
        m_sourceRows.insert(at, added.begin(), added.end());
        indexShownRows(static_cast<std::size_t>(shown));
        endInsertRows();
        return;
    }

    const auto before = [this](int a, int b) { return shownBefore(a, b); };
    std::sort(added.begin(), added.end(), before);
    // In at the end as one block, then to their places in one layout change.
    const std::size_t old = m_sourceRows.size();
    beginInsertRows({}, static_cast<int>(old), static_cast<int>(old) + addedCount - 1);
    m_sourceRows.insert(m_sourceRows.end(), added.begin(), added.end());
    indexShownRows(old);
    endInsertRows();
    if (old == 0 || before(m_sourceRows[old - 1], added.front())) return;
    changeLayout([&] {
        // Built in the last merge's storage: no fresh allocation for every block.
        std::vector<int>& merged = m_mergeBuffer;
        merged.clear();
        merged.reserve(m_sourceRows.size());
        const auto oldEnd = m_sourceRows.begin() + static_cast<std::ptrdiff_t>(old);
        auto from = m_sourceRows.begin();
        for (const int row : added) {
            const auto at = std::lower_bound(from, oldEnd, row, before);
            merged.insert(merged.end(), from, at);
            merged.push_back(row);
            from = at;
        }
        merged.insert(merged.end(), from, oldEnd);
        m_sourceRows.swap(merged);
        indexShownRows(0);
    });
}

void ShownResultModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // A row's values never change, only how it is drawn (the colour follows the row above it
    // in the engines' order), so it keeps its place.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (row < 0 || row >= static_cast<int>(m_shownAt.size())) continue;
        const int shown = m_shownAt[static_cast<std::size_t>(row)];
        if (shown >= 0)
            emit dataChanged(index(shown, topLeft.column()), index(shown, bottomRight.column()));
    }
}

void ShownResultModel::clickColumn(int column) {
    if (column != m_column) {
        sort(column, Qt::AscendingOrder);
    } else if (m_order == Qt::AscendingOrder) {
        sort(column, Qt::DescendingOrder);
    } else {
        sort(-1);
    }
}

void ShownResultModel::sort(int column, Qt::SortOrder order) {
    // Column -1 gives back the engines' order.
    m_column = column >= 0 && column < columnCount() ? column : -1;
    m_order = order;
    changeLayout([this] {
        computeKeys();
        mapAll();
    });
}

void ShownResultModel::setFilter(const ResultFilter& filter) {
    m_filter = filter;
    changeLayout([this] { mapAll(); });
}

QModelIndex ShownResultModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.row() >= rowCount()) return {};
    return m_rows.index(m_sourceRows[static_cast<std::size_t>(proxyIndex.row())],
                        proxyIndex.column());
}

QModelIndex ShownResultModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.row() >= static_cast<int>(m_shownAt.size()))
        return {};
    const int shown = m_shownAt[static_cast<std::size_t>(sourceIndex.row())];
    return shown >= 0 ? index(shown, sourceIndex.column()) : QModelIndex();
}

QModelIndex ShownResultModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ShownResultModel::parent(const QModelIndex&) const {
    return {};
}

int ShownResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_sourceRows.size());
}

int ShownResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.columnCount();
}

bool ShownResultModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && !m_sourceRows.empty();
}

QVariant ShownResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) return m_rows.headerData(section, orientation, role);
    return QAbstractItemModel::headerData(section, orientation, role);
}
