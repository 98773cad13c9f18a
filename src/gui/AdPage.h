#pragma once

#include <QWidget>

class AdBrowser;

// The ad page (tab "广告"): one browser control.
class AdPage : public QWidget {
    Q_OBJECT
public:
    explicit AdPage(QWidget* parent = nullptr);

    AdBrowser* m_browser;  // control 1001
};
