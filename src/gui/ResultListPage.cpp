#include "gui/ResultListPage.h"

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "engine/baidu/BaiduSession.h"
#include "gui/BackgroundJob.h"
#include "gui/LinkHandoff.h"
#include "gui/SendToMenu.h"
#include "gui/TorrentFilesDialog.h"
#include "gui/TorrentPlayDialog.h"
#include "gui/UserMessages.h"
#include "gui/VerificationDialog.h"

ResultListPage::ResultListPage(QWidget* parent) : QWidget(parent) {
    m_list = new QTableView(this);
    m_list->setModel(&m_shown);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this] {
        const std::unique_ptr<QMenu> menu = createListMenu();
        menu->exec(QCursor::pos());
    });
    // Rows arrive in bursts, a block per server or page from many at once: repaint the list at
    // most every kRepaintMs instead of after each block.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { m_list->setUpdatesEnabled(true); });
    const auto holdRepaint = [this] {
        if (m_repaintTimer.isActive()) return;
        m_list->setUpdatesEnabled(false);
        m_repaintTimer.start();
    };
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, holdRepaint);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, holdRepaint);
    connect(&m_model, &QAbstractItemModel::modelReset, this, holdRepaint);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_selectionMark = m_shown.mapToSource(current.sibling(current.row(), 0));
            });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ResultListPage::onHeaderClicked);
    setUpList();

    m_filterBar = new QLineEdit(this);
    m_filterBar->setPlaceholderText(tr("筛选：文件名中的词，可加 size>700M、size<4G（Esc 关闭）"));
    m_filterBar->setClearButtonEnabled(true);
    m_filterBar->hide();
    m_filterBar->installEventFilter(this);
    connect(m_filterBar, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_shown.setFilter(ResultFilter::parse(text)); });
    // Emptied by the user (not on opening): the bar closes.
    connect(m_filterBar, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) closeFilter();
    });

    // A line in the middle of the empty list, saying what fills it.
    m_emptyHint = new QLabel(m_list->viewport());
    m_emptyHint->setEnabled(false);  // greyed: a hint, not a row
    m_emptyHint->setWordWrap(true);  // a sentence on what to set up is wider than the list
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->hide();
    auto* hintLayout = new QVBoxLayout(m_list->viewport());
    const int margin = m_emptyHint->fontMetrics().averageCharWidth() * 6;
    hintLayout->setContentsMargins(margin, 0, margin, 0);
    hintLayout->addWidget(m_emptyHint, 0, Qt::AlignVCenter);
    const auto hint = [this] { showEmptyHint(); };
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, hint);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, hint);
    connect(&m_model, &QAbstractItemModel::modelReset, this, hint);

    // How many of the list's rows the filter lets through, beside the bar.
    m_filterCount = new QLabel(this);
    m_filterCount->setContentsMargins(4, 0, 4, 0);
    m_filterCount->hide();
    const auto count = [this] { showFilterCount(); };
    for (QAbstractItemModel* rows :
         {static_cast<QAbstractItemModel*>(&m_shown), static_cast<QAbstractItemModel*>(&m_model)}) {
        connect(rows, &QAbstractItemModel::rowsInserted, this, count);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, count);
        connect(rows, &QAbstractItemModel::modelReset, this, count);
        connect(rows, &QAbstractItemModel::layoutChanged, this, count);
    }

    // The list fills the page; the filter bar, when open, takes a line under it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->setSpacing(0);
    layout->addWidget(m_list);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(0);
    filterRow->addWidget(m_filterBar, 1);
    filterRow->addWidget(m_filterCount);
    layout->addLayout(filterRow);

    createActions();
}

ResultListPage::~ResultListPage() = default;

