#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out in a row, left to right, and wraps to a further row when the width
// given is smaller than the row: a window with many choices (engines) stays usable when
// narrow, and shows one row when it has room. Its size hint is the one row; its minimum, the
// widest item.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void insertWidget(int index, QWidget* widget);
    // Adds widget kept on the same row as the item before it (an engine's category choice
    // beside its engine).
    void addWidgetToPrevious(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (or only measures, when place is false); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    QList<QLayoutItem*> m_glued;  // items that stay on the row of the item before them
    int m_spacing;
};
