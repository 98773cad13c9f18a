#include "gui/ResultListModel.h"

#include <QColor>

#include "gui/RowColour.h"

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QString ResultListModel::itemText(int row, int column) const {
    const SearchResult* result = m_rows.at(row);
    if (result == nullptr) return {};
    switch (column) {
        case 0:
            return result->name;
        case 1:
            return ResultSizeText(*result);
        case 2:
            return ResultSourcesText(*result);
        case 3:
            return result->link;
        default:
            return {};
    }
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // The texts come from servers; what the commands use stays as it came.
            return WithVisibleBidiControls(itemText(row, index.column()));
        case Qt::ForegroundRole:
            // Read afresh on every paint: the rule depends on the row above.
            return QColor::fromRgb(
                rowTextColour(itemText(row, 0), itemText(row - 1, 0), itemText(row, 2)));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 3) return {};
    // The heading in full also as a tooltip: the sources column's is wider than the column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromUtf16(kResultColumns[section].heading);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ResultListModel::insertResults(int index, const QList<SearchResult>& rows) {
    if (rows.isEmpty()) return;
    index = m_rows.insertPosition(index);
    const int count = static_cast<int>(rows.size());
    beginInsertRows({}, index, index + count - 1);
    m_rows.insert(index, rows);
    endInsertRows();
    // The colour of the row below depends on the name above it.
    const int below = index + count;
    if (below < m_rows.size()) emit dataChanged(this->index(below, 0), this->index(below, 3));
}

void ResultListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
