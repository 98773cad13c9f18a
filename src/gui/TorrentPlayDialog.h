#pragma once

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QUrl>

#include "engine/search/TorrentTools.h"

class QLabel;
class QProgressBar;
class QPushButton;

// 云播放 of a torrent: its file downloaded while the player reads it from a local address.
// The window shows how the play goes (fetching the metadata, buffering, peers, speed, how much
// is ready) with 停止; the torrent stops when the player exits, on 停止, or when the window
// closes.
class TorrentPlayDialog : public QDialog {
    Q_OBJECT
public:
    // Takes play over and starts it on request; the stream goes to player (a program on PATH
    // or a path; empty: the first known player).
    TorrentPlayDialog(TorrentStreamPlay* play, const TorrentPlayRequest& request,
                      const QString& player, const QString& name, QWidget* parent = nullptr);
    ~TorrentPlayDialog() override;

    QLabel* stateLabel() const { return m_state; }
    QPushButton* stopButton() const { return m_stop; }
    // The stream's address once it is served; empty before.
    QUrl streamUrl() const { return m_url; }

signals:
    // The player was started with command (program first).
    void playerStarted(const QStringList& command);

private:
    void startPlayer(const QUrl& url, const TorrentStreamFile& file);
    void showState(const TorrentStreamState& state);
    void stopPlay();

    TorrentStreamPlay* m_play;
    QString m_player;
    QString m_name;
    QUrl m_url;
    QProcess m_process;
    QLabel* m_state = nullptr;
    QLabel* m_notice = nullptr;
    QProgressBar* m_ready = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_stopped = false;
};
