#include "gui/AdBrowser.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#ifdef QUIMB_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

AdBrowser::AdBrowser(QWidget* parent) : QWidget(parent) {
#ifdef QUIMB_HAVE_WEBENGINE
    m_view = new QWebEngineView(this);
#else
    m_view = new QLabel(this);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setTextFormat(Qt::RichText);
    m_view->setOpenExternalLinks(true);
    m_view->setWordWrap(true);
    m_view->setAutoFillBackground(true);
    m_view->setBackgroundRole(QPalette::Base);
#endif
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(m_view);
}

void AdBrowser::navigate(const QString& address) {
    m_address = address;
#ifdef QUIMB_HAVE_WEBENGINE
    m_view->setUrl(QUrl(address));
#else
    const QString escaped = address.toHtmlEscaped();
    m_view->setText(address.isEmpty() ? QString()
                                      : QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped));
#endif
}
