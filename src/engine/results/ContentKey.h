#pragma once

#include <QString>

#include "engine/results/SearchResult.h"

// What file a row stands for, independent of where it was found: "ed2k:" and the eD2k hash
// (32 lower-case hex) of an ed2k://|file| link; "btih:" and the torrent's info hash (40
// lower-case hex) of a magnet link's xt=urn:btih: (hex or base32), else of the row's infoHash.
// Empty when the row names no hash that can be read. The prefixes keep networks apart.
QString ContentKeyOf(const SearchResult& row);

// Whether text is exactly length ASCII hex digits (either case).
bool IsHexText(QStringView text, qsizetype length);

// Adds from's source counts (sources, complete sources, seeders, peers) to into's: a count
// either row has is summed, one that neither has stays unknown, and a sum stops at the
// largest value instead of wrapping.
void AddSourceCounts(SearchResult& into, const SearchResult& from);
