#include "gui/WindowState.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "gui/BaiduLoginBox.h"
#include "gui/EngineChoice.h"
#include "gui/ResultListPage.h"
#include "gui/SearchTabs.h"
#include "gui/StoredSettings.h"
#include "gui/UserMessages.h"

namespace {

// The result tabs at closing, restored at the next start without searching.
constexpr char kTabKeywordsKey[] = "tabs/keywords";
// What the settings file brings back at most: each tab is a list page of its own, and a file
// with thousands of them would hold the start.
constexpr int kMaxRestoredTabs = 50;
constexpr qsizetype kMaxStoredKeywordLength = 1000;
constexpr char kTabEnginesKey[] = "tabs/engines";
constexpr char kCurrentTabKey[] = "tabs/current";

}  // namespace

WindowState::WindowState(QWidget& window, SearchTabs& tabs, EngineChoice& engines,
                         BaiduLoginBox& login)
    : m_window(window), m_tabs(tabs), m_engines(engines), m_login(login) {}

void WindowState::restore() {
    if (m_settings == nullptr) return;
    QSettings& file = m_settings->file();
    const QByteArray geometry = file.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty()) m_window.restoreGeometry(geometry);
    const QStringList widths =
        file.value(QStringLiteral("window/columnWidths")).toString().split(u',');
    QHeaderView* header = m_tabs.resultPage()->list()->horizontalHeader();
    if (widths.size() == 4) {
        for (int column = 0; column < 4; ++column) {
            const int width = widths[column].toInt();
            if (width >= 20 && width <= 4000) header->resizeSection(column, width);
        }
    }
    if (QRadioButton* engine =
            m_engines.button(file.value(QStringLiteral("search/engine")).toString()))
        engine->setChecked(true);
    m_login.restoreUserName(file.value(QStringLiteral("baidu/userName")).toString());
    if (!m_tabs.historyOn()) return;
    bool dropped = false;  // more keywords or tabs than are kept, or a keyword too long
    QStringList history;
    for (const QString& keyword :
         file.value(QLatin1String(SearchTabs::kHistoryKey)).toStringList()) {
        if (keyword.isEmpty() || history.contains(keyword)) continue;
        if (history.size() == SearchTabs::kHistorySize ||
            keyword.size() > kMaxStoredKeywordLength) {
            dropped = true;
            if (history.size() == SearchTabs::kHistorySize) break;
            continue;
        }
        history << keyword;
    }
    m_tabs.restoreHistory(history);
    // The tabs of the last run, with their keywords and engines; searched again on request.
    const QStringList keywords = file.value(QLatin1String(kTabKeywordsKey)).toStringList();
    const QStringList tabEngines = file.value(QLatin1String(kTabEnginesKey)).toStringList();
    int restored = 0;
    for (qsizetype i = 0; i < keywords.size(); ++i) {
        if (keywords[i].isEmpty()) continue;
        if (restored == kMaxRestoredTabs || keywords[i].size() > kMaxStoredKeywordLength) {
            dropped = true;
            if (restored == kMaxRestoredTabs) break;
            continue;
        }
        ++restored;
        const QString engine = i < tabEngines.size() ? tabEngines[i] : QString();
        m_tabs.restoreTab(keywords[i],
                          m_engines.button(engine) != nullptr ? engine : m_engines.selected());
    }
    m_tabs.selectRestoredTab(file.value(QLatin1String(kCurrentTabKey)).toInt());
    if (dropped) sayStateCut();
}

void WindowState::sayStateCut() {
    const QString text =
        tr("设置文件 %1 中的搜索历史或标签页超出上限（最多 %2 个关键词、%3 个标签页，"
           "每个关键词最多 %4 个字符），多出的部分没有恢复。")
            .arg(m_settings->path())
            .arg(SearchTabs::kHistorySize)
            .arg(kMaxRestoredTabs)
            .arg(kMaxStoredKeywordLength);
    std::fprintf(stderr, "quimb: %s\n", text.toUtf8().constData());
    // Said beside the window, once it is up; the window goes on meanwhile.
    QWidget* window = &m_window;
    QTimer::singleShot(0, window, [window, text] {
        auto* box =
            new QMessageBox(QMessageBox::Information, tr("设置"), text, QMessageBox::Ok, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
}

QString WindowState::save() {
    if (m_settings == nullptr) return {};
    QSettings& file = m_settings->file();
    file.setValue(QStringLiteral("window/geometry"), m_window.saveGeometry());
    QStringList widths;
    QHeaderView* header = m_tabs.resultPage()->list()->horizontalHeader();
    for (int column = 0; column < 4; ++column)
        widths << QString::number(header->sectionSize(column));
    file.setValue(QStringLiteral("window/columnWidths"), widths.join(u','));
    file.setValue(QStringLiteral("search/engine"), m_engines.selected());
    const QString userName = m_login.userNameToKeep();
    if (!userName.isEmpty()) file.setValue(QStringLiteral("baidu/userName"), userName);
    // Keywords only while the history is kept: turned off, none are written.
    QStringList keywords;
    QStringList tabEngines;
    for (int i = 0; i < m_tabs.resultTabCount(); ++i) {
        if (m_tabs.tabKeyword(i).isEmpty()) continue;
        keywords << m_tabs.tabKeyword(i);
        tabEngines << m_tabs.tabEngine(i);
    }
    const bool historyOn = m_tabs.historyOn();
    const auto historyKey = QLatin1String(SearchTabs::kHistoryKey);
    if (historyOn && !keywords.isEmpty()) {
        file.setValue(historyKey, m_tabs.searchHistory());
        file.setValue(QLatin1String(kTabKeywordsKey), keywords);
        file.setValue(QLatin1String(kTabEnginesKey), tabEngines);
        file.setValue(QLatin1String(kCurrentTabKey), m_tabs.currentResultTab());
    } else {
        if (!historyOn)
            file.remove(historyKey);
        else
            file.setValue(historyKey, m_tabs.searchHistory());
        for (const char* key : {kTabKeywordsKey, kTabEnginesKey, kCurrentTabKey})
            file.remove(QLatin1String(key));
    }
    return m_settings->save();
}

void WindowState::saveOnClose() {
    const QString why = save();
    if (why.isEmpty() || m_saveFailureSaid) return;
    m_saveFailureSaid = true;
    showMessage(&m_window,
                tr("窗口大小、列宽等设置无法保存到 %1（%2）。\n\n"
                   "下次启动时不会保留。")
                    .arg(m_settings->path(), why),
                tr("设置"), QMessageBox::Warning);
}
