/*
 * Untrusted paths made relative and harmless: split at either slash, empty, "." and ".." parts
 * dropped, unsafe code points replaced by "_", device names and a leading "-" prefixed with "_",
 * each part cut to 240 UTF-8 bytes. SafeRelativePaths runs this on a list and then gives "~N" to a
 * path that an earlier one took or that another needs as a folder.
 */
#include "engine/bittorrent/SafeCachePath.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Under NAME_MAX (255) of Linux file systems, with room for "~N".
constexpr int kMaxPartBytes = 240;
// An extension longer than this, counted from its dot, is treated as part of the stem and may be
// cut with it.
constexpr int kMaxExtensionChars = 16;

// Tested per code point (UCS-4), so characters beyond the Basic Multilingual Plane are judged
// whole.
bool IsUnsafeChar(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;  // C0, DEL, C1
    if (c == 0x2028 || c == 0x2029) return true;                         // line, paragraph
    // Marks that reorder what follows them on screen ("gpj.exe" shown as "exe.jpg").
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The name alone or followed by spaces and any extension, in any case: "con.tar.gz" and "NUL "
// match, "console" does not.
bool IsDeviceName(const QString& part) {
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9]|conin\\$|conout\\$)\\s*(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(part).hasMatch();
}

// part cut to kMaxPartBytes of UTF-8 at a character's boundary, its extension kept.
QString CutPart(const QString& part) {
    // Example: a 300-byte name ending ".mkv" keeps those 4 bytes, so the stem is chopped one
    // UTF-16 unit at a time until it is at most 236 bytes. A high surrogate left at the end is
    // chopped too, so no half pair remains. dot > 0 means a name like ".hidden" has no extension.
    if (part.toUtf8().size() <= kMaxPartBytes) return part;
    const qsizetype dot = part.lastIndexOf(u'.');
    const QString extension =
        dot > 0 && part.size() - dot <= kMaxExtensionChars ? part.mid(dot) : QString();
    QString stem = part.left(part.size() - extension.size());
    const int room = kMaxPartBytes - static_cast<int>(extension.toUtf8().size());
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    return stem + extension;
}

QString SafePart(const QString& part) {
    QString safe;
    for (const char32_t c : part.toUcs4()) {
        if (IsUnsafeChar(c))
            safe += u'_';
        else
            safe += QString::fromUcs4(&c, 1);
    }
    // The device check runs on the replaced text, and the prefix comes before CutPart, which keeps
    // a part's start.
    if (IsDeviceName(safe) || safe.startsWith(u'-')) safe.prepend(u'_');
    return CutPart(safe);
}

// path with "~n" before its last part's extension.
QString Numbered(const QString& path, int n) {
    // A dot counts only inside the last part and not as its first character: "a/b.mkv" gives
    // "a/b~1.mkv", "a/.hidden" gives "a/.hidden~1", "a.d/file" gives "a.d/file~1".
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype at = dot > slash + 1 ? dot : path.size();
    return path.left(at) + QStringLiteral("~%1").arg(n) + path.mid(at);
}

}  // namespace

QString SafeRelativePath(const QString& untrusted) {
    QStringList parts;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& part : untrusted.split(separators)) {
        // Dropping ".." instead of resolving it keeps the path inside: "a/../b" becomes "a/b".
        if (part.isEmpty() || part == u'.' || part == QStringLiteral("..")) continue;
        parts << SafePart(part);
    }
    // An empty result would name the folder it is joined to itself.
    return parts.isEmpty() ? QStringLiteral("_") : parts.join(u'/');
}

QStringList SafeRelativePaths(const QStringList& untrusted) {
    QStringList paths;
    QSet<QString> folders;
    // First pass: every folder prefix of every path, so a file cannot take a name another file
    // needs as its folder. With "a" and "a/b", the file "a" becomes "a~1".
    for (const QString& path : untrusted) {
        const QString safe = SafeRelativePath(path);
        for (qsizetype slash = safe.indexOf(u'/'); slash >= 0;
             slash = safe.indexOf(u'/', slash + 1))
            folders.insert(safe.left(slash));
        paths << safe;
    }
    QSet<QString> taken;
    for (QString& path : paths) {
        // In the list's order, so the first path keeps its name; n grows until a name is neither
        // taken nor a folder.
        if (taken.contains(path) || folders.contains(path)) {
            QString numbered;
            for (int n = 1;; ++n) {
                numbered = Numbered(path, n);
                if (!taken.contains(numbered) && !folders.contains(numbered)) break;
            }
            path = numbered;
        }
        taken.insert(path);
    }
    return paths;
}
