/*
 * Serves the rows of a shared ResultStore to a Qt view as a five-column table, but only the first
 * m_size of them count as rows. showRows() raises m_size with a single insert, while setStore()
 * and clear() reset it to zero. replaceRow() writes through to the store and signals the change.
 * data() builds what the view paints from itemText() and toolTip(), masking indexer keys in links
 * and making bidi controls visible. itemText() and toolTip() keep the raw text that the commands
 * use.
 */
#include "gui/ResultListModel.h"

#include <QColor>
#include <QRegularExpression>
#include <algorithm>

#include "engine/search/RowConstraints.h"
#include "gui/RowColour.h"

namespace {

// An indexer's key in its download links (apikey=, jackett_apikey=) is for the program, not
// for whoever looks at the screen; the commands still use the whole link.
QString WithKeysMasked(QString links) {
    // Group 1 keeps the separator and key name, and the value runs to the next &, # or whitespace.
    // So "…?id=1&apikey=abc123&t=2" becomes "…?id=1&apikey=…&t=2".
    static const QRegularExpression key(QStringLiteral("([?&;](?:jackett_)?apikey=)[^&#\\s]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    return links.replace(key, QStringLiteral("\\1…"));
}

}  // namespace

ResultListModel::ResultListModel(QObject* parent)
    : QAbstractTableModel(parent), m_store(std::make_shared<ResultStore>()) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_size;
}

const SearchResult* ResultListModel::at(int row) const {
    // Rows the store holds beyond m_size give nullptr here, so rows not yet shown stay empty in
    // every role.
    return row < m_size ? m_store->at(row) : nullptr;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultListModel::itemText(int row, Column column) const {
    const SearchResult* result = at(row);
    if (result == nullptr) return {};
    switch (column) {
        case NameColumn:
            return result->name;
        case SizeColumn:
            return ResultSizeText(*result);
        case SourcesColumn:
            return ResultSourcesText(*result);
        case LinkColumn:
            return result->link;
        case EngineColumn:
            return m_engineLabels.value(result->engine, result->engine);
        case ColumnCount:
            break;
    }
    return {};
}

QString ResultListModel::toolTip(int row, Column column) const {
    const SearchResult* result = at(row);
    // Any other column, or a link with no merged links, falls back to the cell's text.
    if (column != LinkColumn || result == nullptr || result->otherLinks.isEmpty())
        return itemText(row, column);
    // The links of the rows of the same file this one took in: 复制下载地址 copies them too.
    return result->link + tr("\n\n其他链接（同一文件）：\n") + result->otherLinks.join(u'\n');
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    // Guards the static_cast to Column below against out-of-range columns.
    if (!index.isValid() || index.column() >= ColumnCount) return {};
    const int row = index.row();
    const auto column = static_cast<Column>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            // The texts come from servers; what the commands use stays as it came.
            return WithVisibleBidiControls(column == LinkColumn
                                               ? WithKeysMasked(itemText(row, column))
                                               : itemText(row, column));
        case Qt::ToolTipRole: {
            QString tip = WithVisibleBidiControls(
                column == LinkColumn ? WithKeysMasked(toolTip(row, column)) : toolTip(row, column));
            if (const SearchResult* result = at(row)) {
                // Each flag marks a limit that could not be applied because the row lacks that
                // value; the row was kept, and the tip says so.
                const UncheckedLimits unchecked = UncheckedLimitsOf(*result, m_constraints);
                if (unchecked.size) tip += tr("\n大小未知：大小限制未能筛选此行");
                if (unchecked.sources) tip += tr("\n来源数未知：最少来源未能筛选此行");
                if (unchecked.type) tip += tr("\n扩展名不明：文件类型未能筛选此行");
            }
            return tip;
        }
        case Qt::ForegroundRole:
            // Read afresh on every paint: the rule depends on the row above.
            return QColor::fromRgb(rowTextColour(itemText(row, NameColumn),
                                                 itemText(row - 1, NameColumn),
                                                 itemText(row, SourcesColumn)));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header has texts; section must index kColumnHeadings.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    // The heading in full also as a tooltip: the sources column's is wider than the column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return tr(kColumnHeadings[section].text);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ResultListModel::setStore(std::shared_ptr<ResultStore> store) {
    // m_size is zeroed inside the reset, so views never see the new store's rows before showRows()
    // admits them.
    beginResetModel();
    m_store = std::move(store);
    m_size = 0;
    endResetModel();
}

void ResultListModel::showRows(int count) {
    // Clamping to the store's size and ignoring counts at or below m_size means the list never
    // shrinks. For example, with 30 stored and 10 shown, showRows(50) inserts rows 10 to 29.
    count = std::min(count, m_store->size());
    if (count <= m_size) return;
    beginInsertRows({}, m_size, count - 1);
    m_size = count;
    endInsertRows();
}

void ResultListModel::replaceRow(int index, const SearchResult& row) {
    // Only shown rows can be replaced; indexes outside them are ignored without touching the
    // store.
    if (index < 0 || index >= m_size) return;
    m_store->replace(index, row);
    showChangedRow(index);
}

void ResultListModel::showChangedRow(int index) {
    if (index < 0 || index >= m_size) return;
    // Spans every column, 0 to ColumnCount-1, because a merged row can change its size, sources
    // and link cells together.
    emit dataChanged(this->index(index, NameColumn), this->index(index, ColumnCount - 1));
}

void ResultListModel::clear() {
    // The model drops its pointer instead of emptying the store, so any other holder of the old
    // store keeps its rows.
    setStore(std::make_shared<ResultStore>());
}
