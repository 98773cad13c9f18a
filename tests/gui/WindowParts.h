/*
 * Looks up the main window's widgets and actions by their object names, for GUI tests. Most
 * helpers go through child, which stops the test with qFatal when the name is missing, so they can
 * return references or pointers that are never null. engineButton and categoryChoice call
 * findChild directly instead, because an engine being absent is something tests check. The two
 * isSearching overloads read different signals: one reads a result tab's title, the other whether
 * the stop action is enabled.
 */
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtGlobal>

#include "gui/AdPage.h"
#include "gui/AdvancedSearchRow.h"
#include "gui/BaiduLoginBox.h"
#include "gui/EngineChoice.h"
#include "gui/SearchTabs.h"
#include "gui/WindowEngines.h"
#include "gui/WindowStartup.h"
#include "gui/engines/EngineCategoryChoice.h"

// The main window's parts and controls, found by their object names as a user's tools would.
namespace window_parts {

// The one child of that name; a window without it is a fault of the test's own.
template <typename T>
T* child(const QObject& window, const QString& name) {
    // findChild searches recursively. Names are expected to be unique, and qFatal aborts the test
    // run when a name is missing.
    T* found = window.findChild<T*>(name);
    if (found == nullptr) qFatal("the window has no %s", qPrintable(name));
    return found;
}

// Dereferencing is fine here because child never returns null.
inline SearchTabs& searchTabs(const QObject& window) {
    return *child<SearchTabs>(window, QStringLiteral("searchTabs"));
}
inline BaiduLoginBox& loginBox(const QObject& window) {
    return *child<BaiduLoginBox>(window, QStringLiteral("baiduLoginBox"));
}
inline WindowEngines& windowEngines(const QObject& window) {
    return *child<WindowEngines>(window, QStringLiteral("windowEngines"));
}
inline WindowStartup& windowStartup(const QObject& window) {
    return *child<WindowStartup>(window, QStringLiteral("windowStartup"));
}

inline QLineEdit* keywordEdit(const QObject& window) {
    return child<QLineEdit>(window, QStringLiteral("keywordEdit"));
}
inline QLineEdit* userNameEdit(const QObject& window) {
    return child<QLineEdit>(window, QStringLiteral("userNameEdit"));
}
inline QLineEdit* passwordEdit(const QObject& window) {
    return child<QLineEdit>(window, QStringLiteral("passwordEdit"));
}
inline QPushButton* loginButton(const QObject& window) {
    return child<QPushButton>(window, QStringLiteral("loginButton"));
}
inline QPushButton* searchButton(const QObject& window) {
    return child<QPushButton>(window, QStringLiteral("searchButton"));
}
inline QPushButton* advancedButton(const QObject& window) {
    return child<QPushButton>(window, QStringLiteral("advancedButton"));
}
inline QPushButton* settingsButton(const QObject& window) {
    return child<QPushButton>(window, QStringLiteral("settingsButton"));
}
inline QLabel* countLabel(const QObject& window) {
    return child<QLabel>(window, QStringLiteral("countLabel"));
}
inline QLabel* keywordFaultLabel(const QObject& window) {
    return child<QLabel>(window, QStringLiteral("keywordFaultLabel"));
}
inline QTabWidget* tabs(const QObject& window) {
    return child<QTabWidget>(window, QStringLiteral("tabs"));
}
inline QTabWidget* resultTabs(const QObject& window) {
    return child<QTabWidget>(window, QStringLiteral("resultTabs"));
}
inline AdPage* adPage(const QObject& window) {
    return child<AdPage>(window, QStringLiteral("adPage"));
}
inline AdvancedSearchRow* advancedRow(const QObject& window) {
    return child<AdvancedSearchRow>(window, QStringLiteral("advancedRow"));
}
// nullptr for an engine the window does not offer.
inline QRadioButton* engineButton(const QObject& window, const QString& engineId) {
    // A window gives each engine it offers a button named after the engine's id.
    return window.findChild<QRadioButton*>(QStringLiteral("engineButton:") + engineId);
}
// nullptr for an engine without categories.
inline EngineCategoryChoice* categoryChoice(const QObject& window, const QString& engineId) {
    return window.findChild<EngineCategoryChoice*>(QStringLiteral("categoryChoice:") + engineId);
}

// Whether the result tab's search runs: its title carries the running mark until the search's
// end. The current tab's: 停止搜索 is offered.
inline bool isSearching(const QObject& window, int tab) {
    // tabText returns an empty string for an index with no tab, which makes the answer false.
    return resultTabs(window)->tabText(tab).endsWith(QStringLiteral(" …"));
}
inline bool isSearching(const QObject& window) {
    // The window-wide answer looks only at the current tab, through the stop action being enabled.
    return child<QAction>(window, QStringLiteral("stopAction"))->isEnabled();
}

inline QAction* searchAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("searchAction"));
}
inline QAction* stopAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("stopAction"));
}
inline QAction* loginAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("loginAction"));
}
inline QAction* aboutAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("aboutAction"));
}
inline QAction* settingsAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("settingsAction"));
}
inline QAction* newTabSearchAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("newTabSearchAction"));
}
inline QAction* closeTabAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("closeTabAction"));
}
inline QAction* searchAgainAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("searchAgainAction"));
}
inline QAction* clearHistoryAction(const QObject& window) {
    return child<QAction>(window, QStringLiteral("clearHistoryAction"));
}

}  // namespace window_parts
