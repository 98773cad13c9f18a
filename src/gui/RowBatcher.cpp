#include "gui/RowBatcher.h"

#include <algorithm>

RowBatcher::RowBatcher(ResultListModel& rows, QObject* parent) : QObject(parent), m_rows(rows) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &RowBatcher::applyTurn);
}

void RowBatcher::add(int index, QList<SearchResult> rows) {
    if (rows.isEmpty()) return;
    m_pending.push_back({index, std::move(rows)});
    if (!m_timer.isActive()) m_timer.start();
}

void RowBatcher::change(int index, const SearchResult& row) {
    if (!m_pending.empty()) {
        m_timer.stop();
        m_rows.insertBlocks(
            {std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end())});
        m_pending.clear();
        m_rows.replaceRow(index, row);
        emit drained();
        return;
    }
    m_rows.replaceRow(index, row);
}

void RowBatcher::applyTurn() {
    // As many rows as the last turns say fit in the budget, at least a few hundred.
    const auto budget =
        static_cast<qsizetype>(std::clamp(kTurnBudgetMs / m_msPerRow, 256.0, 1000000.0));
    std::vector<RowBlock> turn;
    qsizetype taken = 0;
    while (!m_pending.empty()) {
        RowBlock& block = m_pending.front();
        if (taken + block.rows.size() <= budget) {
            taken += block.rows.size();
            turn.push_back(std::move(block));
            m_pending.pop_front();
            continue;
        }
        if (turn.empty()) {
            // A block larger than a turn goes in by parts. Nothing waits before it, so where
            // it goes is known now, and the rest goes on from there.
            const int at = m_rows.insertPosition(block.index);
            turn.push_back({at, block.rows.first(budget)});
            block.index = at + static_cast<int>(budget);
            block.rows.remove(0, budget);
            taken = budget;
        }
        break;
    }
    QElapsedTimer clock;
    clock.start();
    m_rows.insertBlocks(turn);
    if (taken > 0) {
        const double msPerRow = static_cast<double>(clock.nsecsElapsed()) / 1e6 / taken;
        // Smaller turns at once when rows cost more (the list grows), larger ones slowly.
        m_msPerRow = std::max({1e-5, msPerRow, (m_msPerRow + msPerRow) / 2});
    }
    if (!m_pending.empty()) {
        m_timer.start();
        return;
    }
    emit drained();
}
