#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class EngineCategoryChoice;
class FlowLayout;
class QAbstractButton;
class QButtonGroup;
class QRadioButton;
class QWidget;
class StoredSettings;
class WindowEngines;
struct EngineRegistration;

// The engine choice: a radio button per engine in the table's order, 全部引擎 last, and an
// engine's category choice beside its button while that engine is chosen. The first engine is
// chosen at start.
class EngineChoice : public QObject {
    Q_OBJECT
public:
    // The buttons are the window's children, made in the order Tab moves through them.
    EngineChoice(WindowEngines& engines, QWidget* window);

    // The row that holds them, wrapping when the window is too narrow for all of them.
    FlowLayout* makeRow(int spacing);
    // The buttons, in their order (全部引擎 last).
    QList<QAbstractButton*> buttons() const;
    // engineId WindowSearch::kAllEngines: 全部引擎; nullptr for an engine not in the table.
    QRadioButton* button(const QString& engineId) const;
    // The chosen engine's id (WindowSearch::kAllEngines for 全部引擎).
    QString selected() const;
    // The engine's registration; nullptr for 全部引擎.
    const EngineRegistration* registration(const QString& engineId) const;
    // The category choice of the engine of id; nullptr when it has none.
    EngineCategoryChoice* categoryChoice(const QString& engineId) const {
        return m_categoryChoices.value(engineId);
    }
    // Shows the engines the settings offer (the chosen one falls back to the first when hidden)
    // and reloads the category choices from settings (none: as they are).
    void updateOffered(StoredSettings* settings);

private:
    void updateCategoryBox();

    WindowEngines& m_engines;
    QWidget* m_window;
    QButtonGroup* m_buttons = nullptr;
    QRadioButton* m_allEnginesButton = nullptr;
    QHash<QString, EngineCategoryChoice*> m_categoryChoices;  // by engine id
};
