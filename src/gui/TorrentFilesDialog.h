#pragma once

#include <QDialog>
#include <QString>

#include "engine/search/TorrentTools.h"

class QLabel;
class QTableWidget;

// 文件列表: what a magnet or .torrent link holds, fetched from its swarm without downloading
// any content. While the metadata comes it shows "正在获取种子信息…" and the peers found so
// far; then the files (path and size, sortable), the total, the peers and the seeds. It can be
// closed at any time: the fetch ends with it.
class TorrentFilesDialog : public QDialog {
    Q_OBJECT
public:
    // Takes fetcher over and starts it on link; name is the row's, for the title.
    TorrentFilesDialog(TorrentMetadataSource* fetcher, const QString& link, bool linkIsDownload,
                       const QString& name, QWidget* parent = nullptr);
    ~TorrentFilesDialog() override;

    QLabel* statusLabel() const { return m_status; }
    QTableWidget* fileTable() const { return m_files; }

signals:
    // The metadata came: the torrent's real size, for the row it was asked for.
    void sizeKnown(qint64 bytes);

private:
    void showMetadata(const TorrentMetadata& metadata);

    TorrentMetadataSource* m_fetcher;
    QLabel* m_status = nullptr;
    QTableWidget* m_files = nullptr;
};
