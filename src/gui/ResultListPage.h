#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "gui/PlayerLauncher.h"
#include "gui/ResultListModel.h"
#include "gui/ShownResultModel.h"

class BackgroundJob;
class BaiduSession;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class TorrentMetadataSource;
class TorrentStreamPlay;
class TorrentPlayDialog;
struct TorrentPlayRequest;
class SendToMenu;
class TorrentFilesDialog;

// The result list page (tab "搜索"): the four-column list, the filter bar under it, and the
// commands that act on the row at the selection mark, each a QAction shared by the list's menu
// and the list's keys.
class ResultListPage : public QWidget {
    Q_OBJECT
public:
    explicit ResultListPage(QWidget* parent = nullptr);
    ~ResultListPage() override;

    // Looks for the player cloud play starts, with settings; again whenever they change.
    void findPlayer(const PlayerSettings& settings = PlayerSettings::fromEnvironment());
    // Whether the last findPlayer found something that can play.
    bool hasPlayer() const { return m_hasPlayer; }

    // The engines' index of the row where the user last made a selection, -1 when there is
    // none. Sorting and filtering move the row on screen, not this index.
    int selectionMark() const;
    QString itemText(int row, ResultListModel::Column column) const {
        return m_model.itemText(row, column);
    }

    // The popup "列表菜单": 云播放, 下载到百度网盘, 复制下载地址, 停止搜索 while a search runs, and
    // after a separator 筛选 (the filter bar).
    std::unique_ptr<QMenu> createListMenu();

    // 复制下载地址: the selected rows' links, one per line; a row that took in rows of the same
    // file adds their links after its own.
    void copyLink();
    // 用下载工具打开 (Ctrl+O): each selected download link (KindOfLink) to the
    // desktop's program for its kind, one start per link; when a kind has none, a box says what
    // to install and nothing starts. Other links are never handed over: a box names them.
    void openInDownloader();
    void offlineDownload();
    // 云播放: the mark's link to the player, when it is a download link; a box says why not.
    void cloudPlay();
    // The filter bar under the list (Ctrl+F): shown and focused; closing it shows every row.
    void openFilter();
    void closeFilter();
    bool isFilterOpen() const;

    // The window's 停止搜索: in the list's menu while it is enabled, and on Escape in the list.
    void setStopAction(QAction* stop);
    // The main window's Baidu account, which the offline download uses, and the job its
    // exchanges run on (one at a time with the login's).
    void setBaiduSession(BaiduSession* session, BackgroundJob* job);
    // The download servers' "发送到" in the list's menu, and Ctrl+D for the first of them.
    void setSendTo(SendToMenu* sendTo);
    // What 文件列表 fetches a torrent's metadata with: a new fetcher, owned by its parent.
    void setMetadataFetchers(std::function<TorrentMetadataSource*(QObject* parent)> make) {
        m_makeFetcher = std::move(make);
    }
    // What 云播放 of a torrent plays it with, when no magnet command is set: a new play, owned
    // by its parent, and the request for a link.
    void setTorrentPlays(std::function<TorrentStreamPlay*(QObject* parent)> make,
                         std::function<TorrentPlayRequest(const QString& link)> request) {
        m_makePlay = std::move(make);
        m_playRequest = std::move(request);
    }
    // 文件列表 (Ctrl+I): what the magnet or .torrent link at the selection mark holds, in a
    // window of its own; the row shows the torrent's real size once it is known.
    void showTorrentFiles();
    QAction* torrentFilesAction() const { return m_filesAction; }

    // The engines' rows, in their order.
    ResultListModel& model() { return m_model; }
    // The rows as shown: sorted and filtered.
    ShownResultModel& shown() { return m_shown; }
    QTableView* list() const { return m_list; }
    QLineEdit* filterBar() const { return m_filterBar; }
    QLabel* filterCount() const { return m_filterCount; }
    // A line shown in the middle of the list while it has no rows; empty: none.
    void setEmptyHint(const QString& text);
    QString emptyHint() const;
    bool isEmptyHintShown() const;

    QAction* playAction() const { return m_playAction; }
    QAction* downloadAction() const { return m_downloadAction; }
    QAction* copyLinkAction() const { return m_copyLinkAction; }
    QAction* openInDownloaderAction() const { return m_openAction; }
    QAction* filterAction() const { return m_filterAction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kRepaintMs = 40;

    void setUpList();
    void createActions();
    void onHeaderClicked(int column);
    void showFilterCount();
    void showEmptyHint();
    void reportOfflineTask(int result);
    // The selected rows (the engines' indexes) in the order shown; the mark's when fewer than
    // two are selected.
    QList<int> selectedRows() const;
    // Their links, in the same order.
    QStringList selectedLinks() const;
    // What a download tool or a player may be given of the row's link.
    LinkKind downloadKindOf(int row) const;

    ResultListModel m_model;
    ShownResultModel m_shown{m_model};
    QTableView* m_list = nullptr;
    QLineEdit* m_filterBar = nullptr;
    QLabel* m_filterCount = nullptr;
    QLabel* m_emptyHint = nullptr;
    QAction* m_playAction = nullptr;
    QAction* m_downloadAction = nullptr;
    QAction* m_copyLinkAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_filterAction = nullptr;
    QAction* m_stopAction = nullptr;
    PlayerLauncher m_player;
    bool m_hasPlayer = false;
    QTimer m_repaintTimer;
    QPersistentModelIndex m_selectionMark;
    BaiduSession* m_baidu = nullptr;
    BackgroundJob* m_job = nullptr;
    SendToMenu* m_sendTo = nullptr;
    std::function<TorrentMetadataSource*(QObject*)> m_makeFetcher;
    QAction* m_filesAction = nullptr;
    std::function<TorrentStreamPlay*(QObject*)> m_makePlay;
    std::function<TorrentPlayRequest(const QString&)> m_playRequest;
};
