/*
 * Polls every 10 ms for the application's active modal widget and closes it, recording title,
 * text, icon and buttons in m_seen: a message box is answered with the chosen button, a parented
 * dialog goes to m_onDialog or is rejected.
 */
#include "ModalWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

ModalWatcher::ModalWatcher(QMessageBox::StandardButton answer) : m_answer(answer) {
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    // A modal box blocks the caller inside its own event loop, but the timer still fires there.
    m_timer.start(10);
}

void ModalWatcher::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        // A box without the chosen button is rejected instead.
        if (QAbstractButton* button = box->button(m_answer))
            button->click();
        else
            box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal);
               dialog != nullptr && dialog->parentWidget() != nullptr) {
        // A dialog of the window's; the window itself runs modally too and is left alone.
        m_seen.append({dialog->windowTitle(), {}, QMessageBox::NoIcon, {}});
        if (m_onDialog)
            m_onDialog(dialog);
        else
            dialog->reject();
    }
}
