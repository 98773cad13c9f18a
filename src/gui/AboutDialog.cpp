#include "gui/AboutDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/WindowFont.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("关于 Quimb"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(windowFont(9));

    auto* icon = new QLabel(this);
    const int iconSize = fontMetrics().height() * 2;
    icon->setPixmap(QIcon(QStringLiteral(":/res/quimb.png")).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* version = new QLabel(tr("Quimb，2.0.0.5 版"), this);
    version->setTextFormat(Qt::PlainText);
    auto* second = new QLabel(tr("Linux 版，Qt 6 构建"), this);

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(fontMetrics().height());
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(version, 0, 1);
    layout->addWidget(second, 1, 1);
    layout->addWidget(ok, 2, 1, Qt::AlignRight);
}