void ResultListPage::setUpList() {
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting is the header's click cycle (ShownResultModel), not the view's two-state toggle.
    m_list->setSortingEnabled(false);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(QFontMetrics(m_list->font()).height() + 4);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    // The last column takes the spare width of a wide window.
    header->setStretchLastSection(true);
    for (int column = 0; column < ResultListModel::ColumnCount; ++column)
        header->resizeSection(column, kColumnHeadings[column].width);
    // The engine column only for a search on every engine, beside the name, where it is seen
    // without scrolling.
    header->moveSection(ResultListModel::EngineColumn, 1);
    m_list->setColumnHidden(ResultListModel::EngineColumn, true);
}

void ResultListPage::createActions() {
    // The list's keys: Enter plays, Ctrl+C copies, Ctrl+F filters, while the list has the focus.
    const auto listAction = [this](const QString& text, const QList<QKeySequence>& keys,
                                   void (ResultListPage::*command)()) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        // The menu shows its entries as they always were; only 筛选 names its key.
        action->setShortcutVisibleInContextMenu(false);
        connect(action, &QAction::triggered, this,
                [this, command] { runCommand(this, [this, command] { (this->*command)(); }); });
        m_list->addAction(action);
        return action;
    };
    m_playAction =
        listAction(tr("云播放"), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                   &ResultListPage::cloudPlay);
    m_downloadAction = listAction(tr("下载到百度网盘"), {}, &ResultListPage::offlineDownload);
    m_copyLinkAction =
        listAction(tr("复制下载地址"), {QKeySequence::Copy}, &ResultListPage::copyLink);
    m_openAction = listAction(tr("用下载工具打开"), {QKeySequence(Qt::CTRL | Qt::Key_O)},
                              &ResultListPage::openInDownloader);
    m_filesAction = listAction(tr("文件列表"), {QKeySequence(Qt::CTRL | Qt::Key_I)},
                               &ResultListPage::showTorrentFiles);
    m_filterAction = listAction(tr("筛选..."), {QKeySequence::Find}, &ResultListPage::openFilter);
    m_filterAction->setShortcutVisibleInContextMenu(true);
}

void ResultListPage::setStopAction(QAction* stop) {
    m_stopAction = stop;
    // Escape in the list stops the search while there is one (the action is enabled then).
    m_list->addAction(stop);
}

void ResultListPage::setBaiduSession(BaiduSession* session, BackgroundJob* job) {
    m_baidu = session;
    m_job = job;
    // One Baidu exchange at a time: a login or a download under way holds the entry.
    connect(job, &BackgroundJob::runningChanged, m_downloadAction,
            [this](bool running) { m_downloadAction->setEnabled(!running); });
}

void ResultListPage::setSendTo(SendToMenu* sendTo) {
    m_sendTo = sendTo;
    auto* first = new QAction(tr("发送到第一个下载服务器"), this);
    first->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    first->setShortcutContext(Qt::WidgetShortcut);
    connect(first, &QAction::triggered, this, [this] {
        if (m_sendTo != nullptr && selectionMark() >= 0)
            m_sendTo->send({}, selectedLinks(), m_list);
    });
    m_list->addAction(first);
}

void ResultListPage::findPlayer(const PlayerSettings& settings) {
    m_hasPlayer = m_player.find(settings);
}

void ResultListPage::onHeaderClicked(int column) {
    m_shown.clickColumn(column);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicatorShown(m_shown.sortedColumn() >= 0);
    header->setSortIndicator(m_shown.sortedColumn(), m_shown.sortedOrder());
}

void ResultListPage::openFilter() {
    m_filterBar->show();
    m_filterCount->show();
    showFilterCount();
    layout()->activate();  // the list gives up its line now, not at the next event
    m_filterBar->setFocus();
    m_filterBar->selectAll();
}

void ResultListPage::closeFilter() {
    const bool hadFocus = m_filterBar->hasFocus();
    m_filterBar->clear();
    m_filterBar->hide();
    m_filterCount->hide();
    layout()->activate();
    if (hadFocus) m_list->setFocus();
}

void ResultListPage::setEmptyHint(const QString& text) {
    m_emptyHint->setText(text);
    showEmptyHint();
}

QString ResultListPage::emptyHint() const {
    return m_emptyHint->text();
}

bool ResultListPage::isEmptyHintShown() const {
    return !m_emptyHint->isHidden();
}

