#pragma once

#include <QComboBox>
#include <QString>

class StoredSettings;

// An engine's category choice, beside its button in the engine row while it is chosen (an
// indexer's categories). The window places it and asks it for the chosen category.
class EngineCategoryChoice : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Offers the categories the settings file keeps for the engine, keeping the chosen one
    // when it is still there.
    virtual void reload(StoredSettings& settings) = 0;
    // The chosen category's id for SearchQuery::category; empty: every category.
    virtual QString category() const = 0;
};
