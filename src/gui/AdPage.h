#pragma once

#include <QWidget>

class AdBrowser;

// The ad page (tab "广告"): the browser, filling the page.
class AdPage : public QWidget {
    Q_OBJECT
public:
    explicit AdPage(QWidget* parent = nullptr);

    AdBrowser* browser() const { return m_browser; }

private:
    AdBrowser* m_browser;
};
