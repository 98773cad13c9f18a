#include "gui/SearchTabs.h"

#include <QAction>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "engine/registry/EngineHost.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/search/Search.h"
#include "engine/text/TextCut.h"
#include "gui/AdvancedSearchRow.h"
#include "gui/EngineChoice.h"
#include "gui/ResultListPage.h"
#include "gui/StoredSettings.h"
#include "gui/UserMessages.h"
#include "gui/WindowEngines.h"
#include "gui/WindowFont.h"
#include "gui/WindowSearch.h"
#include "gui/engines/EngineCategoryChoice.h"

namespace {

// After the count of a tab whose search runs.
constexpr char16_t kRunningMark[] = u" …";

}  // namespace

// A result tab: its page, what it searches and its search, and the texts the window's controls
// show while it is the current tab.
struct SearchTabs::ResultTab {
    ResultListPage* page = nullptr;
    QString keyword;
    QString engine;
    std::unique_ptr<WindowSearch> search;
    bool searching = false;  // from the Search command until the search's finished signal
    bool searched = false;   // its rows are of this run, not a tab restored from the settings
    QString countText = SearchTabs::tr("共搜到：0");
    QString countTip;
    QString caption = SearchTabs::tr("搜索");
};

SearchTabs::SearchTabs(QLineEdit* keywordEdit, QTabWidget* tabs, WindowEngines& engines,
                       QWidget* window)
    : QObject(window),
      m_window(window),
      m_keywordEdit(keywordEdit),
      m_tabs(tabs),
      m_engines(engines) {
    setObjectName(QStringLiteral("searchTabs"));
    // The keywords searched, offered as one types (with a settings file to keep them in).
    m_history = new QStringListModel(this);
    auto* completer = new QCompleter(m_history, window);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_keywordEdit->setCompleter(completer);

    // Tab "搜索" holds the result tabs; with one, it is the list page alone, frame and all.
    m_resultTabs = new QTabWidget;
    m_resultTabs->setObjectName(QStringLiteral("resultTabs"));
    m_resultTabs->setDocumentMode(true);
    m_resultTabs->setTabBarAutoHide(true);
    m_resultTabs->setTabsClosable(true);
    m_resultTabs->setMovable(true);
    m_resultTabs->setFont(windowFont(8));
    m_tabs->addTab(m_resultTabs, tr("搜索"));
    // Room for a few rows of the list, whatever the window's size.
    m_resultTabs->setMinimumHeight(150);
    connect(m_resultTabs, &QTabWidget::tabCloseRequested, this, &SearchTabs::closeResultTab);
    connect(m_resultTabs, &QTabWidget::currentChanged, this, [this](int index) {
        ResultTab* tab = tabAt(index);
        if (tab == nullptr) return;
        showTab(*tab);
        if (m_resultTabs->count() > 1 && !tab->keyword.isEmpty())
            m_keywordEdit->setText(tab->keyword);
    });
    QTabBar* bar = m_resultTabs->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& at) {
        const int index = bar->tabAt(at);
        if (index < 0) return;
        m_resultTabs->setCurrentIndex(index);
        QMenu menu(m_window);
        menu.addAction(m_searchAgainAction);
        menu.addAction(m_closeTabAction);
        menu.exec(bar->mapToGlobal(at));
    });

    m_searchButton = new QPushButton(tr("搜索"), window);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setDefault(true);
    m_countLabel = new QLabel(tr("共搜到：0"), window);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    QPalette red = m_countLabel->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_countLabel->setPalette(red);
    // Its texts can be long ("（无法连接 ...）"): they never push the controls beside it away;
    // what does not fit is in its tooltip.
    m_countLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Why a keyword was refused, until it is edited; it takes room from the keyword box, never
    // widens the window, and keeps its whole text in its tooltip.
    m_keywordFaultLabel = new QLabel(window);
    m_keywordFaultLabel->setObjectName(QStringLiteral("keywordFaultLabel"));
    m_keywordFaultLabel->setPalette(red);
    m_keywordFaultLabel->setMinimumWidth(1);
    m_keywordFaultLabel->hide();
    connect(m_keywordEdit, &QLineEdit::textChanged, m_keywordFaultLabel, &QWidget::hide);
    createActions();
    m_engines.setSearches(
        [this] {
            return std::any_of(m_tabList.cbegin(), m_tabList.cend(),
                               [](const auto& tab) { return tab->searching; });
        },
        [this] {
            for (const auto& tab : m_tabList) tab->search.reset();
        });
}

