#pragma once

#include <QList>

#include "engine/torznab/TorznabAnswer.h"
#include "gui/engines/EngineCategoryChoice.h"

// The Torznab engine's category choice: every category first, then the categories the
// indexers offered (as stored when they were saved), or without any the four common ones
// (films 2000, audio 3000, TV 5000, books 7000).
class TorznabCategoryBox : public EngineCategoryChoice {
    Q_OBJECT
public:
    explicit TorznabCategoryBox(QWidget* parent = nullptr);

    // Replaces the offered categories, keeping the chosen one when it is still there.
    void setCategories(const QList<TorznabCategory>& categories);
    void reload(StoredSettings& settings) override;
    QString category() const override { return currentData().toString(); }
};