void ResultListPage::showEmptyHint() {
    m_emptyHint->setVisible(!m_emptyHint->text().isEmpty() && m_model.rowCount() == 0);
}

void ResultListPage::showFilterCount() {
    if (m_filterCount->isHidden()) return;
    m_filterCount->setText(tr("显示 %1 / 共 %2").arg(m_shown.rowCount()).arg(m_model.rowCount()));
}

bool ResultListPage::isFilterOpen() const {
    return !m_filterBar->isHidden();
}

int ResultListPage::selectionMark() const {
    return m_selectionMark.isValid() ? m_selectionMark.row() : -1;
}

std::unique_ptr<QMenu> ResultListPage::createListMenu() {
    auto menu = std::make_unique<QMenu>(tr("列表菜单"), this);
    menu->addAction(m_playAction);
    menu->addAction(m_downloadAction);
    menu->addAction(m_copyLinkAction);
    // Only with a row to hand over: an empty list's menu stays as it was.
    if (selectionMark() >= 0) menu->addAction(m_openAction);
    // Only where there is a torrent to look into.
    if (m_makeFetcher && selectionMark() >= 0 && IsTorrent(downloadKindOf(selectionMark())))
        menu->addAction(m_filesAction);
    if (m_sendTo != nullptr && selectionMark() >= 0)
        m_sendTo->addTo(*menu, selectedLinks(), m_list);
    if (m_stopAction != nullptr && m_stopAction->isEnabled()) menu->addAction(m_stopAction);
    menu->addSeparator();
    menu->addAction(m_filterAction);
    return menu;
}

QList<int> ResultListPage::selectedRows() const {
    QModelIndexList selected = m_list->selectionModel()->selectedRows(3);
    if (selected.size() <= 1) return {selectionMark()};
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<int> rows;
    for (const QModelIndex& index : selected) rows << m_shown.mapToSource(index).row();
    return rows;
}

LinkKind ResultListPage::downloadKindOf(int row) const {
    const SearchResult* result = m_model.at(row);
    if (result == nullptr) return LinkKind::None;
    return KindOfLink(result->link, result->linkIsDownload);
}

QStringList ResultListPage::selectedLinks() const {
    QStringList links;
    for (const int row : selectedRows()) links << itemText(row, ResultListModel::LinkColumn);
    return links;
}