SearchTabs::~SearchTabs() = default;

void SearchTabs::createActions() {
    m_searchAction = new QAction(tr("搜索"), m_window);
    m_searchAction->setObjectName(QStringLiteral("searchAction"));
    connect(m_searchAction, &QAction::triggered, this, &SearchTabs::startSearch);
    // The action, not the button: Enter in the keyword box searches while the button is held
    // disabled, and is ignored then as a second click would be.
    connect(m_searchButton, &QPushButton::clicked, m_searchAction, &QAction::trigger);
    connect(m_keywordEdit, &QLineEdit::returnPressed, m_searchAction, &QAction::trigger);

    m_stopAction = new QAction(tr("停止搜索"), m_window);
    m_stopAction->setObjectName(QStringLiteral("stopAction"));
    m_stopAction->setShortcut(Qt::Key_Escape);
    m_stopAction->setShortcutContext(Qt::WidgetShortcut);  // Escape in the list only
    m_stopAction->setShortcutVisibleInContextMenu(false);
    m_stopAction->setVisible(false);
    m_stopAction->setEnabled(false);
    connect(m_stopAction, &QAction::triggered, this, &SearchTabs::stopSearch);

    // Ctrl+Enter in the keyword box; in the window's menu too.
    m_newTabSearchAction = new QAction(tr("在新标签页中搜索"), m_window);
    m_newTabSearchAction->setObjectName(QStringLiteral("newTabSearchAction"));
    m_newTabSearchAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    m_newTabSearchAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_newTabSearchAction, &QAction::triggered, this, &SearchTabs::startSearchInNewTab);
    m_keywordEdit->addAction(m_newTabSearchAction);

    m_closeTabAction = new QAction(tr("关闭标签页"), m_window);
    m_closeTabAction->setObjectName(QStringLiteral("closeTabAction"));
    m_closeTabAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(m_closeTabAction, &QAction::triggered, this, [this] {
        if (m_tabs->currentWidget() == m_resultTabs) closeResultTab(currentResultTab());
    });
    m_searchAgainAction = new QAction(tr("重新搜索"), m_window);
    m_searchAgainAction->setObjectName(QStringLiteral("searchAgainAction"));
    m_searchAgainAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(m_searchAgainAction, &QAction::triggered, this, &SearchTabs::searchAgain);
    // Their keys work in the whole window; the menu that shows them is the tab bar's.
    for (QAction* action : {m_closeTabAction, m_searchAgainAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        m_tabs->addAction(action);
    }
    m_clearHistoryAction = new QAction(tr("清除搜索历史"), m_window);
    m_clearHistoryAction->setObjectName(QStringLiteral("clearHistoryAction"));
    connect(m_clearHistoryAction, &QAction::triggered, this, &SearchTabs::clearSearchHistory);
}

void SearchTabs::useEngineChoice(EngineChoice* choice, QPushButton* advancedButton,
                                 AdvancedSearchRow* advancedRow) {
    m_engineChoice = choice;
    m_advancedButton = advancedButton;
    m_advancedRow = advancedRow;
}

QString SearchTabs::selectedEngine() const {
    return m_engineChoice != nullptr ? m_engineChoice->selected() : QString();
}

void SearchTabs::openFirstTab() {
    addResultTab();
}

int SearchTabs::resultTabCount() const {
    return static_cast<int>(m_tabList.size());
}

int SearchTabs::currentResultTab() const {
    return m_resultTabs->currentIndex();
}

SearchTabs::ResultTab* SearchTabs::tabAt(int tab) const {
    QWidget* page = m_resultTabs->widget(tab);
    if (page == nullptr) return nullptr;
    for (const auto& each : m_tabList)
        if (each->page == page) return each.get();
    return nullptr;
}

ResultListPage* SearchTabs::resultPage() const {
    ResultTab* tab = currentTab();
    return tab != nullptr ? tab->page : nullptr;
}

ResultListPage* SearchTabs::resultPageAt(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr ? found->page : nullptr;
}

QString SearchTabs::tabKeyword(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr ? found->keyword : QString();
}

