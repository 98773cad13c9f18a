#pragma once

#include <QString>
#include <QStringList>

// A file path from a torrent's metadata (untrusted: anyone can write one) as a relative path
// that stays inside the folder it is joined to and that no program reads as something else:
//
//   in the path                              becomes
//   "/" or "\" between parts                 a folder separator ("/")
//   an empty part, ".", ".."                 left out ("/etc/passwd" is "etc/passwd")
//   a control character (C0, DEL, C1), a     "_"
//   line or paragraph separator, a
//   direction override
//   a device name (CON, PRN, AUX, NUL,       "_" before it ("_CON.txt")
//   COM0-9, LPT0-9, CONIN$, CONOUT$)
//   a part beginning with "-"                "_" before it, so that no player reads an option
//   a part longer than 240 UTF-8 bytes       cut, keeping its extension
//   nothing left                             "_"
QString SafeRelativePath(const QString& untrusted);

// SafeRelativePath of each of a torrent's files, made distinct: a path that another file's
// path already took (two names that differed only in control characters), or that is a
// folder of another file, gets "~N" before its extension.
QStringList SafeRelativePaths(const QStringList& untrusted);
