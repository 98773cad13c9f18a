#pragma once

#include <QAbstractTableModel>

#include "engine/results/ResultStore.h"

// The result list's rows behind the list view: a mirror of the running search's store, kept in
// step by the search's rowsInserted signal. GUI thread only.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // rows went in at index, index + 1, ... in the search's store; they reach the view as one
    // block.
    void insertResults(int index, const QList<SearchResult>& rows);
    void clear();
    // The column's text, empty outside the rows. The list shows it with its bidirectional
    // controls made visible (WithVisibleBidiControls); this is the text itself.
    QString itemText(int row, int column) const;
    const SearchResult* at(int row) const { return m_rows.at(row); }

private:
    ResultStore m_rows;
};

// Column headings and widths in pixels.
struct ResultColumn {
    const char16_t* heading;
    int width;
};
inline constexpr ResultColumn kResultColumns[4] = {
    {u"文件名", 400},
    {u"文件大小", 100},
    {u"可用源数(仅针对电驴搜索结果)", 100},
    {u"链接地址", 400},
};
