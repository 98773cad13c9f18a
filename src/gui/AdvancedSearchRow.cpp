#include "gui/AdvancedSearchRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

AdvancedSearchRow::AdvancedSearchRow(QWidget* parent) : QWidget(parent) {
    m_type = new QComboBox(this);
    m_type->addItem(tr("任意类型"), static_cast<int>(FileType::Any));
    const std::pair<const char*, FileType> types[] = {
        {QT_TR_NOOP("视频"), FileType::Video},   {QT_TR_NOOP("音频"), FileType::Audio},
        {QT_TR_NOOP("图片"), FileType::Image},   {QT_TR_NOOP("文档"), FileType::Document},
        {QT_TR_NOOP("程序"), FileType::Program}, {QT_TR_NOOP("压缩包"), FileType::Archive},
    };
    for (const auto& [label, type] : types) m_type->addItem(tr(label), static_cast<int>(type));

    // Only what reads as a size can be typed: bytes, or a number with K, M, G or T.
    auto* sizes = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,20}(\\.\\d{0,9})?\\s?([kmgtKMGT]([iI]?[bB])?)?")),
        this);
    const int charWidth = fontMetrics().averageCharWidth();
    m_minSize = new QLineEdit(this);
    m_maxSize = new QLineEdit(this);
    for (QLineEdit* edit : {m_minSize, m_maxSize}) {
        edit->setValidator(sizes);
        edit->setPlaceholderText(tr("如 700M"));
        edit->setFixedWidth(charWidth * 10);
    }
    m_extension = new QLineEdit(this);
    m_extension->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\.?[^\\s./\\\\]{0,32}")), this));
    m_extension->setPlaceholderText(tr("如 mkv"));
    m_extension->setFixedWidth(charWidth * 8);
    m_minSources = new QSpinBox(this);
    m_minSources->setRange(0, 1000000);
    m_minSources->setSpecialValueText(tr("不限"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto add = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field);
    };
    add(tr("类型："), m_type);
    add(tr("最小："), m_minSize);
    add(tr("最大："), m_maxSize);
    add(tr("扩展名："), m_extension);
    add(tr("最少来源："), m_minSources);
    row->addStretch(1);
}

SearchConstraints AdvancedSearchRow::constraints() const {
    SearchConstraints constraints;
    constraints.fileType = static_cast<FileType>(m_type->currentData().toInt());
    if (!m_minSize->text().trimmed().isEmpty()) constraints.minSize = ParseSize(m_minSize->text());
    if (!m_maxSize->text().trimmed().isEmpty()) constraints.maxSize = ParseSize(m_maxSize->text());
    QString extension = m_extension->text().trimmed();
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    constraints.extension = extension;
    if (m_minSources->value() > 0)
        constraints.minSources = static_cast<quint32>(m_minSources->value());
    return constraints;
}
