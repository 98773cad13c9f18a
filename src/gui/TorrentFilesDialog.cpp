/*
 * A dialog that asks a metadata source for a torrent's files and lists them with their sizes.
 * Until the answer arrives, the status label shows swarm counts or the failure, and the table
 * stays hidden. The dialog owns the fetcher and cancels it on close. showMetadata fills the table,
 * and then reports the total size through sizeKnown.
 */
#include "gui/TorrentFilesDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/results/SearchResult.h"

namespace {

// A size cell that sorts by its bytes, not by its text.
class SizeItem : public QTableWidgetItem {
public:
    explicit SizeItem(qint64 bytes) : m_bytes(bytes) {
        // A negative size is shown as zero bytes in the text, while the tooltip and the sort use
        // the value as given.
        setText(ByteSizeText(static_cast<std::uint64_t>(std::max<qint64>(bytes, 0))));
        setToolTip(TorrentFilesDialog::tr("%L1 字节").arg(bytes));
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        // Only another SizeItem compares by bytes; any other item falls back to the text
        // comparison.
        if (const auto* size = dynamic_cast<const SizeItem*>(&other))
            return m_bytes < size->m_bytes;
        return QTableWidgetItem::operator<(other);
    }

private:
    qint64 m_bytes;
};

// A file's path as the screen may show it: it comes from peers, so control characters show as
// marks and bidirectional controls as their names.
QString ShownPath(const QString& path) {
    QString shown;
    shown.reserve(path.size());
    // Control characters are replaced with U+FFFD one UTF-16 unit at a time; bidirectional
    // controls are then made visible by WithVisibleBidiControls.
    for (const QChar c : path) shown += c.category() == QChar::Other_Control ? QChar(0xFFFD) : c;
    return WithVisibleBidiControls(shown);
}

}  // namespace

TorrentFilesDialog::TorrentFilesDialog(TorrentMetadataSource* fetcher, const QString& link,
                                       bool linkIsDownload, const QString& name, QWidget* parent)
    : QDialog(parent), m_fetcher(fetcher) {
    // The dialog deletes itself on close, and through setParent on the next line it takes the
    // fetcher with it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_fetcher->setParent(this);
    setWindowTitle(tr("文件列表 - %1").arg(WithVisibleBidiControls(name)));
    m_status = new QLabel(tr("正在获取种子信息…"), this);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_files = new QTableWidget(0, 2, this);
    m_files->setHorizontalHeaderLabels({tr("路径"), tr("大小")});
    m_files->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_files->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_files->verticalHeader()->hide();
    m_files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_files->setWordWrap(false);
    m_files->setTextElideMode(Qt::ElideMiddle);
    // The table stays hidden until showMetadata has rows to put in it.
    m_files->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_files, 1);
    layout->addWidget(buttons);
    resize(640, 420);

    connect(m_fetcher, &TorrentMetadataSource::swarmChanged, this, [this](int peers, int seeds) {
        m_status->setText(
            tr("正在获取种子信息…（已找到 %n 个节点，其中 %1 个做种）", nullptr, peers).arg(seeds));
    });
    connect(m_fetcher, &TorrentMetadataSource::fetched, this, &TorrentFilesDialog::showMetadata);
    connect(m_fetcher, &TorrentMetadataSource::failed, this,
            [this](const QString& reason, bool timedOut) {
                m_status->setText(timedOut ? tr("在时限内没有获取到种子信息")
                                           : tr("无法获取种子信息：%1").arg(reason));
            });
    // The fetch starts only after all three connections exist, so a signal sent during fetch
    // already reaches the dialog.
    m_fetcher->fetch(link, linkIsDownload);
}

TorrentFilesDialog::~TorrentFilesDialog() {
    // Closing ends the fetch: its torrent leaves the session at once.
    m_fetcher->cancel();
}

void TorrentFilesDialog::showMetadata(const TorrentMetadata& metadata) {
    setWindowTitle(tr("文件列表 - %1").arg(WithVisibleBidiControls(metadata.name)));
    QString status =
        tr("%n 个文件，共 %1", nullptr, static_cast<int>(metadata.fileCount))
            .arg(ByteSizeText(static_cast<std::uint64_t>(std::max<qint64>(metadata.totalSize, 0))));
    // Fewer listed files than fileCount means the list was cut short, and the status says how many
    // rows are shown.
    if (metadata.files.size() < metadata.fileCount)
        status += tr("（列出前 %n 个）", nullptr, static_cast<int>(metadata.files.size()));
    if (metadata.swarmSeen)
        status +=
            tr("；找到 %n 个节点，其中 %1 个做种", nullptr, metadata.peers).arg(metadata.seeds);
    m_status->setText(status);
    // Sorting is off while the table is filled, because with sorting on an item set into a row can
    // move it and mix the rows being filled.
    m_files->setSortingEnabled(false);
    m_files->setRowCount(static_cast<int>(metadata.files.size()));
    for (int row = 0; row < metadata.files.size(); ++row) {
        const TorrentFile& file = metadata.files[row];
        auto* path = new QTableWidgetItem(ShownPath(file.path));
        path->setToolTip(path->text());
        // The file's own index is kept in the item, so it stays with the row after the user
        // re-sorts the table.
        path->setData(Qt::UserRole, file.index);
        m_files->setItem(row, 0, path);
        m_files->setItem(row, 1, new SizeItem(file.size));
    }
    m_files->setSortingEnabled(true);
    m_files->show();
    // The total is passed on as received, without the clamp to zero that the status text applies.
    emit sizeKnown(metadata.totalSize);
}
