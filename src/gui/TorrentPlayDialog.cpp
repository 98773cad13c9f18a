/*
 * Runs a torrent stream play in a window and hands the served stream to an external player
 * process. The constructor builds the labels, progress bar and stop button, wires the play's
 * signals, then starts the play: started leads to startPlayer and stateChanged leads to showState.
 * The player's exit and 停止 both close the window, which deletes it. Its destructor stops the play
 * once through stopPlay and ends a player that is still running.
 */
#include "gui/TorrentPlayDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/results/SearchResult.h"
#include "engine/settings/StreamPlayer.h"

namespace {

QString BytesText(qint64 bytes) {
    // Negative counts are clamped to 0 before the unsigned cast, so -1 prints as 0 bytes rather
    // than as a huge size.
    return ByteSizeText(static_cast<std::uint64_t>(std::max<qint64>(bytes, 0)));
}

}  // namespace

TorrentPlayDialog::TorrentPlayDialog(TorrentStreamPlay* play, const TorrentPlayRequest& request,
                                     const QString& player, const QString& name, QWidget* parent)
    : QDialog(parent), m_play(play), m_player(player), m_name(name) {
    // Closing deletes the dialog, and its destructor is what stops the play and the player.
    setAttribute(Qt::WA_DeleteOnClose);
    // The play becomes a child of the dialog and is destroyed with it.
    m_play->setParent(this);
    setWindowTitle(tr("云播放 - %1").arg(WithVisibleBidiControls(name)));
    m_state = new QLabel(tr("正在获取种子信息…"), this);
    m_state->setWordWrap(true);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->hide();
    m_ready = new QProgressBar(this);
    // The range counts thousandths of the file, and the format's %p still shows a percentage, so a
    // value of 250 reads as 25%.
    m_ready->setRange(0, 1000);
    m_ready->setValue(0);
    m_ready->setFormat(tr("已就绪 %p%"));
    m_stop = new QPushButton(tr("停止"), this);
    m_stop->setToolTip(tr("停止下载并关闭播放器"));
    connect(m_stop, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_stop, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addWidget(m_ready);
    layout->addWidget(m_notice);
    layout->addWidget(buttons);
    setMinimumWidth(460);

    connect(m_play, &TorrentStreamPlay::started, this, &TorrentPlayDialog::startPlayer);
    connect(m_play, &TorrentStreamPlay::stateChanged, this, &TorrentPlayDialog::showState);
    connect(m_play, &TorrentStreamPlay::notice, this, [this](const QString& text) {
        m_notice->setText(text);
        m_notice->show();
    });
    connect(m_play, &TorrentStreamPlay::failed, this,
            [this](const QString& reason, TorrentStreamFailure failure) {
                m_state->setText(failure == TorrentStreamFailure::TimedOut
                                     ? tr("在时限内没有获取到种子信息，未能播放")
                                     : tr("无法播放：%1").arg(reason));
                m_stop->setText(tr("关闭"));
            });
    // The player's end is the play's end.
    connect(&m_process, &QProcess::finished, this, [this] { close(); });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start is handled here; the player's normal exit reaches close()
        // through finished.
        if (error != QProcess::FailedToStart) return;
        stopPlay();
        m_state->setText(tr("无法启动播放器：%1").arg(m_process.errorString()));
        m_stop->setText(tr("关闭"));
    });
    m_play->start(request);
}

TorrentPlayDialog::~TorrentPlayDialog() {
    stopPlay();
    if (m_process.state() != QProcess::NotRunning) {
        // Disconnected first, so the player's finished signal cannot call close() on a dialog that
        // is being destroyed.
        m_process.disconnect(this);
        m_process.terminate();
        // After terminate the player gets 2 s to exit; then it is killed and given 1 s more.
        if (!m_process.waitForFinished(2000)) m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void TorrentPlayDialog::stopPlay() {
    // Stops at most once, because the destructor calls this again after a failure has already
    // stopped the play.
    if (m_stopped) return;
    m_stopped = true;
    m_play->stop();
}

void TorrentPlayDialog::startPlayer(const QUrl& url, const TorrentStreamFile& file) {
    m_url = url;
    QString error;
    StreamPlayerSettings settings;
    settings.program = m_player;
    // A file without a name falls back to the row's name for the player's title.
    const QString title = file.name.isEmpty() ? m_name : file.name;
    const QStringList command = StreamPlayerCommand(settings, url, title, &error);
    // An empty command means no player command could be built; error then holds why, and the play
    // is stopped.
    if (command.isEmpty()) {
        stopPlay();
        m_state->setText(tr("无法启动播放器：%1").arg(error));
        m_stop->setText(tr("关闭"));
        return;
    }
    m_state->setText(tr("正在播放：%1").arg(WithVisibleBidiControls(file.path)));
    m_process.setProgram(command.first());
    m_process.setArguments(command.mid(1));
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    emit playerStarted(command);
}

void TorrentPlayDialog::showState(const TorrentStreamState& state) {
    // After a stop, late state updates would overwrite the failure text, so they are ignored.
    if (m_stopped) return;
    if (!state.metadata) {
        m_state->setText(tr("正在获取种子信息…（已找到 %n 个节点）", nullptr, state.peersFound));
        return;
    }
    QString text = state.buffering ? tr("缓冲中…") : tr("播放中");
    text += tr("　节点 %1（做种 %2）　%3/s　已就绪 %4 / %5")
                .arg(state.peers)
                .arg(state.seeds)
                .arg(BytesText(state.downloadRate), BytesText(state.readyBytes),
                     BytesText(state.fileSize));
    m_state->setText(text);
    // The guard keeps a size of 0 from being divided by. For example, 50 MB ready of 200 MB gives
    // 250, which shows as 25%.
    if (state.fileSize > 0)
        m_ready->setValue(static_cast<int>(state.readyBytes * 1000 / state.fileSize));
}
