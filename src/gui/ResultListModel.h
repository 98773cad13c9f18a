#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <vector>

#include "engine/results/SearchResult.h"
#include "engine/search/SearchConstraints.h"

// Rows that went in at index, index + 1, ... of a search's store.
struct RowBlock {
    int index = 0;
    QList<SearchResult> rows;
};

// A row that a batch of blocks added: where it is once the whole batch is in, and its values.
struct AddedRow {
    int row;
    const SearchResult* result;
};

// The result list's rows behind the list view: a mirror of the running search's store, kept in
// step by the rows the search reports, inserted where the search put them. GUI thread only.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // rows went in at index, index + 1, ... in the search's store.
    void insertResults(int index, const QList<SearchResult>& rows);
    // The blocks, in their order, as one batch: the rows go in block by block, as the search
    // put them, and rowsAdded() then tells where all of them are, so that what shows them
    // changes once for the whole batch.
    void insertBlocks(const std::vector<RowBlock>& blocks);
    // Where an insert at index would go now (past the end, or before the start, appends).
    int insertPosition(int index) const { return index < 0 || index > m_size ? m_size : index; }
    void clear();
    // The row at index took in another row of the same content (its sources added up).
    void replaceRow(int index, const SearchResult& row);
    // The engine column's texts: each engine id's label (the id itself when it has none).
    void setEngineLabels(const QHash<QString, QString>& labels) { m_engineLabels = labels; }
    // The search's limits: a row kept only because it does not tell what one judges says so
    // in its tooltip.
    void setConstraints(const SearchConstraints& constraints) { m_constraints = constraints; }
    // The column's text, empty outside the rows. The list shows it with its bidirectional
    // controls made visible (WithVisibleBidiControls); this is the text itself.
    QString itemText(int row, int column) const;
    // The cell's tooltip: its text, and for the link of a row that took in rows of the same
    // file, their links too.
    QString toolTip(int row, int column) const;
    const SearchResult* at(int row) const;

signals:
    // A batch begins: the rowsInserted() signals of its blocks follow, then rowsAdded().
    void batchStarted();
    // The batch's rows, by their rows once it is in, ascending; valid during the signal.
    void rowsAdded(const std::vector<AddedRow>& added);
    // The values of the row changed (dataChanged follows).
    void rowReplaced(int row);

private:
    // The rows live in chunks of at most 2 × kChunkRows: an insert anywhere moves the rest of
    // one chunk, never the rest of the list. No index of links: the search's store keeps the
    // duplicate rule, this is only what the list shows.
    static constexpr std::size_t kChunkRows = 512;
    void insertChunked(int index, const QList<SearchResult>& rows);

    std::vector<std::vector<SearchResult>> m_chunks;
    int m_size = 0;
    // A run of a batch's new rows: where it starts once the batch is in, how many, the first.
    struct Run {
        int row;
        int count;
        const SearchResult* first;
    };
    std::vector<Run> m_runs;  // insertBlocks' runs, kept for their storage
    QHash<QString, QString> m_engineLabels;
    SearchConstraints m_constraints;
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
// A fifth column, the engine of each row: the list shows it only for a search on every engine.
inline constexpr int kEngineColumn = 4;
inline constexpr ResultColumn kEngineColumnHeading = {u"引擎", 80};
