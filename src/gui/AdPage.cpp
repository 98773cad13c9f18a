#include "gui/AdPage.h"

#include <QVBoxLayout>

#include "gui/AdBrowser.h"

AdPage::AdPage(QWidget* parent) : QWidget(parent), m_browser(new AdBrowser(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(m_browser);
}
