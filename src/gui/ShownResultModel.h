#pragma once

#include <QAbstractProxyModel>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "engine/results/ResultFilter.h"
#include "gui/ResultListModel.h"

// The list as the view shows it: the engines' rows, sorted by a column and narrowed by the
// filter bar. The rows themselves and their order in the engines' store are never touched;
// rows arriving while sorted go to their place.
//
// Each row's sort keys and case-folded name are computed once, when it arrives, so that a sort
// is one permutation of row numbers and a filter keystroke one pass over folded names. A batch
// of rows (thousands, spread over the whole list) is sorted on its own and merged in one pass;
// the view hears of it as one insert and at most one layout change.
class ShownResultModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ShownResultModel(ResultListModel& rows, QObject* parent = nullptr);

    // A click on a column's header (a ResultListModel::Column): ascending, then descending,
    // then the engines' order.
    void clickColumn(int column);
    // The column sorted by, -1 in the engines' order.
    int sortedColumn() const { return m_column; }
    Qt::SortOrder sortedOrder() const { return m_order; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setFilter(const ResultFilter& filter);

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The text colour follows the rows as shown: a repeated name is one under its like on
    // screen.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // What a row is sorted and filtered by, computed once per row.
    struct RowKeys {
        QString foldedName;  // case-folded as QString's case-insensitive search folds
        // foldedName with each run of digits written as its value, so that comparing two of
        // them as plain text orders them as compareNames does; not set for a name with digits
        // other than 0-9, which is compared by compareNames itself.
        QString nameKey;
        QString link;
        std::optional<std::uint64_t> bytes;
        std::optional<std::uint32_t> sources;
    };

    static RowKeys keysOf(const SearchResult& row);
    // The shown order of two engines' rows; ties keep the engines' order.
    bool shownBefore(int sourceA, int sourceB) const;
    bool accepts(int sourceRow) const;

    // The engines' rows first to last came in at the end of their list.
    void onRowsInserted(int first, int last);
    // Rows took in others of the same content or learnt their size: their keys afresh, and
    // their places when sorted or filtered.
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // The keys of every row afresh from the engines' rows.
    void computeKeys();
    // The shown rows afresh from the keys.
    void mapAll();
    // m_shownAt from m_sourceRows, from shown row `from` on.
    void indexShownRows(std::size_t from);
    // A layout change around change(), the view's selection and current row following their
    // engines' rows.
    template <typename Change>
    void changeLayout(Change change);

    ResultListModel& m_rows;
    ResultFilter m_filter;
    QStringList m_foldedWords;  // the filter's words, folded as the names are
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    // The keys of each engines' row; a deque, so that a batch adds to the end without moving
    // the keys of before.
    std::deque<RowKeys> m_keys;
    const RowKeys& keysAt(int sourceRow) const {
        return m_keys[static_cast<std::size_t>(sourceRow)];
    }
    std::vector<int> m_sourceRows;  // the engines' row of each shown row, in shown order
    std::vector<int> m_shownAt;     // the shown row of each engines' row, -1 when filtered out
    std::vector<int> m_mergeBuffer;
};
