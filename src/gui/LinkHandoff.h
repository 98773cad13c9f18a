#pragma once

#include <QString>
#include <QStringList>

#include "engine/results/LinkKind.h"

// Hands a link to the program the desktop opens its scheme with (a torrent client for magnet
// links, an eD2k client for ed2k links). The desktop's choice is asked of xdg-mime, which reads
// the same mimeapps.list files as xdg-open; the program is then started from its desktop entry
// with the link as one argument, untouched: an ed2k link is not a valid URL ("|" in its host),
// so it cannot go through QUrl, and xdg-open 1.1.3 takes "ed2k:…" for a file name.
namespace link_handoff {

// The desktop entry (a .desktop file's path) registered for scheme; empty when there is none.
QString HandlerEntry(const QString& scheme);
// The desktop entry of the program that takes download links of kind: the scheme's for magnet
// and eD2k links, the one for torrent files (application/x-bittorrent, else the magnet
// scheme's) for http(s) links; empty when there is none.
QString DownloaderEntry(LinkKind kind);
// The program and arguments of the entry's Exec line for link; empty when it has none.
QStringList CommandFor(const QString& entryPath, const QString& link);
// Starts the entry's program with link; false when it could not be started.
bool Open(const QString& entryPath, const QString& link);

}  // namespace link_handoff
