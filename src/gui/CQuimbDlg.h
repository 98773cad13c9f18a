#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <memory>

#include "engine/baidu/BaiduSession.h"
#include "engine/ed2k/Ed2kServerSession.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/magnet/MagnetPage.h"
#include "engine/net/HttpSettings.h"
#include "engine/settings/ServiceHosts.h"
#include "gui/DialogUnits.h"

class BackgroundJob;
class Ciedlg;
class Clistdlg;
class QAction;
class QLineEdit;
class QTimer;
class EngineHost;
class Search;
class StartupRun;
struct SearchProgress;
class StoredSettings;
struct SearchOutcome;
class TabControl;

// The main window: keyword box, engine choice, Search, count text, Baidu login boxes and the
// tab control with the ad page and the result list page.
class CQuimbDlg : public QDialog {
    Q_OBJECT
public:
    // hosts, the eD2k time limits and the HTTP settings (User-Agent included) of everything the
    // window fetches.
    explicit CQuimbDlg(ServiceHosts hosts, Ed2kLimits ed2kLimits = {}, HttpSettings http = {},
                       QWidget* parent = nullptr);
    // The bounds of a magnet search (the settings file's time limit).
    void UseMagnetLimits(const MagnetLimits& limits) { m_magnetLimits = limits; }
    ~CQuimbDlg() override;

    // The settings file the window restores its state from and saves it to on closing, and
    // whose dialog its menu offers; none (the default) remembers nothing. Before DoModal.
    void UseSettings(StoredSettings* settings) { m_settings = settings; }
    void OnSettings();

    // Initialises the window, then runs it modally while the start-up sequence runs off the
    // window's thread. Returns the dialog's result.
    int DoModal();
    // DoModal up to the point where the window is shown: the start-up sequence is under way.
    bool PrepareToRun();
    // The initialisation steps in order; starts the start-up sequence.
    void OnInitDialog();
    // The start-up sequence has ended and what it brought is applied.
    bool StartupDone() const { return m_startupDone; }

    void OnSearch();
    // Stops the running search (list menu, Escape in the list, the window's menu): its threads
    // end, the rows shown stay, and the count text says the search was stopped.
    void OnStopSearch();
    // Searches keyword as soon as the window runs (a keyword given on the command line).
    void SearchAtStart(const QString& keyword) { m_startKeyword = keyword; }
    void OnLogin();
    void OnSysCommand(int id);
    void OnTabSelChanging(int currentIndex);
    void OnSize(int cx, int cy);
    // Enter in the keyword, user name and password boxes. Returns true when consumed.
    bool PreTranslateMessage(int focusId);

    // Selects tab "搜索" by program and shows the result page.
    void ShowResultsTab();
    QWidget* GetDlgItem(int id) const { return m_controls.value(id); }
    // The user took the offered update: the window ends once the start-up sequence has.
    bool EndedDuringInit() const { return m_endDialogOk; }
    bool IsSearching() const;
    const ServerTable& serverTable() const { return m_serverTable; }

    // Ends a running search: cancels it and joins its threads, which never wait for the window.
    void EndSearch();

    QIcon m_hIcon;
    TabControl* m_tab;
    Ciedlg* m_adPage;
    Clistdlg* m_listPage;
    BaiduSession m_baidu;

public slots:
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    QWidget* AddControl(int id, QWidget* control, int x, int y, int w, int h);

    // What the start-up sequence brings, in its order.
    void NavigateAdPage(const QString& address);
    void OfferUpdate(const QString& published, const QString& archiveUrl);
    void ReportFailure(const QString& host, const QString& reason);
    void OnStartupFinished(const ServerTable& servers, bool stoppedEarly);

    ServiceHosts m_hosts;
    DialogUnits m_units;  // of the window's font
    QHash<int, QWidget*> m_controls;
    BackgroundJob* m_job = nullptr;  // the login's and the offline download's exchanges
    QAction* m_aboutAction = nullptr;
    QAction* m_stopAction = nullptr;  // in the window's menu while a search runs
    void OnSearchFinished(const SearchOutcome& outcome);
    void OnSearchProgress(const SearchProgress& progress);
    EngineHost& Engines();
    // Why the current search found nothing when it could not ask: empty when it could.
    QString UnreachableText(const SearchOutcome& outcome) const;
    void RestoreState();
    // Returns why the settings file could not be written, empty when it was.
    QString SaveState();
    void SetLoginControlsEnabled(bool enabled);

    ServerTable m_serverTable;
    Ed2kLimits m_ed2kLimits;
    MagnetLimits m_magnetLimits;
    HttpSettings m_http;
    std::unique_ptr<StartupRun> m_startup;
    std::unique_ptr<EngineHost> m_engines;  // made at the first search, with the settings then
    std::unique_ptr<Search> m_search;
    QTimer* m_captionTimer = nullptr;  // cycles the Search button's caption while one runs
    int m_captionStep = 0;
    int m_batches = 0;         // the current search's batches shown in the count text
    int m_searchId = 0;        // of the current search: signals of earlier ones are passed over
    bool m_searching = false;  // from the Search command until the search's finished signal
    QSize m_templateSize;      // the template's size in the window's font
    QSize m_initialSize;
    bool m_sizedByUser = false;
    bool m_endDialogOk = false;
    bool m_startupDone = false;
    QString m_startKeyword;
    QString m_serviceFailure;  // the service host, when the start-up could not reach it
    StoredSettings* m_settings = nullptr;
    bool m_saveFailureSaid = false;
    QString m_loginName;  // the user name of the last login
};
