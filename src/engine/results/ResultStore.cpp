#include "engine/results/ResultStore.h"

const SearchResult* ResultStore::at(int row) const {
    if (row < 0 || row >= size()) return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

void ResultStore::clear() {
    m_rows.clear();
    m_linkCount.clear();
    m_contentRows.clear();
}

bool ResultStore::hasEveryColumn(const SearchResult& row) {
    return !row.name.isEmpty() && !row.link.isEmpty() && !ResultSizeText(row).isEmpty() &&
           !ResultSourcesText(row).isEmpty();
}

void ResultStore::append(SearchResult row, const QString& contentKey) {
    if (!row.link.isEmpty()) ++m_linkCount[row.link];
    if (!contentKey.isEmpty()) m_contentRows.insert(contentKey, size());
    m_rows.push_back(std::move(row));
}

void ResultStore::replace(int index, const SearchResult& row) {
    SearchResult& old = m_rows[static_cast<std::size_t>(index)];
    if (old.link != row.link) {
        if (!old.link.isEmpty()) {
            auto count = m_linkCount.find(old.link);
            if (--*count == 0) m_linkCount.erase(count);
        }
        if (!row.link.isEmpty()) ++m_linkCount[row.link];
    }
    old = row;
}
