#include "gui/ResultListModel.h"

#include <QColor>
#include <QRegularExpression>
#include <algorithm>

#include "engine/search/RowConstraints.h"
#include "gui/RowColour.h"

namespace {

// An indexer's key in its download links (apikey=, jackett_apikey=) is for the program, not
// for whoever looks at the screen; the commands still use the whole link.
QString WithKeysMasked(QString links) {
    static const QRegularExpression key(QStringLiteral("([?&;](?:jackett_)?apikey=)[^&#\\s]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    return links.replace(key, QStringLiteral("\\1…"));
}

}  // namespace

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_size;
}

const SearchResult* ResultListModel::at(int row) const {
    if (row < 0 || row >= m_size) return nullptr;
    for (const std::vector<SearchResult>& chunk : m_chunks) {
        const auto size = static_cast<int>(chunk.size());
        if (row < size) return &chunk[static_cast<std::size_t>(row)];
        row -= size;
    }
    return nullptr;
}

void ResultListModel::insertChunked(int index, const QList<SearchResult>& rows) {
    if (m_chunks.empty()) m_chunks.emplace_back();
    // The chunk holding the row at index now; an append goes to the last chunk.
    std::size_t chunk = 0;
    int offset = index;
    while (chunk + 1 < m_chunks.size() && offset >= static_cast<int>(m_chunks[chunk].size())) {
        offset -= static_cast<int>(m_chunks[chunk].size());
        ++chunk;
    }
    std::vector<SearchResult>& target = m_chunks[chunk];
    target.insert(target.begin() + offset, rows.begin(), rows.end());
    m_size += static_cast<int>(rows.size());
    if (target.size() <= 2 * kChunkRows) return;
    // Too long: cut into chunks of kChunkRows.
    std::vector<std::vector<SearchResult>> pieces;
    for (std::size_t from = 0; from < target.size(); from += kChunkRows) {
        const auto begin = target.begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = target.begin() +
                         static_cast<std::ptrdiff_t>(std::min(from + kChunkRows, target.size()));
        pieces.emplace_back(std::make_move_iterator(begin), std::make_move_iterator(end));
    }
    const auto at = m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk);
    const auto after = m_chunks.erase(at);
    m_chunks.insert(after, std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kEngineColumn + 1;
}

QString ResultListModel::itemText(int row, int column) const {
    const SearchResult* result = at(row);
    if (result == nullptr) return {};
    switch (column) {
        case 0:
            return result->name;
        case 1:
            return ResultSizeText(*result);
        case 2:
            return ResultSourcesText(*result);
        case 3:
            return result->link;
        case kEngineColumn:
            return m_engineLabels.value(result->engine, result->engine);
        default:
            return {};
    }
}

QString ResultListModel::toolTip(int row, int column) const {
    const SearchResult* result = at(row);
    if (column != 3 || result == nullptr || result->otherLinks.isEmpty())
        return itemText(row, column);
    // The links of the rows of the same file this one took in: 复制下载地址 copies them too.
    return result->link + QStringLiteral("\n\n其他链接（同一文件）：\n") +
           result->otherLinks.join(u'\n');
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            // The texts come from servers; what the commands use stays as it came.
            return WithVisibleBidiControls(index.column() == 3 ? WithKeysMasked(itemText(row, 3))
                                                               : itemText(row, index.column()));
        case Qt::ToolTipRole: {
            QString tip =
                WithVisibleBidiControls(index.column() == 3 ? WithKeysMasked(toolTip(row, 3))
                                                            : toolTip(row, index.column()));
            if (const SearchResult* result = at(row)) {
                const UncheckedLimits unchecked = UncheckedLimitsOf(*result, m_constraints);
                if (unchecked.size) tip += QStringLiteral("\n大小未知：大小限制未能筛选此行");
                if (unchecked.sources) tip += QStringLiteral("\n来源数未知：最少来源未能筛选此行");
                if (unchecked.type) tip += QStringLiteral("\n扩展名不明：文件类型未能筛选此行");
            }
            return tip;
        }
        case Qt::ForegroundRole:
            // Read afresh on every paint: the rule depends on the row above.
            return QColor::fromRgb(
                rowTextColour(itemText(row, 0), itemText(row - 1, 0), itemText(row, 2)));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > kEngineColumn) return {};
    // The heading in full also as a tooltip: the sources column's is wider than the column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromUtf16(section == kEngineColumn ? kEngineColumnHeading.heading
                                                           : kResultColumns[section].heading);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ResultListModel::insertResults(int index, const QList<SearchResult>& rows) {
    insertBlocks({RowBlock{index, rows}});
}

void ResultListModel::insertBlocks(const std::vector<RowBlock>& blocks) {
    emit batchStarted();
    // Where each block's rows are once the batch is in: runs of rows (a block, or part of one
    // that a later block went into), each moved down by every later block that goes in at or
    // above it. Only the batch's own runs are touched, never the rows of before.
    std::vector<Run>& runs = m_runs;
    runs.clear();
    runs.reserve(2 * blocks.size());  // a block adds its run and splits at most one
    for (const RowBlock& block : blocks) {
        if (block.rows.isEmpty()) continue;
        const int index = insertPosition(block.index);
        const int count = static_cast<int>(block.rows.size());
        beginInsertRows({}, index, index + count - 1);
        insertChunked(index, block.rows);
        endInsertRows();
        const std::size_t before = runs.size();
        for (std::size_t i = 0; i < before; ++i) {
            Run& run = runs[i];
            if (index <= run.row) {
                run.row += count;
            } else if (index < run.row + run.count) {
                // Into the middle of the run: its tail goes on after the new rows.
                const int head = index - run.row;
                runs.push_back({index + count, run.count - head, run.first + head});
                run.count = head;
            }
        }
        runs.push_back({index, count, block.rows.constData()});
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.row < b.row; });
    std::vector<AddedRow> added;
    std::size_t incoming = 0;
    for (const Run& run : runs) incoming += static_cast<std::size_t>(run.count);
    added.reserve(incoming);
    for (const Run& run : runs)
        for (int i = 0; i < run.count; ++i) added.push_back({run.row + i, run.first + i});
    emit rowsAdded(added);
    // The colour of a row depends on the name above it: the row under each run of new rows.
    for (std::size_t i = 0; i < added.size(); ++i) {
        const int below = added[i].row + 1;
        const bool runEnds = i + 1 == added.size() || added[i + 1].row != below;
        if (runEnds && below < m_size) emit dataChanged(index(below, 0), index(below, 3));
    }
}

void ResultListModel::replaceRow(int index, const SearchResult& row) {
    if (index < 0 || index >= m_size) return;
    int offset = index;
    for (std::vector<SearchResult>& chunk : m_chunks) {
        const auto size = static_cast<int>(chunk.size());
        if (offset < size) {
            chunk[static_cast<std::size_t>(offset)] = row;
            break;
        }
        offset -= size;
    }
    emit rowReplaced(index);
    emit dataChanged(this->index(index, 0), this->index(index, kEngineColumn));
}

void ResultListModel::clear() {
    beginResetModel();
    m_chunks.clear();
    m_size = 0;
    endResetModel();
}
