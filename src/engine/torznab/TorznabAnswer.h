#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "engine/results/SearchResult.h"

// What a Torznab indexer's search answer holds: its items as typed rows, in the answer's
// order, and where the page stands in the whole list.
struct TorznabAnswer {
    QList<SearchResult> rows;
    int items = 0;                 // <item>s read, also those left out for want of a link
    std::optional<qint64> offset;  // newznab:response offset, when given
    std::optional<qint64> total;   // newznab:response total, when given
    // The indexer's own <error code=".." description=".."/> (a wrong key is 100).
    std::optional<int> errorCode;
    QString errorDescription;
    // Why the text is no answer at all (not XML, not an RSS feed); empty when it is one.
    QString unreadable;
};

// Reads an RSS 2.0 or RSS 1.0 feed with torznab:attr elements. Each item with a title and a
// link gives a row: the size from the "size" attribute, else <size>, else the enclosure's
// length; seeders (also as the sources) and peers; the "infohash" attribute when it is 40 hex
// digits; the link from "magneturl", else <link>, else the enclosure's url. At most maxRows
// rows are kept. Never throws, whatever the bytes.
TorznabAnswer ReadTorznabAnswer(const QByteArray& bytes, int maxRows);

// One category an indexer offers (top-level or a sub-category).
struct TorznabCategory {
    QString id;
    QString name;
    bool operator==(const TorznabCategory&) const = default;
};

// What a t=caps answer holds: the categories in the answer's order (each top-level one
// followed by its sub-categories), or the indexer's error, or why it is unreadable.
struct TorznabCaps {
    QList<TorznabCategory> categories;
    std::optional<int> errorCode;
    QString errorDescription;
    QString unreadable;
};
TorznabCaps ReadTorznabCaps(const QByteArray& bytes);
