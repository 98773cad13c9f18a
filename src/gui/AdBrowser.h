#pragma once

#include <QWidget>

class QLabel;
class QWebEngineView;

// The ad page's browser: a web view when the build has Qt WebEngine, otherwise a plain view
// that shows the address as a link the desktop can open.
class AdBrowser : public QWidget {
    Q_OBJECT
public:
    explicit AdBrowser(QWidget* parent = nullptr);

    // Shows address, passed on unchanged (an empty one included).
    void navigate(const QString& address);
    const QString& address() const { return m_address; }

private:
    QString m_address;
#ifdef QUIMB_HAVE_WEBENGINE
    QWebEngineView* m_view;
#else
    QLabel* m_view;
#endif
};
