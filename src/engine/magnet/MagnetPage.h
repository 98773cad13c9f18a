#pragma once

#include <QList>
#include <QString>

#include "engine/results/SearchResult.h"

// Bounds of one magnet search, whatever the site does: a site that goes silent or breaks after
// page 1 ends the search in bounded time with the rows found so far.
struct MagnetLimits {
    long timeLimitMs = 60000;  // the whole search, every page fetch included
    int failuresInARow = 3;    // pages that fail one after the other before giving up
};

// The address of result page n (1 for the first page) for keyword on host.
QString MagnetPageUrl(const QString& host, const QString& keyword, int page);

// Cuts every hit out of one page into hits while the search's list, holding row rows, has room
// (listFull is set when it has not); returns the row count after them. Every search starts
// where the cut stands, and a hit whose markers are not all found in the rest of the page ends
// the page's hits: a page costs time in proportion to its length, however it is broken.
int ScrapeMagnetPage(QStringView page, int row, QList<SearchResult>& hits, bool& listFull);

// The number of result pages announced by page 1, or 0 when it cannot be read.
int MagnetPageCount(QStringView page);
