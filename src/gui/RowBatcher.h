#pragma once

#include <QObject>
#include <QTimer>

#include "gui/ResultListModel.h"

// Brings the rows a search appends to its store into the list at most once a frame, as one
// insert: a burst of deliveries from a hundred servers costs the window one merge, not a
// hundred. A turn takes as many rows as fit in part of a frame, so no burst stalls the window
// for longer than that; the rest follows in the next turns, in order.
class RowBatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kTurnBudgetMs = 3;

    explicit RowBatcher(ResultListModel& rows, QObject* parent = nullptr);

    // The list's store has new rows: they show on the next turns.
    void rowsAppended();
    // Every row of the store shows.
    bool isEmpty() const { return m_rows.waitingRows() <= 0; }

signals:
    // Every row appended so far shows.
    void drained();

private:
    void applyTurn();

    ResultListModel& m_rows;
    QTimer m_timer;
    double m_msPerRow = 0.005;  // what a row has cost the last turns, to size the next
};
