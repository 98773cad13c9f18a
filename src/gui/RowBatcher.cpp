#include "gui/RowBatcher.h"

#include <QElapsedTimer>
#include <algorithm>

RowBatcher::RowBatcher(ResultListModel& rows, QObject* parent) : QObject(parent), m_rows(rows) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &RowBatcher::applyTurn);
}

void RowBatcher::rowsAppended() {
    if (!isEmpty() && !m_timer.isActive()) m_timer.start();
}

void RowBatcher::applyTurn() {
    // As many rows as the last turns say fit in the budget, at least a few hundred.
    const int budget = static_cast<int>(std::clamp(kTurnBudgetMs / m_msPerRow, 256.0, 1000000.0));
    const int taken = std::min(budget, m_rows.waitingRows());
    QElapsedTimer clock;
    clock.start();
    m_rows.showRows(m_rows.rowCount() + taken);
    if (taken > 0) {
        const double msPerRow = static_cast<double>(clock.nsecsElapsed()) / 1e6 / taken;
        // Smaller turns at once when rows cost more (the list grows), larger ones slowly.
        m_msPerRow = std::max({1e-5, msPerRow, (m_msPerRow + msPerRow) / 2});
    }
    if (!isEmpty()) {
        m_timer.start();
        return;
    }
    emit drained();
}
