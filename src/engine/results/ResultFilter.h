#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "engine/results/SearchResult.h"

// What the filter bar narrows the shown rows to: names holding every word typed (case does not
// matter) and, optionally, size bounds written "size>700M", "size<4G", "size>=1.5G" or
// "size<=700 MB" in the units of the size texts. A row whose size cannot be read passes no bound.
struct ResultFilter {
    QStringList words;
    std::optional<std::uint64_t> above;  // bytes must be greater (or equal when aboveOrEqual)
    std::optional<std::uint64_t> below;  // bytes must be smaller (or equal when belowOrEqual)
    bool aboveOrEqual = false;
    bool belowOrEqual = false;

    static ResultFilter parse(const QString& text);
    bool isEmpty() const { return words.isEmpty() && !above && !below; }
    bool matches(const SearchResult& result) const;
};
