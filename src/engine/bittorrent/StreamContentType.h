#pragma once

#include <QByteArray>
#include <QString>

// The Content-Type a stream of a file with this name is served with, by its extension (any
// case): video/mp4, video/x-matroska, video/webm, audio/mpeg, ...; application/octet-stream for
// an extension not in the table, which players then read by the content itself.
QByteArray StreamContentType(const QString& fileName);
