/*
 * Presents the engines' result rows to the view sorted by one column and narrowed by a filter,
 * without touching the engines' list. Each engines' row gets its keys once: a folded name, a
 * plain-text name key, the link, the byte size and the source count. From these keys a forward map
 * (shown row to engines' row) and a back map (engines' row to shown row) are built. Rows appended
 * at the end are merged in without a reset. Any other structural change of the engines' model
 * rebuilds keys and both maps inside a model reset. Sort and filter changes go through
 * changeLayout, so the view's selection follows its rows.
 */
#include "gui/ShownResultModel.h"

#include <algorithm>
#include <compare>

#include <QColor>

#include "gui/RowColour.h"

namespace {

// Rows without a value (a magnet row's sources, a size the site wrote oddly) sort before all.
int compareOptional(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
    // When both hold values they compare directly; otherwise the empty side is the smaller one, as
    // false is below true: a = 5 against no value gives 1.
    const std::strong_ordering order = a && b ? *a <=> *b : a.has_value() <=> b.has_value();
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Case-folded names as people order them: runs of digits compare by value, so "ep 2" comes
// before "ep 10". Other characters compare by code point, with no locale's rules.
int compareNames(const QString& a, const QString& b) {
    // i walks a and j walks b separately, because digit runs of different lengths advance them
    // unevenly.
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
            // Example: "ep 2" against "ep 10" meets the runs "2" and "10", of lengths 1 and 2, so
            // it returns -1. "007" against "7" trims to "7" and "7", which are equal, so the scan
            // goes on past both runs.
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            const int digits = QStringView(a)
                                   .sliced(startA, lengthA)
                                   .compare(QStringView(b).sliced(startB, lengthB));
            // Runs of equal length compare digit by digit as text, which for same-length runs of
            // 0-9 is their numeric order.
            if (digits != 0) return digits;
            i = endA;
            j = endB;
            continue;
        }
        // Mismatched characters decide the order by their UTF-16 code units.
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the longer one sorts after it.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// text folded code point by code point, as QString's case-insensitive comparisons fold it: a
// folded word is found in a folded name exactly where the word is found in the name ignoring
// case.
QString folded(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined into one code point first, so a character outside the basic
        // plane is folded as a whole rather than as two halves.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        c = QChar::toCaseFolded(c);
        // The folded code point is written back as a pair when it needs one, so the result is
        // again valid UTF-16.
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return result;
}

// folded written so that comparing two such texts code unit by code unit gives compareNames'
// order: a run of digits becomes '0', its length without leading zeros, then those digits.
// '0' never stands for itself (it is a digit), and any other character compares with it as
// with any digit 0-9. Null when the name holds a digit beyond 0-9, whose runs compare
// differently.
QString nameSortKey(const QString& folded) {
    QString key;
    key.reserve(folded.size() + 4);
    for (qsizetype i = 0; i < folded.size();) {
        const QChar c = folded[i];
        if (!c.isDigit()) {
            key.append(c);
            ++i;
            continue;
        }
        // Checked before the run is scanned, because the length prefix only matches compareNames
        // for runs of ASCII digits.
        if (c.unicode() > u'9') return {};
        qsizetype end = i;
        while (end < folded.size() && folded[end].isDigit()) {
            if (folded[end].unicode() > u'9') return {};
            ++end;
        }
        qsizetype start = i;
        while (start + 1 < end && folded[start] == u'0') ++start;
        key.append(u'0');
        // Example: "ep 10" becomes "ep " followed by '0', the character with value 2, then "10".
        // "ep 2" becomes "ep ", '0', the character with value 1, then "2". The length characters
        // decide first, so "ep 2" sorts before "ep 10", as in compareNames.
        key.append(QChar(static_cast<char16_t>(std::min<qsizetype>(end - start, 0xFFFF))));
        key.append(QStringView(folded).sliced(start, end - start));
        i = end;
    }
    // An empty name gives a null key from the loop. It is turned into an empty but non-null
    // string, because null is kept to mean "use compareNames".
    return key.isNull() ? QStringLiteral("") : key;
}

}  // namespace

// Inserted rows take the incremental path. Removals, moves, layout changes and resets all become a
// full rebuild between beginResetModel and endResetModel.
ShownResultModel::ShownResultModel(ResultListModel& rows, QObject* parent)
    : QAbstractProxyModel(parent), m_rows(rows) {
    QAbstractProxyModel::setSourceModel(&rows);
    connect(&rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    connect(&rows, &QAbstractItemModel::dataChanged, this, &ShownResultModel::onDataChanged);
    // The engines' list only grows at its end or starts afresh; anything else it might do
    // starts afresh here too.
    const auto begin = [this] { beginResetModel(); };
    const auto end = [this] {
        // Keys come before mapAll, because accepts and shownBefore read m_keys by engines' row
        // number.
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
    // The model starts filled from whatever rows the engines' model already holds.
    computeKeys();
    mapAll();
}

ShownResultModel::RowKeys ShownResultModel::keysOf(const SearchResult& row) {
    // The name key is derived from the folded name, so a comparison by key agrees with
    // compareNames on the folded names.
    QString name = folded(row.name);
    QString key = nameSortKey(name);
    return {std::move(name), std::move(key), row.link, ResultBytes(row), row.sources};
}

void ShownResultModel::computeKeys() {
    const int count = m_rows.rowCount();
    // All keys are rebuilt from row 0, so m_keys[i] always belongs to engines' row i.
    m_keys.clear();
    for (int row = 0; row < count; ++row) m_keys.push_back(keysOf(*m_rows.at(row)));
}

void ShownResultModel::mapAll() {
    const int count = static_cast<int>(m_keys.size());
    m_sourceRows.clear();
    m_sourceRows.reserve(static_cast<std::size_t>(count));
    // Accepted rows are collected in the engines' order, which is the shown order when no column
    // is sorted.
    for (int row = 0; row < count; ++row)
        if (accepts(row)) m_sourceRows.push_back(row);
    // shownBefore breaks every tie by engines' row number, so the order is total and an unstable
    // std::sort still gives one defined result.
    if (m_column >= 0)
        std::sort(m_sourceRows.begin(), m_sourceRows.end(),
                  [this](int a, int b) { return shownBefore(a, b); });
    // Every entry is reset to -1 first, because indexShownRows writes only the rows still shown.
    m_shownAt.assign(static_cast<std::size_t>(count), -1);
    indexShownRows(0);
}

bool ShownResultModel::shownBefore(int sourceA, int sourceB) const {
    const RowKeys& a = keysAt(sourceA);
    const RowKeys& b = keysAt(sourceB);
    int order = 0;
    switch (m_column) {
        case ResultListModel::NameColumn:
            // The key comparison is a plain code-unit compare. compareNames is used only when
            // either name holds digits outside 0-9.
            order = !a.nameKey.isNull() && !b.nameKey.isNull()
                        ? QStringView(a.nameKey).compare(QStringView(b.nameKey))
                        : compareNames(a.foldedName, b.foldedName);
            break;
        case ResultListModel::SizeColumn:
            order = compareOptional(a.bytes, b.bytes);
            break;
        case ResultListModel::SourcesColumn:
            order = compareOptional(a.sources, b.sources);
            break;
        default:  // the link, and the engine's column by it too
            order = QStringView(a.link).compare(QStringView(b.link));
            break;
    }
    if (order != 0) return m_order == Qt::AscendingOrder ? order < 0 : order > 0;
    return sourceA < sourceB;
}

bool ShownResultModel::accepts(int sourceRow) const {
    // With an empty filter everything passes, including rows without a size.
    if (m_filter.isEmpty()) return true;
    const RowKeys& row = keysAt(sourceRow);
    // Each word is already folded by setFilter, so this is a case-insensitive substring test, and
    // every word must occur.
    for (const QString& word : m_foldedWords)
        if (!row.foldedName.contains(word)) return false;
    if (!m_filter.above && !m_filter.below) return true;
    // Once either size bound is set, a row of unknown size is never shown.
    if (!row.bytes) return false;
    const std::uint64_t bytes = *row.bytes;
    // Example: above = 100 without aboveOrEqual rejects 100 bytes and accepts 101. With
    // aboveOrEqual it accepts 100.
    if (m_filter.above &&
        (m_filter.aboveOrEqual ? bytes < *m_filter.above : bytes <= *m_filter.above))
        return false;
    if (m_filter.below &&
        (m_filter.belowOrEqual ? bytes > *m_filter.below : bytes >= *m_filter.below))
        return false;
    return true;
}

void ShownResultModel::indexShownRows(std::size_t from) {
    // Only positions from `from` on have moved after an insert there, so earlier entries are left
    // as they are.
    for (std::size_t shown = from; shown < m_sourceRows.size(); ++shown)
        m_shownAt[static_cast<std::size_t>(m_sourceRows[shown])] = static_cast<int>(shown);
}

QVariant ShownResultModel::data(const QModelIndex& index, int role) const {
    // Only the text colour is computed here; every other role goes to the engines' row through
    // mapToSource.
    if (role != Qt::ForegroundRole || !index.isValid() || index.row() >= rowCount())
        return QAbstractProxyModel::data(index, role);
    // The name above as shown: sorted or filtered, the row above is another than the engines'.
    const int source = m_sourceRows[static_cast<std::size_t>(index.row())];
    const QString above =
        index.row() > 0 ? m_rows.itemText(m_sourceRows[static_cast<std::size_t>(index.row() - 1)],
                                          ResultListModel::NameColumn)
                        : QString();
    // The colour is given the row's name, the name of the row shown directly above (empty for the
    // first row) and the row's sources text.
    return QColor::fromRgb(rowTextColour(m_rows.itemText(source, ResultListModel::NameColumn),
                                         above,
                                         m_rows.itemText(source, ResultListModel::SourcesColumn)));
}

template <typename Change>
void ShownResultModel::changeLayout(Change change) {
    // Only rows move, come and go: the columns keep their widths and places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is first turned into its engines' row, since shown row numbers are
    // what change().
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
        // After the change, an engines' row that is filtered out, or an index that was out of
        // range, maps to an invalid index, and the view drops it.
        const int shown = sources[i] >= 0 ? m_shownAt[static_cast<std::size_t>(sources[i])] : -1;
        after << (shown >= 0 ? index(shown, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ShownResultModel::onRowsInserted(int first, int last) {
    // The engines' rows of before keep their numbers: only keys and places for the new ones.
    if (first != static_cast<int>(m_keys.size())) {
        beginResetModel();
        computeKeys();
        mapAll();
        endResetModel();
        return;
    }
    for (int row = first; row <= last; ++row) m_keys.push_back(keysOf(*m_rows.at(row)));
    // New rows start as not shown, so mapFromSource answers for them before they are placed.
    m_shownAt.resize(m_keys.size(), -1);

    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(last - first + 1));
    for (int row = first; row <= last; ++row)
        if (accepts(row)) rows.push_back(row);
    if (rows.empty()) return;
    // Unsorted, the shown order is the engines' order, and the same lower_bound and merge code
    // works with plain row numbers.
    const auto before = [this](int a, int b) { return m_column >= 0 ? shownBefore(a, b) : a < b; };
    if (m_column >= 0) std::sort(rows.begin(), rows.end(), before);
    const auto count = static_cast<int>(rows.size());
    const auto from =
        std::lower_bound(m_sourceRows.begin(), m_sourceRows.end(), rows.front(), before);
    const auto to = std::lower_bound(from, m_sourceRows.end(), rows.back(), before);
    // from == to means no old shown row falls between the first and last new row in the shown
    // order.
    if (from == to) {
        // All of them between the same two shown rows: one insert where they go.
        const auto at = static_cast<int>(from - m_sourceRows.begin());
        beginInsertRows({}, at, at + count - 1);
        m_sourceRows.insert(from, rows.begin(), rows.end());
        // Inserting at `at` shifts every later shown row by count, so the back map is rewritten
        // from there.
        indexShownRows(static_cast<std::size_t>(at));
        endInsertRows();
        return;
    }
    // In at the end as one block, then to their places in one layout change.
    const std::size_t shownCount = m_sourceRows.size();
    // Announced at the end first, so the persistent indexes that changeLayout records already
    // include the new rows when the merge moves them.
    beginInsertRows({}, static_cast<int>(shownCount), static_cast<int>(shownCount) + count - 1);
    m_sourceRows.insert(m_sourceRows.end(), rows.begin(), rows.end());
    indexShownRows(shownCount);
    endInsertRows();
    changeLayout([&] {
        // Built in the last merge's storage: no fresh allocation for every batch.
        std::vector<int>& merged = m_mergeBuffer;
        merged.clear();
        merged.reserve(m_sourceRows.size());
        const auto oldEnd = m_sourceRows.begin() + static_cast<std::ptrdiff_t>(shownCount);
        auto next = m_sourceRows.begin();
        for (const int row : rows) {
            // The new rows are in shown order, so each search starts where the last one ended, and
            // one pass covers the old rows. lower_bound puts a new row ahead of the first old row
            // that is not before it.
            const auto at = std::lower_bound(next, oldEnd, row, before);
            merged.insert(merged.end(), next, at);
            merged.push_back(row);
            next = at;
        }
        merged.insert(merged.end(), next, oldEnd);
        // The swap leaves the previous m_sourceRows storage in m_mergeBuffer for the next batch.
        m_sourceRows.swap(merged);
        indexShownRows(0);
    });
}

void ShownResultModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // Rows past the known keys are not handled here; rowsInserted covers them.
    const int last = std::min(bottomRight.row(), static_cast<int>(m_keys.size()) - 1);
    if (topLeft.row() < 0 || topLeft.row() > last) return;
    for (int row = topLeft.row(); row <= last; ++row)
        m_keys[static_cast<std::size_t>(row)] = keysOf(*m_rows.at(row));
    // Changed keys can move a row or change whether it is shown only when a sort or a filter is in
    // force; otherwise the maps stay valid.
    if (m_column >= 0 || !m_filter.isEmpty()) changeLayout([this] { mapAll(); });
    for (int row = topLeft.row(); row <= last; ++row) {
        const int shown = m_shownAt[static_cast<std::size_t>(row)];
        // Rows changed in one block can be scattered once shown, so each shown row gets its own
        // one-row signal, and hidden rows get none.
        if (shown >= 0)
            emit dataChanged(index(shown, topLeft.column()), index(shown, bottomRight.column()));
    }
}

void ShownResultModel::clickColumn(int column) {
    if (column != m_column) {
        // A new column starts ascending; the same column goes ascending, then descending, then
        // back to the engines' order.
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
    changeLayout([this] { mapAll(); });
}

void ShownResultModel::setFilter(const ResultFilter& filter) {
    m_filter = filter;
    m_foldedWords.clear();
    // Words are folded once here rather than on every accepts call.
    for (const QString& word : filter.words) m_foldedWords << folded(word);
    changeLayout([this] { mapAll(); });
}
QModelIndex ShownResultModel::mapToSource(const QModelIndex& proxyIndex) const {
    // Row numbers are checked against m_sourceRows, so an index left over from before a change
    // maps to nothing rather than past the end.
    if (!proxyIndex.isValid() || proxyIndex.row() >= rowCount()) return {};
    return m_rows.index(m_sourceRows[static_cast<std::size_t>(proxyIndex.row())],
                        proxyIndex.column());
}

QModelIndex ShownResultModel::mapFromSource(const QModelIndex& sourceIndex) const {
    // Engines' rows newer than the back map map to nothing, like filtered rows.
    if (!sourceIndex.isValid() || sourceIndex.row() >= static_cast<int>(m_shownAt.size()))
        return {};
    const int shown = m_shownAt[static_cast<std::size_t>(sourceIndex.row())];
    return shown >= 0 ? index(shown, sourceIndex.column()) : QModelIndex();
}

QModelIndex ShownResultModel::index(int row, int column, const QModelIndex& parent) const {
    // The model is a flat table: any valid parent, or any row or column out of range, gives an
    // invalid index.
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
    // Vertical headers come from QAbstractItemModel rather than the engines' model, so they number
    // shown rows, not the engines' rows.
    return QAbstractItemModel::headerData(section, orientation, role);
}
