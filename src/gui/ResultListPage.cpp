#include "gui/ResultListPage.h"

#include <algorithm>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>

#include "engine/baidu/BaiduSession.h"
#include "gui/BackgroundJob.h"
#include "gui/CommandDispatch.h"
#include "gui/VerificationDialog.h"
#include "res/ResourceIds.h"

ResultListPage::ResultListPage(QWidget* parent) : QWidget(parent) {
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("IDC_LIST"));
    m_list->setModel(&m_shown);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this] { OnListRClick(); });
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
            &ResultListPage::OnHeaderClicked);

    m_filterBar = new QLineEdit(this);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    m_filterBar->setPlaceholderText(
        QStringLiteral("筛选：文件名中的词，可加 size>700M、size<4G（Esc 关闭）"));
    m_filterBar->setClearButtonEnabled(true);
    m_filterBar->hide();
    m_filterBar->installEventFilter(this);
    connect(m_filterBar, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_shown.SetFilter(ResultFilter::Parse(text)); });
    // Emptied by the user (not on opening): the bar closes.
    connect(m_filterBar, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) CloseFilter();
    });
}

ResultListPage::~ResultListPage() = default;

void ResultListPage::OnInitDialog() {
    m_pPlayer = std::make_unique<PlayerLauncher>();
    m_bPlayerCreated =
        m_pPlayer->Create(m_playerSettings.value_or(PlayerSettings::FromEnvironment()));
}

void ResultListPage::SetupList() {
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
    for (int column = 0; column < 4; ++column)
        header->resizeSection(column, kResultColumns[column].width);
}

void ResultListPage::OnHeaderClicked(int column) {
    m_shown.ClickColumn(column);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicatorShown(m_shown.sortedColumn() >= 0);
    header->setSortIndicator(m_shown.sortedColumn(), m_shown.sortedOrder());
}

void ResultListPage::OpenFilter() {
    m_filterBar->show();
    LayOut();
    m_filterBar->setFocus();
    m_filterBar->selectAll();
}

void ResultListPage::CloseFilter() {
    const bool hadFocus = m_filterBar->hasFocus();
    m_filterBar->clear();
    m_filterBar->hide();
    LayOut();
    if (hadFocus) m_list->setFocus();
}

bool ResultListPage::IsFilterOpen() const {
    return !m_filterBar->isHidden();
}

void ResultListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

// The list fills the page; the filter bar, when open, takes a line under it.
void ResultListPage::LayOut() {
    const int barHeight = IsFilterOpen() ? m_filterBar->sizeHint().height() : 0;
    m_list->setGeometry(0, 0, width(), height() - barHeight);
    if (barHeight > 0) m_filterBar->setGeometry(0, height() - barHeight, width(), barHeight);
}

int ResultListPage::GetSelectionMark() const {
    return m_selectionMark.isValid() ? m_selectionMark.row() : -1;
}

std::unique_ptr<QMenu> ResultListPage::LoadListMenu() {
    auto menu = std::make_unique<QMenu>(QStringLiteral("列表菜单"), this);
    const struct {
        int id;
        const char16_t* text;
    } items[] = {
        {res::ID_CLOUD_PLAY, u"云播放"},
        {res::ID_OFFLINE_DOWNLOAD, u"下载到百度网盘"},
        {res::ID_COPY_LINK, u"复制下载地址"},
    };
    for (const auto& item : items) {
        QAction* action = menu->addAction(QString::fromUtf16(item.text));
        action->setData(item.id);
        // One Baidu exchange at a time: a login or a download under way holds the entry.
        if (item.id == res::ID_OFFLINE_DOWNLOAD && m_job != nullptr && m_job->IsRunning())
            action->setEnabled(false);
    }
    if (m_searchRunning && m_searchRunning())
        menu->addAction(QStringLiteral("停止搜索"))->setData(res::ID_STOP_SEARCH);
    menu->addSeparator();
    QAction* filter = menu->addAction(QStringLiteral("筛选..."));
    filter->setData(res::ID_FILTER);
    filter->setShortcut(QKeySequence::Find);
    return menu;
}

void ResultListPage::OnCommand(int id) {
    RunCommand(this, [&] {
        switch (id) {
            case res::ID_COPY_LINK:
                OnCopyLink();
                break;
            case res::ID_OFFLINE_DOWNLOAD:
                OnOfflineDownload();
                break;
            case res::ID_CLOUD_PLAY:
                OnCloudPlay();
                break;
            case res::ID_STOP_SEARCH:
                if (m_stopSearch) m_stopSearch();
                break;
            case res::ID_FILTER:
                OpenFilter();
                break;
            default:
                break;
        }
    });
}

void ResultListPage::OnListRClick() {
    const std::unique_ptr<QMenu> menu = LoadListMenu();
    if (QAction* chosen = menu->exec(QCursor::pos())) OnCommand(chosen->data().toInt());
}

void ResultListPage::OnListDblClk() {
    OnCommand(res::ID_CLOUD_PLAY);
}

