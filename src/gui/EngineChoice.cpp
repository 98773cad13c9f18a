#include "gui/EngineChoice.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>

#include "engine/registry/EngineRegistry.h"
#include "gui/FlowLayout.h"
#include "gui/WindowEngines.h"
#include "gui/WindowSearch.h"
#include "gui/engines/EngineCategoryChoice.h"
#include "gui/engines/EngineWindowParts.h"

EngineChoice::EngineChoice(WindowEngines& engines, QWidget* window)
    : QObject(window), m_engines(engines), m_window(window) {
    setObjectName(QStringLiteral("engineChoice"));
    m_buttons = new QButtonGroup(this);
    for (int i = 0; i < m_engines.registrations().size(); ++i) {
        const EngineRegistration& engine = m_engines.registrations()[i];
        auto* button = new QRadioButton(EngineText(engine.label), m_window);
        button->setObjectName(QStringLiteral("engineButton:") + engine.id);
        m_buttons->addButton(button, i);
    }
    // 全部引擎 last: every engine in one search.
    m_allEnginesButton = new QRadioButton(tr("全部引擎"), m_window);
    m_allEnginesButton->setObjectName(QStringLiteral("engineButton:") +
                                      QLatin1String(WindowSearch::kAllEngines));
    m_buttons->addButton(m_allEnginesButton, -2);
    m_buttons->buttons().constFirst()->setChecked(true);
    // An engine's category choice (an indexer's), beside the engines while that engine is
    // chosen.
    for (const EngineRegistration& engine : m_engines.registrations()) {
        const EngineWindowParts* parts = FindEngineWindowParts(engine.id);
        if (parts == nullptr || !parts->categoryChoice) continue;
        EngineCategoryChoice* choice = parts->categoryChoice(m_window);
        choice->setObjectName(QStringLiteral("categoryChoice:") + engine.id);
        choice->hide();
        m_categoryChoices.insert(engine.id, choice);
    }
    connect(m_buttons, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked) updateCategoryBox();
    });
}

FlowLayout* EngineChoice::makeRow(int spacing) {
    auto* row = new FlowLayout(spacing);
    for (QAbstractButton* each : m_buttons->buttons()) {
        row->addWidget(each);
        for (auto choice = m_categoryChoices.cbegin(); choice != m_categoryChoices.cend(); ++choice)
            if (each == button(choice.key())) row->addWidgetToPrevious(choice.value());
    }
    return row;
}

QList<QAbstractButton*> EngineChoice::buttons() const {
    return m_buttons->buttons();
}

QRadioButton* EngineChoice::button(const QString& engineId) const {
    if (engineId == QLatin1String(WindowSearch::kAllEngines)) return m_allEnginesButton;
    const QList<EngineRegistration>& engines = m_engines.registrations();
    for (qsizetype i = 0; i < engines.size(); ++i)
        if (engines[i].id == engineId)
            return qobject_cast<QRadioButton*>(m_buttons->button(static_cast<int>(i)));
    return nullptr;
}

QString EngineChoice::selected() const {
    const int chosen = m_buttons->checkedId();
    if (m_buttons->checkedButton() == m_allEnginesButton)
        return QString::fromLatin1(WindowSearch::kAllEngines);
    const QList<EngineRegistration>& engines = m_engines.registrations();
    return chosen >= 0 && chosen < engines.size() ? engines[chosen].id : QString();
}

const EngineRegistration* EngineChoice::registration(const QString& engineId) const {
    return FindEngine(m_engines.registrations(), engineId);
}

void EngineChoice::updateOffered(StoredSettings* settings) {
    const EngineSettingValues values = m_engines.settingValues();
    const QList<EngineRegistration>& engines = m_engines.registrations();
    for (qsizetype i = 0; i < engines.size(); ++i) {
        QAbstractButton* each = m_buttons->button(static_cast<int>(i));
        const auto& offered = engines[i].offered;
        each->setVisible(!offered || offered(values));
        if (each->isChecked() && each->isHidden())
            m_buttons->buttons().constFirst()->setChecked(true);
    }
    if (settings != nullptr)
        for (EngineCategoryChoice* choice : std::as_const(m_categoryChoices))
            choice->reload(*settings);
    updateCategoryBox();
}

void EngineChoice::updateCategoryBox() {
    // Its place is kept while its engine is offered, so that choosing an engine never moves
    // the others nor widens the window.
    for (auto choice = m_categoryChoices.cbegin(); choice != m_categoryChoices.cend(); ++choice) {
        QRadioButton* owner = button(choice.key());
        QSizePolicy policy = choice.value()->sizePolicy();
        policy.setRetainSizeWhenHidden(owner != nullptr && !owner->isHidden());
        choice.value()->setSizePolicy(policy);
        choice.value()->setVisible(selected() == choice.key());
    }
}
