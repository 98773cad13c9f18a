#pragma once

#include <QWidget>

#include "engine/search/SearchConstraints.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

// The "高级" row: file type, minimum and maximum size, extension and minimum sources, the
// limits eD2k servers and Kad nodes apply before they cut their answers.
class AdvancedSearchRow : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedSearchRow(QWidget* parent = nullptr);

    // The limits as filled in; a size that does not read as one is left out.
    SearchConstraints constraints() const;

    QComboBox* typeBox() const { return m_type; }
    QLineEdit* minSizeEdit() const { return m_minSize; }
    QLineEdit* maxSizeEdit() const { return m_maxSize; }
    QLineEdit* extensionEdit() const { return m_extension; }
    QSpinBox* minSourcesBox() const { return m_minSources; }

private:
    QComboBox* m_type;
    QLineEdit* m_minSize;
    QLineEdit* m_maxSize;
    QLineEdit* m_extension;
    QSpinBox* m_minSources;
};
