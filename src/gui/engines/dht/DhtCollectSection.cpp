#include "gui/engines/dht/DhtCollectSection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/StoredSettings.h"
#include "gui/engines/EngineWindowWork.h"
#include "gui/engines/dht/DhtCollectWork.h"

DhtCollectSection::DhtCollectSection(StoredSettings& settings, EngineWindowWork* work,
                                     QWidget* parent)
    : EngineSettingEditor(parent),
      m_collect(new QCheckBox(tr("后台收集 DHT 种子"), this)),
      m_rate(new QSpinBox(this)),
      m_diskCap(new QSpinBox(this)),
      m_state(new QLabel(this)) {
    const DhtCollectSettings stored = DhtCollectSettings::read(settings.file());
    m_collect->setObjectName(QStringLiteral("dhtCollectBox"));
    m_collect->setChecked(stored.on);
    m_collect->setToolTip(
        tr("窗口打开时从 BitTorrent DHT 网络收集种子的名称和文件列表，存入本机索引，"
           "供“DHT网络”搜索"));
    m_rate->setObjectName(QStringLiteral("dhtRateBox"));
    m_rate->setRange(0, DhtCollectSettings::kMaxRateKiB);
    m_rate->setSingleStep(128);
    m_rate->setSuffix(QStringLiteral(" KiB/s"));
    m_rate->setSpecialValueText(tr("不限"));
    m_rate->setValue(stored.rateKiB);
    m_rate->setToolTip(tr("收集时的上传与下载速度上限；0 为不限"));
    m_diskCap->setObjectName(QStringLiteral("dhtDiskCapBox"));
    m_diskCap->setRange(DhtCollectSettings::kMinDiskCapMiB, DhtCollectSettings::kMaxDiskCapMiB);
    m_diskCap->setSingleStep(256);
    m_diskCap->setSuffix(QStringLiteral(" MiB"));
    m_diskCap->setValue(stored.diskCapMiB);
    m_diskCap->setToolTip(tr("索引超出时，最久未见的种子先被删除"));
    m_state->setObjectName(QStringLiteral("dhtStateLabel"));
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setWordWrap(true);

    auto* caps = new QHBoxLayout;
    caps->addWidget(new QLabel(tr("带宽上限："), this));
    caps->addWidget(m_rate);
    caps->addSpacing(fontMetrics().averageCharWidth() * 3);
    caps->addWidget(new QLabel(tr("索引上限："), this));
    caps->addWidget(m_diskCap);
    caps->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_collect);
    layout->addLayout(caps);
    layout->addWidget(m_state);
    if (work != nullptr) {
        m_state->setText(work->stateText());
        connect(work, &EngineWindowWork::stateChanged, m_state, &QLabel::setText);
    } else {
        m_state->hide();
    }
}

SettingsWork* DhtCollectSection::save(StoredSettings& settings, QObject*) {
    DhtCollectSettings chosen;
    chosen.on = m_collect->isChecked();
    chosen.rateKiB = m_rate->value();
    chosen.diskCapMiB = m_diskCap->value();
    chosen.write(settings.file());
    return nullptr;
}
