#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <memory>

#include "engine/results/ResultStore.h"
#include "engine/search/SearchConstraints.h"

// The result list's rows behind the list view: the rows of the running search's store, shared
// with it rather than copied, of which the first rowCount() show. The store only grows, so new
// rows always go in at the end. GUI thread only.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns in the model's order (the view moves the engine's to second place).
    enum Column : int {
        NameColumn,
        SizeColumn,
        SourcesColumn,
        LinkColumn,
        EngineColumn,  // shown only for a search on every engine
        ColumnCount
    };

    // An empty list on an empty store of its own.
    explicit ResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows of store from now on, none of them shown yet: showRows() brings them in.
    void setStore(std::shared_ptr<ResultStore> store);
    const std::shared_ptr<ResultStore>& store() const { return m_store; }
    // The store's rows up to count (at most all of them) show, the new ones as one insert.
    void showRows(int count);
    // Rows of the store that do not show yet.
    int waitingRows() const { return m_store->size() - m_size; }
    // An empty list on an empty store of its own.
    void clear();
    // The row at index is now row (what the page learnt of it): in the store, and on screen.
    void replaceRow(int index, const SearchResult& row);
    // The store's row at index changed (it took in another row of the same content); a row
    // that does not show yet comes as it is then.
    void showChangedRow(int index);
    // The engine column's texts: each engine id's label (the id itself when it has none).
    void setEngineLabels(const QHash<QString, QString>& labels) { m_engineLabels = labels; }
    // The search's limits: a row kept only because it does not tell what one judges says so
    // in its tooltip.
    void setConstraints(const SearchConstraints& constraints) { m_constraints = constraints; }
    // The column's text, empty outside the rows. The list shows it with its bidirectional
    // controls made visible (WithVisibleBidiControls); this is the text itself.
    QString itemText(int row, Column column) const;
    // The cell's tooltip: its text, and for the link of a row that took in rows of the same
    // file, their links too.
    QString toolTip(int row, Column column) const;
    // The row at index if it shows, else nullptr.
    const SearchResult* at(int row) const;

private:
    std::shared_ptr<ResultStore> m_store;
    int m_size = 0;  // rows of the store that show
    QHash<QString, QString> m_engineLabels;
    SearchConstraints m_constraints;
};

// A column's heading and width in pixels.
struct ColumnHeading {
    const char* text;  // a source text of ResultListModel
    int width;
};
inline constexpr ColumnHeading kColumnHeadings[ResultListModel::ColumnCount] = {
    {QT_TRANSLATE_NOOP("ResultListModel", "文件名"), 400},
    {QT_TRANSLATE_NOOP("ResultListModel", "文件大小"), 100},
    {QT_TRANSLATE_NOOP("ResultListModel", "可用源数(仅针对电驴搜索结果)"), 100},
    {QT_TRANSLATE_NOOP("ResultListModel", "链接地址"), 400},
    {QT_TRANSLATE_NOOP("ResultListModel", "引擎"), 80},
};
