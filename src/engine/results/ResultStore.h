#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "engine/results/SearchResult.h"

// The results of one search in the list's order, with the semantics of a list control: an
// insert past the end appends, reads outside the rows find nothing. Keeps an index of the links
// so the duplicate test does not scan every row. Not locked.
//
// Sessions insert at positions anywhere in the list, so the rows live in chunks of at most
// kChunkRows: an insert moves the rest of one chunk, never the rest of the list.
class ResultStore {
public:
    int size() const { return m_size; }
    // Where an insert at index goes: a list control appends past the end (and before it).
    int insertPosition(int index) const { return index < 0 || index > m_size ? m_size : index; }
    // The row at index, nullptr outside the rows.
    const SearchResult* at(int row) const;
    void clear();
    bool containsLink(const QString& link) const { return m_linkCount.contains(link); }
    // Of candidates, those a server's answer adds: every column non-empty, and a link neither in
    // the store nor in an earlier candidate that is kept.
    QList<SearchResult> newRows(const QList<SearchResult>& candidates) const;
    // Whether row fills every column of the list (name, size, sources, link).
    static bool hasEveryColumn(const SearchResult& row);
    // Inserts rows at index, index + 1, ...; returns where the first went (past the end appends).
    int insert(int index, const QList<SearchResult>& rows);
    // Puts row in place of the row at index (0 <= index < size).
    void replace(int index, const SearchResult& row);
    QList<SearchResult> results() const;

private:
    static constexpr int kChunkRows = 512;

    // The chunk holding row (0 <= row < size) and the row's offset in it.
    std::pair<std::size_t, int> locate(int row) const;
    void insertOne(int index, const SearchResult& row);

    std::vector<std::vector<SearchResult>> m_chunks;
    int m_size = 0;
    QHash<QString, int> m_linkCount;  // non-empty links and how often each occurs
};