void ResultListPage::copyLink() {
    // Several rows selected: their links, one per line, in the order shown; else the mark's.
    QStringList links;
    for (const int row : selectedRows()) {
        links << itemText(row, ResultListModel::LinkColumn);
        if (const SearchResult* result = m_model.at(row)) links << result->otherLinks;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;  // no clipboard: nothing copied, nothing said
    // Plain text in the locale's charset, which is what the desktop's text targets carry.
    clipboard->setText(links.join(u'\n'));
}

namespace {

// The box that names links not handed over: at most a few of them, each cut and with its
// bidirectional controls shown.
QString RefusedLinksText(const QStringList& refused) {
    constexpr qsizetype kShown = 5;
    constexpr qsizetype kLength = 200;
    QString text = refused.size() == 1
                       ? ResultListPage::tr("这个链接不是下载链接，没有交给其他程序：\n\n")
                       : ResultListPage::tr("这 %n 个链接不是下载链接，没有交给其他程序：\n\n",
                                            nullptr, static_cast<int>(refused.size()));
    for (qsizetype i = 0; i < std::min(refused.size(), kShown); ++i) {
        const QString& link = refused[i];
        text += WithVisibleBidiControls(link.size() > kLength ? link.first(kLength) + u'…' : link) +
                u'\n';
    }
    if (refused.size() > kShown) text += QStringLiteral("……\n");
    return text + ResultListPage::tr(
                      "\n只交出磁力链接（magnet:）、电驴链接（ed2k:）、.torrent 文件的 http(s) "
                      "链接和索引器给出的下载链接。");
}

}  // namespace

void ResultListPage::openInDownloader() {
    QStringList links;
    QList<LinkKind> kinds;
    QStringList refused;
    for (const int row : selectedRows()) {
        const QString link = itemText(row, ResultListModel::LinkColumn);
        if (link.isEmpty()) continue;
        const LinkKind kind = downloadKindOf(row);
        if (kind == LinkKind::None) {
            refused << link;
            continue;
        }
        links << link;
        kinds << kind;
    }
    const QString title = tr("用下载工具打开");
    QMap<LinkKind, QString> handlers;
    for (const LinkKind kind : std::as_const(kinds)) {
        if (handlers.contains(kind)) continue;
        const QString entry = link_handoff::DownloaderEntry(kind);
        if (entry.isEmpty()) {
            QString text;
            if (kind == LinkKind::Ed2k)
                text =
                    tr("没有找到能打开电驴链接的下载工具。\n\n"
                       "请先安装一个电驴下载工具，例如 aMule"
                       "（sudo apt install amule）。");
            else
                text =
                    tr("没有找到能打开磁力链接的下载工具。\n\n"
                       "请先安装一个 BT 下载工具，例如 qBittorrent 或 Transmission"
                       "（sudo apt install qbittorrent）。");
            showMessage(this, text, title, QMessageBox::Information);
            return;
        }
        handlers.insert(kind, entry);
    }
    for (qsizetype i = 0; i < links.size(); ++i)
        if (!link_handoff::Open(handlers.value(kinds[i]), links[i])) {
            showMessage(this, tr("下载工具无法启动。"), title, QMessageBox::Warning);
            return;
        }
    if (!refused.isEmpty())
        showMessage(this, RefusedLinksText(refused), title, QMessageBox::Warning);
}

void ResultListPage::offlineDownload() {
    if (m_baidu == nullptr || m_job == nullptr || m_job->isRunning()) return;
    BaiduSession& session = *m_baidu;
    if (!session.hasCredentials()) {
        showMessage(this, tr("请先登陆百度"), tr("错误"), QMessageBox::Critical);
        return;
    }
    const QString link = itemText(selectionMark(), ResultListModel::LinkColumn);
    auto result = std::make_shared<int>(-1);
    const auto send = [this, &session, link, result](bool retry) {
        return [this, &session, link, result, retry](const BackgroundJob::Finish& finish) {
            const auto done = [result, finish](int answer, const QString& error) {
                *result = answer;
                finish(error);
            };
            if (retry)
                session.retryOfflineTask(m_job->http(), link, done);
            else
                session.addOfflineTask(m_job->http(), link, done);
        };
    };
    m_job->run(send(false), [this, &session, send, result](const QString& error) {
        if (!error.isEmpty()) {
            showCommandError(this, error);
            return;
        }
        if (*result != 403) {
            reportOfflineTask(*result);
            return;
        }
        {
            VerificationDialog dialog(session, this);
            dialog.exec();  // however it closes, the task is sent again
        }
        m_job->run(send(true), [this, result](const QString& retryError) {
            if (!retryError.isEmpty()) {
                showCommandError(this, retryError);
            } else if (*result == 403) {
                showMessage(this, tr("验证失败，请重新下载并验证"), tr("错误"),
                            QMessageBox::Critical);
            } else {
                // -1 and -5 after the retry get the texts of the first attempt: silence would
                // hide them.
                reportOfflineTask(*result);
            }
        });
    });
}

void ResultListPage::reportOfflineTask(int result) {
    switch (result) {
        case 0:
            showMessage(this,
                        tr("成功添加任务，请打开百度网盘进行查看\n"
                           "若网盘里没有，请查看网盘里的离线下载任务列表"),
                        tr("提示"), QMessageBox::Information);
            break;
        case -1:
            showMessage(this, tr("种子被态度屏蔽或种子错误，无法下载"), tr("提示"),
                        QMessageBox::Information);
            break;
        default:
            showMessage(this, tr("百度网盘离线任务过多，需要开通百度vip"), tr("错误"),
                        QMessageBox::Critical);
            break;
    }
}

void ResultListPage::cloudPlay() {
    const int mark = selectionMark();
    const QString link = itemText(mark, ResultListModel::LinkColumn);
    const QString name = itemText(mark, ResultListModel::NameColumn);
    const LinkKind kind = downloadKindOf(mark);
    // A torrent plays while it arrives, unless the user named a command of their own for it.
    if (m_makePlay && m_hasPlayer && IsTorrent(kind) && m_player.streamsTorrentsItself()) {
        const SearchResult* result = m_model.at(mark);
        TorrentPlayRequest request = m_playRequest(result->link);
        request.linkIsDownload = result->linkIsDownload;
        auto* dialog = new TorrentPlayDialog(m_makePlay(nullptr), request, m_player.program(),
                                             result->name, window());
        dialog->show();
        return;
    }
    if (m_hasPlayer && !link.isEmpty()) {
        // A server chose the name: as an argument of its own, "--script=x.lua" would be an
        // option of the player's, not a title.
        const QString placeholder = m_player.optionLikeArgument(link, name, kind);
        if (placeholder == u"{name}") {
            showMessage(this,
                        tr("文件名以“-”开头，而播放命令中有一个参数以 {name} 开头，"
                           "播放器会把这个文件名当作它的选项，所以没有启动播放器。\n\n"
                           "请在“设置”中把 {name} 写进一个选项里，例如 "
                           "--meta-title={name}，不要让它单独作为参数。"),
                        tr("云播放"), QMessageBox::Warning);
            return;
        }
        if (!placeholder.isEmpty()) {
            showMessage(this,
                        tr("链接以“-”开头，播放器会把它当作自己的选项，"
                           "所以没有启动播放器。"),
                        tr("云播放"), QMessageBox::Warning);
            return;
        }
        if (kind == LinkKind::None) {
            showMessage(this, RefusedLinksText({link}), tr("云播放"), QMessageBox::Warning);
            return;
        }
    }
    if (!m_hasPlayer || (!link.isEmpty() && !m_player.play(link, name, kind))) {
        // The title keeps the words users know; the text says what works here.
        showMessage(this,
                    tr("请先安装迅雷影音\n\n"
                       "在 Linux 上请安装一个播放器，例如 mpv（sudo apt install "
                       "mpv）或 VLC，磁力链接由 Quimb 边下边播。"
                       "也可在“设置”中填写播放器或播放命令（环境变量 QUIMB_PLAYER）。"),
                    tr("请先安装迅雷影音"), QMessageBox::Critical);
    }
}

bool ResultListPage::eventFilter(QObject* watched, QEvent* event) {
    // A left double-click on a row plays the selection mark; on empty space it does nothing.
    // The list handles the click first (it may move the mark), then the command runs.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton &&
            m_list->indexAt(click->position().toPoint()).isValid())
            QMetaObject::invokeMethod(m_playAction, &QAction::trigger, Qt::QueuedConnection);
    }
    if (watched == m_filterBar && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeFilter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResultListPage::showTorrentFiles() {
    const int row = selectionMark();
    const SearchResult* result = m_model.at(row);
    if (!m_makeFetcher || result == nullptr) return;
    if (!IsTorrent(downloadKindOf(row))) return;
    auto* dialog = new TorrentFilesDialog(m_makeFetcher(nullptr), result->link,
                                          result->linkIsDownload, result->name, window());
    // The row as it is when the size comes: it may have taken in others meanwhile.
    const QPersistentModelIndex index = m_model.index(row, ResultListModel::NameColumn);
    connect(dialog, &TorrentFilesDialog::sizeKnown, this, [this, index](qint64 bytes) {
        const SearchResult* now = index.isValid() ? m_model.at(index.row()) : nullptr;
        if (now == nullptr || bytes <= 0 || (now->size && now->siteSizeText.isEmpty())) return;
        SearchResult known = *now;
        known.size = static_cast<std::uint64_t>(bytes);
        known.siteSizeText.clear();
        m_model.replaceRow(index.row(), known);
    });
    dialog->show();
}
