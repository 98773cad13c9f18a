#pragma once

#include <QDialog>

// The About box: icon, version line, a second line, and "确定".
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