void ResultListPage::OnCopyLink() {
    // Several rows selected: their links, one per line, in the order shown; else the mark's.
    QString link = GetItemText(GetSelectionMark(), 3);
    QModelIndexList selected = m_list->selectionModel()->selectedRows(3);
    if (selected.size() > 1) {
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QStringList links;
        for (const QModelIndex& index : selected)
            links << GetItemText(m_shown.mapToSource(index).row(), 3);
        link = links.join(u'\n');
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;  // no clipboard: nothing copied, nothing said
    // Plain text in the locale's charset, which is what the desktop's text targets carry.
    clipboard->setText(link);
}

void ResultListPage::OnOfflineDownload() {
    if (m_baidu == nullptr || m_job == nullptr || m_job->IsRunning()) return;
    BaiduSession& session = *m_baidu;
    if (!session.m_hasCredentials) {
        ShowMessage(this, QStringLiteral("请先登陆百度"), QStringLiteral("错误"),
                    QMessageBox::Critical);
        return;
    }
    const QString link = GetItemText(GetSelectionMark(), 3);
    auto result = std::make_shared<int>(-1);
    m_job->Run([&session, link, result] { *result = session.AddOfflineTask(link); },
               [this, &session, link, result](const QString& error) {
                   if (!error.isEmpty()) {
                       ShowCommandError(this, error);
                       return;
                   }
                   if (*result != 403) {
                       ReportOfflineTask(*result);
                       return;
                   }
                   {
                       VerificationDialog dialog(session, this);
                       dialog.DoModal();  // however it closes, the task is sent again
                   }
                   m_job->Run(
                       [&session, link, result] { *result = session.RetryOfflineTask(link); },
                       [this, result](const QString& retryError) {
                           if (!retryError.isEmpty()) {
                               ShowCommandError(this, retryError);
                           } else if (*result == 403) {
                               ShowMessage(this, QStringLiteral("验证失败，请重新下载并验证"),
                                           QStringLiteral("错误"), QMessageBox::Critical);
                           } else {
                               // -1 and -5 after the retry get the texts of the first
                               // attempt: silence would hide them.
                               ReportOfflineTask(*result);
                           }
                       });
               });
}

void ResultListPage::ReportOfflineTask(int result) {
    switch (result) {
        case 0:
            ShowMessage(this,
                        QStringLiteral("成功添加任务，请打开百度网盘进行查看\n"
                                       "若网盘里没有，请查看网盘里的离线下载任务列表"),
                        QStringLiteral("提示"), QMessageBox::Information);
            break;
        case -1:
            ShowMessage(this, QStringLiteral("种子被态度屏蔽或种子错误，无法下载"),
                        QStringLiteral("提示"), QMessageBox::Information);
            break;
        default:
            ShowMessage(this, QStringLiteral("百度网盘离线任务过多，需要开通百度vip"),
                        QStringLiteral("错误"), QMessageBox::Critical);
            break;
    }
}

void ResultListPage::OnCloudPlay() {
    const int mark = GetSelectionMark();
    const QString link = GetItemText(mark, 3);
    const QString name = GetItemText(mark, 0);
    if (m_bPlayerCreated && m_pPlayer && !link.isEmpty()) {
        // A server chose the name: as an argument of its own, "--script=x.lua" would be an
        // option of the player's, not a title.
        const QString placeholder = m_pPlayer->OptionLikeArgument(link, name);
        if (placeholder == u"{name}") {
            ShowMessage(this,
                        QStringLiteral("文件名以“-”开头，而播放命令中有一个参数以 {name} 开头，"
                                       "播放器会把这个文件名当作它的选项，所以没有启动播放器。\n\n"
                                       "请在“设置”中把 {name} 写进一个选项里，例如 "
                                       "--meta-title={name}，不要让它单独作为参数。"),
                        QStringLiteral("云播放"), QMessageBox::Warning);
            return;
        }
        if (!placeholder.isEmpty()) {
            ShowMessage(this,
                        QStringLiteral("链接以“-”开头，播放器会把它当作自己的选项，"
                                       "所以没有启动播放器。"),
                        QStringLiteral("云播放"), QMessageBox::Warning);
            return;
        }
    }
    if (!m_bPlayerCreated || !m_pPlayer || (!link.isEmpty() && !m_pPlayer->Play(link, name))) {
        // The title keeps the words users know; the text says what works here.
        ShowMessage(this,
                    QStringLiteral("请先安装迅雷影音\n\n"
                                   "在 Linux 上请安装一个播放器，例如 mpv（sudo apt install "
                                   "mpv）或 VLC；磁力链接可边下边播：再装 webtorrent。"
                                   "也可在“设置”中填写播放器或播放命令（环境变量 QUIMB_PLAYER）。"),
                    QStringLiteral("请先安装迅雷影音"), QMessageBox::Critical);
    }
}

void ResultListPage::OnClose() {
    m_pPlayer.reset();
}

bool ResultListPage::eventFilter(QObject* watched, QEvent* event) {
    // A double-click on a row plays the selection mark; on empty space it does nothing. The
    // list handles the click first (it may move the mark), then the command runs.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton &&
            m_list->indexAt(click->position().toPoint()).isValid())
            QMetaObject::invokeMethod(this, &ResultListPage::OnListDblClk, Qt::QueuedConnection);
    }
    // From the keyboard: Ctrl+C copies the links as 复制下载地址 does, Ctrl+F filters, Enter
    // plays.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            OnCommand(res::ID_COPY_LINK);
            return true;
        }
        if (key->matches(QKeySequence::Find)) {
            OnCommand(res::ID_FILTER);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            OnCommand(res::ID_CLOUD_PLAY);
            return true;
        }
    }
    if (watched == m_filterBar && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CloseFilter();
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_searchRunning &&
        m_searchRunning()) {
        OnCommand(res::ID_STOP_SEARCH);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