QString SearchTabs::tabEngine(int tab) const {
    ResultTab* found = tabAt(tab);
    return found != nullptr ? found->engine : QString();
}

SearchTabs::ResultTab& SearchTabs::addResultTab() {
    auto tab = std::make_unique<ResultTab>();
    ResultListPage* page = new ResultListPage;
    page->setFont(windowFont(8));
    page->setStopAction(m_stopAction);
    if (m_preparePage) m_preparePage(*page);
    // A new tab's columns as wide as the current tab's.
    if (ResultListPage* shown = resultPage()) {
        QHeaderView* from = shown->list()->horizontalHeader();
        QHeaderView* to = page->list()->horizontalHeader();
        for (int column = 0; column < 4; ++column)
            to->resizeSection(column, from->sectionSize(column));
    }
    tab->page = page;
    ResultTab& added = *tab;
    // The tab's title counts its rows as they come.
    ResultTab* which = &added;
    ResultListModel* rows = &page->model();
    auto retitle = [this, which] { showTabTitle(*which); };
    connect(rows, &QAbstractItemModel::rowsInserted, this, retitle);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, retitle);
    connect(rows, &QAbstractItemModel::modelReset, this, retitle);
    m_tabList.push_back(std::move(tab));
    m_resultTabs->addTab(page, tr("搜索"));
    return added;
}

void SearchTabs::startSearch() {
    runCommand(m_window, [this] {
        ResultTab* tab = currentTab();
        // One search per tab: the command is ignored while the tab's runs.
        if (tab == nullptr || tab->searching) return;
        // Spaces around a keyword are no part of it: only spaces are an empty box.
        const QString keyword = m_keywordEdit->text().trimmed();
        if (keyword.isEmpty()) return;
        runSearch(*tab, keyword, selectedEngine());
    });
}

void SearchTabs::startSearchInNewTab() {
    runCommand(m_window, [this] {
        const QString keyword = m_keywordEdit->text().trimmed();
        if (keyword.isEmpty()) return;
        if (!acceptsKeyword(keyword, selectedEngine())) return;
        // A tab that never searched is used as it is.
        ResultTab* tab = currentTab();
        if (tab == nullptr || tab->searching || !tab->keyword.isEmpty()) {
            tab = &addResultTab();
            m_resultTabs->setCurrentWidget(tab->page);
        }
        runSearch(*tab, keyword, selectedEngine());
    });
}

void SearchTabs::searchAgain() {
    runCommand(m_window, [this] {
        ResultTab* tab = currentTab();
        if (tab == nullptr || tab->searching || tab->keyword.isEmpty()) return;
        runSearch(*tab, tab->keyword, tab->engine);
    });
}

bool SearchTabs::acceptsKeyword(const QString& keyword, const QString& engine) {
    EngineHost& host = m_engines.host();
    const QStringList ids = engine == QLatin1String(WindowSearch::kAllEngines)
                                ? host.offeredIds()
                                : QStringList{engine};
    const QString fault = host.queryFault(SearchQuery(keyword), ids);
    m_keywordFaultLabel->setText(fault);
    m_keywordFaultLabel->setToolTip(fault);
    m_keywordFaultLabel->setVisible(!fault.isEmpty());
    return fault.isEmpty();
}

