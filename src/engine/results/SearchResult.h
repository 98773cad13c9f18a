#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// One hit as the engines found it: typed values, not display texts.
struct SearchResult {
    QString name;
    std::optional<std::uint64_t> size;     // exact bytes (eD2k); none when the source gives a text
    QString siteSizeText;                  // the source's own size text (magnet site)
    std::optional<std::uint32_t> sources;  // eD2k only
    std::optional<std::uint32_t> completeSources;  // eD2k only
    std::optional<std::uint32_t> seeders;          // torrent indexers; sources holds them too
    std::optional<std::uint32_t> peers;            // torrent indexers
    QString infoHash;  // the torrent's btih as 40 lower-case hex digits, when the source gave it
    QString link;
    // Links of rows of the same content that this row took in (ContentKeyOf), each once and
    // none equal to link, in the order they came: what a merged row can also be fetched by.
    QStringList otherLinks;
    QString engine;  // the id of the engine that found it: "magnet", "ed2k"
    // The source gave link as the file's download (an indexer's item: a .torrent, or a redirect
    // to a magnet link), whatever its path says.
    bool linkIsDownload = false;
};

// What one row may hold, whatever its source sends: every engine's rows are made to fit these
// (FitResultRow), so that a search's memory has a bound.
namespace row_bounds {
inline constexpr qsizetype kMaxNameBytes = 499;      // a name's UTF-8 bytes
inline constexpr qsizetype kMaxLinkLength = 2048;    // a link's characters
inline constexpr qsizetype kMaxSizeTextLength = 64;  // the site's size text's characters
// The largest size a row knows: what JSON readers and qint64 columns carry exactly.
inline constexpr std::uint64_t kMaxSize = 0x7FFFFFFFFFFFFFFFull;
}  // namespace row_bounds

// name cut to row_bounds::kMaxNameBytes bytes of UTF-8, without a character that did not fit
// whole; shorter names come back as they are.
QString CutResultName(const QString& name);

// Makes row fit the row bounds: name and size text cut, a size above row_bounds::kMaxSize
// unknown, a magnet link that is too long shortened to its trackerless form. False when the
// link is still too long: a cut link opens nothing, so such a row is left out.
bool FitResultRow(SearchResult& row);

// The size column: the source's own size text when it gave one (magnet site), else "%.2fK/M/G"
// of the bytes.
QString ResultSizeText(const SearchResult& result);
// The sources column: the number for eD2k rows, empty for magnet rows.
QString ResultSourcesText(const SearchResult& result);
// The bytes to sort and filter by: the exact size, else what the site's text says.
std::optional<std::uint64_t> ResultBytes(const SearchResult& result);
// text as the list shows it: each bidirectional control character (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) as a visible mark such as "<U+202E>", so that a name cannot
// reorder itself on screen ("…exe" drawn as "…avi"). Only for display: links and names keep
// their characters everywhere else.
QString WithVisibleBidiControls(const QString& text);

// Bytes of a site's size text such as "864.50 MB", "1.2 GB", "700 KB" or "3.23G" (binary
// units); none when it cannot be read.
std::optional<std::uint64_t> ParseSizeText(QStringView text);

// "%.2f" of size in KiB, MiB or GiB with the unit letter: "700.00K", "3.23G".
QString ByteSizeText(std::uint64_t size);

Q_DECLARE_METATYPE(SearchResult)
