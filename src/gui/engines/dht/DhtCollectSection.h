#pragma once

#include <QPointer>

#include "gui/engines/EngineSettingEditor.h"

class EngineWindowWork;
class QCheckBox;
class QLabel;
class QSpinBox;

// The DHT's section of the settings dialog: the switch of the background collection, its
// bandwidth cap and the index's disk cap, and a line with the collection's state as the
// window's work reports it.
class DhtCollectSection : public EngineSettingEditor {
    Q_OBJECT
public:
    // work: the window's collection, or nullptr (a dialog of no window: no state shown).
    DhtCollectSection(StoredSettings& settings, EngineWindowWork* work, QWidget* parent = nullptr);

    SettingsWork* save(StoredSettings& settings, QObject* owner) override;

    QCheckBox* collectBox() const { return m_collect; }
    QSpinBox* rateBox() const { return m_rate; }
    QSpinBox* diskCapBox() const { return m_diskCap; }
    QLabel* stateLabel() const { return m_state; }

private:
    QCheckBox* m_collect;
    QSpinBox* m_rate;
    QSpinBox* m_diskCap;
    QLabel* m_state;
};