void SearchTabs::runSearch(ResultTab& tab, const QString& keyword, const QString& engine) {
    // Nothing is sent, and the tab keeps its rows, when the hosts could not read the keyword.
    if (!acceptsKeyword(keyword, engine)) return;
    showResultsTab();
    m_resultTabs->setCurrentWidget(tab.page);
    tab.search.reset();  // it has ended: its finished signal has come
    tab.page->model().clear();
    tab.keyword = keyword;
    tab.engine = engine;
    tab.searched = true;
    tab.page->setEmptyHint({});
    rememberKeyword(keyword);
    const bool all = engine == QLatin1String(WindowSearch::kAllEngines);
    tab.page->list()->setColumnHidden(ResultListModel::EngineColumn, !all);
    if (all) {
        QHash<QString, QString> labels;
        // The label without its remark in brackets: "磁力引擎", "电驴引擎".
        for (const EngineRegistration& each : m_engines.registrations())
            labels.insert(each.id, EngineText(each.label)
                                       .section(QRegularExpression(QStringLiteral("[（(]")), 0, 0)
                                       .trimmed());
        tab.page->model().setEngineLabels(labels);
    }

    EngineHost& host = m_engines.host();
    SearchQuery query(keyword);
    if (m_engineChoice != nullptr)
        if (const EngineCategoryChoice* choice = m_engineChoice->categoryChoice(engine))
            query.category = choice->category();
    // The limits count while the row is shown: hidden, nothing narrows a search unseen.
    if (m_advancedButton != nullptr && m_advancedButton->isChecked())
        query.constraints = m_advancedRow->constraints();
    tab.search = std::make_unique<WindowSearch>(query, engine, host, tab.page->model());
    tab.search->setCaptionStep(m_captionStep);
    ResultTab* which = &tab;
    connect(tab.search.get(), &WindowSearch::countTextChanged, this,
            [this, which](const QString& text) { setCountText(*which, text, which->countTip); });
    connect(tab.search.get(), &WindowSearch::captionChanged, this,
            [this, which](const QString& caption) {
                which->caption = caption;
                if (which == currentTab()) m_searchButton->setText(caption);
            });
    connect(tab.search.get(), &WindowSearch::finished, this,
            [this, which](const SearchOutcome& outcome) { onSearchFinished(*which, outcome); });
    tab.searching = true;
    showTab(tab);
    tab.search->start();
}

void SearchTabs::showTabTitle(ResultTab& tab) {
    const int index = m_resultTabs->indexOf(tab.page);
    if (index < 0) return;
    // "&" doubled: the tab bar would take it for a shortcut's mark.
    QString title = tab.keyword.isEmpty()
                        ? tr("搜索")
                        : QString(tab.keyword).replace(u'&', QStringLiteral("&&"));
    if (tab.searched) title += QStringLiteral(" (%1)").arg(tab.page->model().rowCount());
    if (tab.searching) title += QString::fromUtf16(kRunningMark);
    m_resultTabs->setTabText(index, title);
    m_resultTabs->setTabToolTip(index, tab.keyword);
}

void SearchTabs::showTab(ResultTab& tab) {
    showTabTitle(tab);
    if (&tab != currentTab()) return;
    m_countLabel->setText(tab.countText);
    m_countLabel->setToolTip(tab.countTip);
    m_searchButton->setText(tab.caption);
    m_searchButton->setEnabled(!tab.searching);
    m_stopAction->setEnabled(tab.searching);
    m_stopAction->setVisible(tab.searching);
}

void SearchTabs::setCountText(ResultTab& tab, const QString& text, const QString& tip) {
    tab.countText = text;
    tab.countTip = tip;
    if (&tab != currentTab()) return;
    m_countLabel->setText(text);
    m_countLabel->setToolTip(tip);
}

void SearchTabs::stopSearch() {
    ResultTab* tab = currentTab();
    if (tab != nullptr && tab->searching) tab->search->cancel();
}

void SearchTabs::closeResultTab(int index) {
    ResultTab* tab = tabAt(index);
    if (tab == nullptr || m_resultTabs->count() <= 1) return;
    // Its search ends with it: nothing it still sends arrives.
    tab->search.reset();
    ResultListPage* page = tab->page;
    m_resultTabs->removeTab(index);
    std::erase_if(m_tabList, [page](const auto& each) { return each->page == page; });
    delete page;
    if (ResultTab* shown = currentTab()) showTab(*shown);
}

void SearchTabs::showResultsTab() {
    m_tabs->setCurrentWidget(m_resultTabs);
}

void SearchTabs::onSearchFinished(ResultTab& tab, const SearchOutcome& outcome) {
    tab.searching = false;
    showTab(tab);
    QString addition;
    if (outcome.status == SearchOutcome::Status::Cancelled)
        addition = tr("（已停止）");
    else
        addition = unreachableText(tab, outcome);
    // What the engines could not read or keep of their own state (nodes.dat), said once.
    const QStringList notices = m_engines.saveHostState();
    // Nothing to ask at all: the empty list says what can be set up.
    if (nothingSetUp(outcome) && tab.page->model().rowCount() == 0)
        tab.page->setEmptyHint(
            tr("还没有可搜索的来源。请在“设置”中添加 Torznab 索引器，或指定电驴服务器列表"
               "（server.met）、Kad 节点文件（nodes.dat）——选择文件或从网址获取；本机装有 "
               "aMule、Jackett 或 Prowlarr 时，"
               "Quimb 会自动使用它们。"));
    if (addition.isEmpty() && notices.isEmpty()) return;
    const QString text = tab.countText + addition;
    // The label is narrow: the whole text, and the reasons, in its tooltip.
    QString tip = text;
    for (const auto& [host, reason] : outcome.failures)
        tip += tr("\n%1：%2").arg(host, PrintableServerText(reason));
    for (const QString& notice : notices) tip += u'\n' + notice;
    setCountText(tab, text, tip);
}

