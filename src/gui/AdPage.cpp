#include "gui/AdPage.h"

#include "gui/AdBrowser.h"
#include "gui/DialogUnits.h"

AdPage::AdPage(QWidget* parent) : QWidget(parent), m_browser(new AdBrowser(this)) {
    const DialogUnits units(font());
    resize(units.x(316), units.y(183));
    m_browser->setGeometry(units.rect(7, 7, 302, 169));
}
