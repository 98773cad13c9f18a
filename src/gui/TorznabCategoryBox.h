#pragma once

#include <QComboBox>
#include <QList>

#include "engine/torznab/TorznabAnswer.h"

// The Torznab engine's category choice: every category first, then the categories the
// indexers offered (as stored when they were saved), or without any the four common ones
// (films 2000, audio 3000, TV 5000, books 7000). Not placed by itself: the window puts it beside
// the engine choice.
class TorznabCategoryBox : public QComboBox {
    Q_OBJECT
public:
    explicit TorznabCategoryBox(QWidget* parent = nullptr);

    // Replaces the offered categories, keeping the chosen one when it is still there.
    void setCategories(const QList<TorznabCategory>& categories);
    // The chosen category's id for SearchQuery::category; empty: every category.
    QString category() const { return currentData().toString(); }
};