bool SearchTabs::nothingSetUp(const SearchOutcome& outcome) {
    // Nothing reached, and every engine said it had nothing to ask.
    return outcome.status == SearchOutcome::Status::Failed &&
           std::all_of(outcome.failures.cbegin(), outcome.failures.cend(),
                       [](const auto& failure) { return IsNotSetUpReason(failure.second); });
}

QString SearchTabs::unreachableText(const ResultTab& tab, const SearchOutcome& outcome) const {
    if (nothingSetUp(outcome)) return tr("（未设置可搜索的来源）");
    // The tab's one engine (none for 全部引擎).
    const EngineRegistration* engine = FindEngine(m_engines.registrations(), tab.engine);
    if (outcome.status == SearchOutcome::Status::Failed && !outcome.failures.isEmpty()) {
        if (engine != nullptr && !engine->hostsFailedText.isEmpty() && outcome.failures.size() > 1)
            return tr("（%1）").arg(EngineText(engine->hostsFailedText));
        return tr("（无法连接 %1）").arg(outcome.failures.first().first);
    }
    // No hosts to ask, because the service host that lists them was not reached.
    if (outcome.status == SearchOutcome::Status::NoResults && engine != nullptr &&
        engine->needsServiceHost && m_engines.serverCount() == 0 && !m_serviceFailure.isEmpty())
        return tr("（无法连接 %1）").arg(m_serviceFailure);
    return {};
}

void SearchTabs::reportServiceFailure(const QString& host, const QString& reason) {
    m_serviceFailure = host;
    // The label is narrow: the host and the reason go into its tooltip.
    if (ResultTab* tab = currentTab())
        setCountText(*tab, tr("无法连接服务主机"),
                     tr("无法连接服务主机 %1：%2").arg(host, PrintableServerText(reason)));
}

void SearchTabs::endSearches() {
    for (const auto& tab : m_tabList) {
        tab->search.reset();
        tab->searching = false;
    }
    m_engines.endHost();  // the network thread ends, its sockets closed
    m_stopAction->setEnabled(false);
    m_stopAction->setVisible(false);
}

bool SearchTabs::historyOn() const {
    return m_settings != nullptr && m_settings->keepsSearchHistory();
}

QStringList SearchTabs::searchHistory() const {
    return m_history->stringList();
}

void SearchTabs::rememberKeyword(const QString& keyword) {
    if (!historyOn()) return;
    QStringList keywords = m_history->stringList();
    keywords.removeAll(keyword);
    keywords.prepend(keyword);
    while (keywords.size() > kHistorySize) keywords.removeLast();
    m_history->setStringList(keywords);
}

void SearchTabs::clearSearchHistory() {
    m_history->setStringList({});
    if (m_settings == nullptr) return;
    m_settings->file().remove(QLatin1String(kHistoryKey));
    m_settings->save();
}

void SearchTabs::restoreHistory(const QStringList& keywords) {
    m_history->setStringList(keywords);
}

void SearchTabs::restoreTab(const QString& keyword, const QString& engine) {
    ResultTab* tab = currentTab();
    if (tab == nullptr || !tab->keyword.isEmpty()) tab = &addResultTab();
    tab->keyword = keyword;
    tab->engine = engine;
    tab->page->setEmptyHint(tr("按 F5 重新搜索"));
    showTab(*tab);
}

void SearchTabs::selectRestoredTab(int tab) {
    if (tab > 0 && tab < m_resultTabs->count()) m_resultTabs->setCurrentIndex(tab);
    m_keywordEdit->setText(tabKeyword(currentResultTab()));
}
