#include "engine/results/ResultStore.h"

#include <QSet>

std::pair<std::size_t, int> ResultStore::locate(int row) const {
    std::size_t chunk = 0;
    while (row >= static_cast<int>(m_chunks[chunk].size())) {
        row -= static_cast<int>(m_chunks[chunk].size());
        ++chunk;
    }
    return {chunk, row};
}

const SearchResult* ResultStore::at(int row) const {
    if (row < 0 || row >= m_size) return nullptr;
    const auto [chunk, offset] = locate(row);
    return &m_chunks[chunk][static_cast<std::size_t>(offset)];
}

void ResultStore::insertOne(int index, const SearchResult& row) {
    if (m_chunks.empty()) m_chunks.emplace_back();
    // An append goes to the last chunk; anything else to the chunk holding that row now.
    auto [chunk, offset] =
        index == m_size ? std::pair{m_chunks.size() - 1, static_cast<int>(m_chunks.back().size())}
                        : locate(index);
    std::vector<SearchResult>& rows = m_chunks[chunk];
    rows.insert(rows.begin() + offset, row);
    if (rows.size() > 2 * kChunkRows) {
        std::vector<SearchResult> upper(std::make_move_iterator(rows.begin() + kChunkRows),
                                        std::make_move_iterator(rows.end()));
        rows.resize(kChunkRows);
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk) + 1,
                        std::move(upper));
    }
    ++m_size;
    if (!row.link.isEmpty()) ++m_linkCount[row.link];
}

void ResultStore::clear() {
    m_chunks.clear();
    m_size = 0;
    m_linkCount.clear();
}

QList<SearchResult> ResultStore::newRows(const QList<SearchResult>& candidates) const {
    QList<SearchResult> kept;
    QSet<QString> keptLinks;
    for (const SearchResult& row : candidates) {
        if (!hasEveryColumn(row)) continue;
        if (m_linkCount.contains(row.link) || keptLinks.contains(row.link)) continue;
        keptLinks.insert(row.link);
        kept.append(row);
    }
    return kept;
}

bool ResultStore::hasEveryColumn(const SearchResult& row) {
    return !row.name.isEmpty() && !row.link.isEmpty() && !ResultSizeText(row).isEmpty() &&
           !ResultSourcesText(row).isEmpty();
}

void ResultStore::replace(int index, const SearchResult& row) {
    const auto [chunk, offset] = locate(index);
    SearchResult& old = m_chunks[chunk][static_cast<std::size_t>(offset)];
    if (old.link != row.link) {
        if (!old.link.isEmpty()) {
            auto count = m_linkCount.find(old.link);
            if (--*count == 0) m_linkCount.erase(count);
        }
        if (!row.link.isEmpty()) ++m_linkCount[row.link];
    }
    old = row;
}

int ResultStore::insert(int index, const QList<SearchResult>& rows) {
    index = insertPosition(index);
    int at = index;
    for (const SearchResult& row : rows) insertOne(at++, row);
    return index;
}

QList<SearchResult> ResultStore::results() const {
    QList<SearchResult> all;
    all.reserve(m_size);
    for (const auto& rows : m_chunks) all.append(QList<SearchResult>(rows.begin(), rows.end()));
    return all;
}
