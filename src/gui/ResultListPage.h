#pragma once

#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "gui/PlayerLauncher.h"
#include "gui/ResultListModel.h"
#include "gui/ShownResultModel.h"

class BackgroundJob;
class BaiduSession;
class QLineEdit;
class QMenu;
class QTableView;

// The result list page (tab "搜索"): the four-column list, its context menu and the commands
// that act on the row at the selection mark.
class ResultListPage : public QWidget {
    Q_OBJECT
public:
    explicit ResultListPage(QWidget* parent = nullptr);
    ~ResultListPage() override;

    // The player and its command templates; before OnInitDialog.
    void SetPlayerSettings(const PlayerSettings& settings) { m_playerSettings = settings; }
    // Creates the player stand-in; whether it exists is decided here, once.
    void OnInitDialog();
    // Grid lines, movable columns, full-row selection, then the four columns.
    void SetupList();

    // The engines' index of the row where the user last made a selection, -1 when there is
    // none. Sorting and filtering move the row on screen, not this index.
    int GetSelectionMark() const;
    QString GetItemText(int row, int column) const { return m_model.GetItemText(row, column); }

    // The popup "列表菜单": 云播放, 下载到百度网盘, 复制下载地址, each carrying its command id,
    // 停止搜索 while a search runs, and after a separator 筛选 (the filter bar).
    std::unique_ptr<QMenu> LoadListMenu();
    // Runs the command id of the list menu.
    void OnCommand(int id);

    void OnListRClick();
    void OnListDblClk();
    void OnCopyLink();
    void OnOfflineDownload();
    void OnCloudPlay();
    void OnClose();
    // The filter bar under the list (Ctrl+F): shown and focused; closing it shows every row.
    void OpenFilter();
    void CloseFilter();
    bool IsFilterOpen() const;
    // The list fills the page, the filter bar when open a line under it. On every resize, also
    // while the page is hidden.
    void LayOut();

    // While running() says a search runs, the menu offers "停止搜索" and Escape in the list
    // stops it with stop().
    void SetSearchStop(std::function<bool()> running, std::function<void()> stop) {
        m_searchRunning = std::move(running);
        m_stopSearch = std::move(stop);
    }

    // The main window's Baidu account, which the offline download uses, and the job its
    // exchanges run on (one at a time with the login's).
    void SetBaiduSession(BaiduSession* session, BackgroundJob* job) {
        m_baidu = session;
        m_job = job;
    }

    // The engines' rows, in their order.
    ResultListModel& model() { return m_model; }
    // The rows as shown: sorted and filtered.
    ShownResultModel& shown() { return m_shown; }

    QTableView* m_list = nullptr;  // control 1002
    QLineEdit* m_filterBar = nullptr;
    std::unique_ptr<PlayerLauncher> m_pPlayer;
    bool m_bPlayerCreated = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kRepaintMs = 40;

    void OnHeaderClicked(int column);

    ResultListModel m_model;
    ShownResultModel m_shown{m_model};
    std::optional<PlayerSettings> m_playerSettings;  // none: QUIMB_PLAYER when the page starts
    QTimer m_repaintTimer;
    QPersistentModelIndex m_selectionMark;
    void ReportOfflineTask(int result);

    BaiduSession* m_baidu = nullptr;
    BackgroundJob* m_job = nullptr;
    std::function<bool()> m_searchRunning;
    std::function<void()> m_stopSearch;
};
