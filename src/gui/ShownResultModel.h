#pragma once

#include <QAbstractProxyModel>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/results/ResultFilter.h"

class ResultListModel;
struct SearchResult;

// The list as the view shows it: the engines' rows, sorted by a column and narrowed by the
// filter bar. The rows themselves and their order in the engines' store are never touched, so
// the engines' insert positions stay theirs; rows arriving while sorted go to their place.
//
// Rows arrive in blocks of thousands spread over the whole sorted list. A block is sorted on its
// own by keys computed once per row and merged in one pass; the view hears of it as one insert
// at the end and one layout change, never as a signal per row.
class ShownResultModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ShownResultModel(ResultListModel& rows, QObject* parent = nullptr);

    // A click on a column's header: ascending, then descending, then the engines' order.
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

private:
    // What a row sorts by in the sorted column: a case-folded name or a link, or a number
    // (none sorts first).
    struct SortKey {
        QString text;
        std::optional<std::uint64_t> number;
    };

    SortKey keyOf(const SearchResult& row) const;
    // The shown order of two engines' rows; ties keep the engines' order.
    bool shownBefore(int sourceA, int sourceB) const;
    bool accepts(int sourceRow) const;

    void onRowsInserted(int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // The shown rows afresh from the engines' rows and the keys.
    void mapAll();
    void computeKeys();
    // m_shownAt from m_sourceRows, from shown row `from` on.
    void indexShownRows(std::size_t from);
    // A layout change around change(), the view's selection and current row following their
    // engines' rows.
    template <typename Change>
    void changeLayout(Change change);

    ResultListModel& m_rows;
    ResultFilter m_filter;
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    std::vector<int> m_sourceRows;  // the engines' row of each shown row, in shown order
    std::vector<int> m_shownAt;     // the shown row of each engines' row, -1 when filtered out
    std::vector<SortKey> m_keys;    // of each engines' row while sorted; empty otherwise
    std::vector<int> m_mergeBuffer;
};
