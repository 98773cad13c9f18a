#pragma once

#include <QLabel>

// A text drawn whole or not at all: a window too narrow for it leaves it out rather than cut
// it, and needs no room for it.
class WholeTextLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (width() >= sizeHint().width()) QLabel::paintEvent(event);
    }
};
