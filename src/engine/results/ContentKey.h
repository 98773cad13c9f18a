#pragma once

#include <QString>

#include "engine/results/SearchResult.h"

// What file a row's link stands for, independent of where it was found: "ed2k:", the eD2k hash
// (32 lower-case hex), "/" and the size in bytes of an ed2k://|file| link; "btih:" and the
// torrent's info hash (40 lower-case hex) of a magnet link's xt=urn:btih: (hex or base32).
// Empty when the link names no hash that can be read, and for every other link, whatever
// infoHash the row's source claims. The prefixes keep networks apart.
QString ContentKeyOf(const SearchResult& row);

// The other links a row keeps. They all fetch the same file (one hash, and for eD2k one size):
// a source that sends the file under thousands of links adds a few, not thousands.
inline constexpr qsizetype kMaxOtherLinks = 20;

// Whether text is exactly length ASCII hex digits (either case).
bool IsHexText(QStringView text, qsizetype length);

// Adds from's source counts (sources, complete sources, seeders, peers) to into's: a count
// either row has is summed, one that neither has stays unknown, and a sum stops at the
// largest value instead of wrapping.
void AddSourceCounts(SearchResult& into, const SearchResult& from);

// into takes in from, a row of the same content: the source counts added up (AddSourceCounts),
// and from's links kept among into's other links, each distinct link once, at most
// kMaxOtherLinks of them. into keeps its own link, name and engine.
void TakeInSameContent(SearchResult& into, const SearchResult& from);
