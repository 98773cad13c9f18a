#include "gui/FlowLayout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    m_items.insert(std::clamp(index, 0, count()), new QWidgetItem(widget));
    invalidate();
}

void FlowLayout::addWidgetToPrevious(QWidget* widget) {
    addWidget(widget);
    m_glued.append(m_items.last());
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    m_glued.removeAll(m_items[index]);
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // The widest item, with those glued to it: less would cut one.
    QSize size;
    int groupWidth = 0;
    for (const QLayoutItem* item : m_items) {
        if (!m_glued.contains(item)) groupWidth = 0;
        if (item->isEmpty()) continue;
        groupWidth += (groupWidth > 0 ? m_spacing : 0) + item->sizeHint().width();
        size = size.expandedTo(QSize(groupWidth, item->sizeHint().height()));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        if (width > 0) width += m_spacing;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Rows first, then each row's items centred on the row's height.
    QList<QList<QLayoutItem*>> rows(1);
    int x = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (item->isEmpty() || m_glued.contains(item)) continue;
        // The item and those glued to it wrap together.
        int width = item->sizeHint().width();
        qsizetype last = i;
        while (last + 1 < m_items.size() && m_glued.contains(m_items[last + 1])) {
            ++last;
            if (!m_items[last]->isEmpty()) width += m_spacing + m_items[last]->sizeHint().width();
        }
        if (x > 0 && x + m_spacing + width > area.width()) {
            rows.append(QList<QLayoutItem*>());
            x = 0;
        }
        x += (x > 0 ? m_spacing : 0) + width;
        for (qsizetype j = i; j <= last; ++j)
            if (!m_items[j]->isEmpty()) rows.last().append(m_items[j]);
    }
    int y = area.y();
    for (const QList<QLayoutItem*>& row : std::as_const(rows)) {
        if (row.isEmpty()) continue;
        int rowHeight = 0;
        for (const QLayoutItem* item : row)
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        int left = area.x();
        for (QLayoutItem* item : row) {
            const QSize hint = item->sizeHint();
            const int width = std::min(hint.width(), area.width());
            if (place)
                item->setGeometry(
                    QRect(left, y + (rowHeight - hint.height()) / 2, width, hint.height()));
            left += width + m_spacing;
        }
        y += rowHeight + m_spacing / 2;
    }
    const QMargins margins = contentsMargins();
    return y - area.y() - (rows.last().isEmpty() ? 0 : m_spacing / 2) + margins.top() +
           margins.bottom();
}
