#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "engine/results/SearchResult.h"

// The rows of one search in the list's order. Rows are only ever appended, so a row's index
// stays its own for the whole search; the list on screen shares the store rather than copying
// it. Keeps an index of the links, so that the duplicate rule does not scan every row, and of
// the rows' content keys, so that a row of the same content finds the one it joins. Not locked:
// the thread of its search only.
class ResultStore {
public:
    int size() const { return static_cast<int>(m_rows.size()); }
    // The row at index, nullptr outside the rows.
    const SearchResult* at(int row) const;
    void clear();
    bool containsLink(const QString& link) const { return m_linkCount.contains(link); }
    // The row that holds content key (ContentKeyOf), -1 when none does.
    int rowOfContent(const QString& key) const { return m_contentRows.value(key, -1); }
    // Whether row fills every column of the list (name, size, sources, link).
    static bool hasEveryColumn(const SearchResult& row);
    // Appends row; with a content key, rowOfContent() finds it by that key from now on.
    void append(SearchResult row, const QString& contentKey = {});
    // Puts row in place of the row at index (0 <= index < size).
    void replace(int index, const SearchResult& row);
    QList<SearchResult> results() const { return {m_rows.begin(), m_rows.end()}; }

private:
    std::vector<SearchResult> m_rows;
    QHash<QString, int> m_linkCount;    // non-empty links and how often each occurs
    QHash<QString, int> m_contentRows;  // content key -> its row
};
