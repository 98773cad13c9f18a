#pragma once

#include <QCoreApplication>
#include <QString>

class BaiduLoginBox;
class EngineChoice;
class QWidget;
class SearchTabs;
class StoredSettings;

// What the window keeps in the settings file between runs: its geometry, the list's column
// widths, the chosen engine, the Baidu user name, and while the history is kept the keywords
// searched and the result tabs (restored without searching).
class WindowState {
    Q_DECLARE_TR_FUNCTIONS(WindowState)

public:
    WindowState(QWidget& window, SearchTabs& tabs, EngineChoice& engines, BaiduLoginBox& login);

    // None (the default) remembers nothing.
    void useSettings(StoredSettings* settings) { m_settings = settings; }
    void restore();
    // Saves the state as the window closes; why it could not is said before the window goes,
    // and once: a second close has nothing new to say.
    void saveOnClose();

private:
    // Says, without waiting for an answer, that the settings file held more than is restored.
    void sayStateCut();
    // Returns why the settings file could not be written, empty when it was.
    QString save();

    QWidget& m_window;
    SearchTabs& m_tabs;
    EngineChoice& m_engines;
    BaiduLoginBox& m_login;
    StoredSettings* m_settings = nullptr;
    bool m_saveFailureSaid = false;
};
