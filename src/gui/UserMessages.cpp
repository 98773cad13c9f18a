#include "gui/UserMessages.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

void showMessage(QWidget* owner, const QString& text, const QString& title, int icon) {
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok, owner);
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("UserMessages", "确定"));
    box.exec();
}

void showCommandError(QWidget* owner, const QString& description) {
    // What went wrong in words the user reads, then the library's own text for whoever helps.
    showMessage(owner,
                QCoreApplication::translate(
                    "UserMessages", "操作失败：网络连接出错或程序无法启动。\n\n技术信息：%1")
                    .arg(description),
                QStringLiteral("Quimb"), QMessageBox::Critical);
}
