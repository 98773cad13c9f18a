#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

#include "gui/ResultListModel.h"

// Collects the rows a search delivers and hands them to the list's model at most once a frame,
// as one batch: a burst of deliveries from a hundred servers costs the window one merge, not a
// hundred. A turn takes as many rows as fit in part of a frame, so no burst stalls the window
// for longer than that; the rest follows in the next turns, in order.
class RowBatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kTurnBudgetMs = 3;

    explicit RowBatcher(ResultListModel& rows, QObject* parent = nullptr);

    // rows went in at index, index + 1, ... of the search's store, after everything added before.
    void add(int index, QList<SearchResult> rows);
    // The row at index of the search's store (after everything added before) took in another
    // row: what waits goes in first, so that index means the same row in the model.
    void change(int index, const SearchResult& row);
    // Nothing is waiting.
    bool isEmpty() const { return m_pending.empty(); }

signals:
    // Every row added so far is in the model.
    void drained();

private:
    void applyTurn();

    ResultListModel& m_rows;
    std::deque<RowBlock> m_pending;
    QTimer m_timer;
    double m_msPerRow = 0.005;  // what a row has cost the last turns, to size the next
};
