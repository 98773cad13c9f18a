#pragma once

#include <QSortFilterProxyModel>

#include "engine/results/ResultFilter.h"

class ResultListModel;

// The list as the view shows it: the engines' rows, sorted by a column and narrowed by the
// filter bar. The rows themselves and their order in the engines' store are never touched, so
// the engines' insert positions stay theirs; rows arriving while sorted go to their place.
class ShownResultModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ShownResultModel(ResultListModel& rows, QObject* parent = nullptr);

    // A click on a column's header: ascending, then descending, then the engines' order.
    void ClickColumn(int column);
    // The column sorted by, -1 in the engines' order.
    int sortedColumn() const { return m_column; }
    Qt::SortOrder sortedOrder() const { return m_order; }

    void SetFilter(const ResultFilter& filter);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ResultListModel& m_rows;
    ResultFilter m_filter;
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};
