/*
 * The play cache on disk: one folder of entries, each measured by the blocks it holds on disk,
 * ordered by the time it was last modified, and removed oldest first until what it holds plus what
 * is needed fits the limit. entryFolder sets an entry's time to now each time it hands the folder
 * out, so entries() sorts it last and makeRoom reaches it last. The limit comes from the settings
 * file's value and then the environment, the later one replacing the earlier.
 */
#include "engine/bittorrent/PlayCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

#include "engine/results/SearchResult.h"
#include "engine/search/SearchConstraints.h"

namespace {

// Bytes a file takes on disk: a sparse file that is still arriving counts what it holds.
qint64 DiskBytes(const QString& path) {
    // lstat, so a symbolic link counts itself and not its target. st_blocks is in 512-byte units
    // whatever the file system's block size, so a sparse 1 GiB file with 10 MiB written counts
    // about 10 MiB. A path that cannot be read (gone meanwhile) counts 0.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return static_cast<qint64>(status.st_blocks) * 512;
}

// The path's own blocks plus those of every entry below it. A link to a folder is not followed and
// counts as the link alone.
qint64 TreeBytes(const QString& path) {
    qint64 bytes = DiskBytes(path);
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink()) return bytes;
    // Hidden and system entries are counted too, so nothing under an entry escapes the total.
    QDirIterator files(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) bytes += DiskBytes(files.next());
    return bytes;
}

// A link to a folder is removed as a link, never by emptying the folder it points to.
bool Remove(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

QString PlayCacheSettings::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quimb/play");
}

// The file's value is taken first, then the environment's, and each that parses replaces the
// limit, so the environment wins. A blank text is skipped. A bad one leaves the limit as it stood,
// which is the file's value when only the environment's is bad. With both bad, problem names the
// later.
PlayCacheSettings PlayCacheSettings::read(const QString& fileValue, QString* problem) {
    PlayCacheSettings settings;
    const auto take = [&](const QString& text, const QString& origin) {
        if (text.trimmed().isEmpty()) return;
        const std::optional<quint64> bytes = ParseSize(text);
        // Sizes past qint64's range count as no size, so limitBytes never turns negative.
        if (bytes && *bytes <= static_cast<quint64>(std::numeric_limits<qint64>::max())) {
            settings.limitBytes = static_cast<qint64>(*bytes);
        } else if (problem != nullptr) {
            *problem = QStringLiteral(
                           "%1: \"%2\" is no size (bytes, or a number with K, M, G "
                           "or T); the play cache keeps its default limit")
                           .arg(origin, text);
        }
    };
    take(fileValue, QLatin1String(kLimitKey));
    take(qEnvironmentVariable(kLimitVariable), QLatin1String(kLimitVariable));
    return settings;
}

// A relative folder is made absolute against the working directory at construction, and the path
// is cleaned so that m_folder + "/" + hash is a plain path.
PlayCache::PlayCache(PlayCacheSettings settings)
    : m_folder(QDir::cleanPath(
          QDir(settings.folder.isEmpty() ? PlayCacheSettings::defaultFolder() : settings.folder)
              .absolutePath())),
      m_limitBytes(settings.limitBytes) {}

QString PlayCache::entryFolder(const QString& infoHash, QString* error) const {
    // 40 hex digits (a SHA-1 info hash) or 64 (SHA-256); anything else, such as "..", never
    // reaches the path below.
    static const QRegularExpression hash(QStringLiteral("^[0-9a-fA-F]{40}([0-9a-fA-F]{24})?$"));
    if (!hash.match(infoHash).hasMatch()) {
        if (error != nullptr) *error = QStringLiteral("\"%1\" is no info hash").arg(infoHash);
        return {};
    }
    // Lower case, so one hash in any case names one folder; makeRoom's keep is compared without
    // case for the same reason.
    const QString path = m_folder + u'/' + infoHash.toLower();
    if (!QDir().mkpath(path)) {
        if (error != nullptr) *error = QStringLiteral("cannot make the folder %1").arg(path);
        return {};
    }
    // Played now: the last to be removed.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
    return path;
}

QList<PlayCacheEntry> PlayCache::entries() const {
    QList<PlayCacheEntry> entries;
    // Every entry directly under the folder counts, whether or not its name is a hash.
    const QFileInfoList found = QDir(m_folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : found) {
        entries << PlayCacheEntry{info.fileName(), info.filePath(), TreeBytes(info.filePath()),
                                  info.lastModified()};
    }
    // Stable, so entries with equal times keep the directory's order.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const PlayCacheEntry& a, const PlayCacheEntry& b) { return a.used < b.used; });
    return entries;
}

// The total is summed over all entries before any removal. Example: limit 4G, held 3G, needed 2G:
// 5G is over, removing a 0.5G oldest entry leaves 4.5G, still over, and removing a 1G next one
// leaves 3.5G, which is kept. A negative need counts as 0.
PlayCacheTrim PlayCache::makeRoom(qint64 needed, const QStringList& keep) const {
    PlayCacheTrim trim;
    trim.limitBytes = m_limitBytes;
    trim.neededBytes = std::max<qint64>(needed, 0);
    const QList<PlayCacheEntry> all = entries();
    for (const PlayCacheEntry& entry : all) trim.heldBytes += entry.bytes;
    for (const PlayCacheEntry& entry : all) {
        if (trim.kept()) break;
        if (keep.contains(entry.name, Qt::CaseInsensitive)) continue;
        if (Remove(entry.path)) {
            trim.heldBytes -= entry.bytes;
        } else {
            trim.notRemoved << entry.path;
            // What could be removed of it is gone all the same.
            trim.heldBytes -= entry.bytes - TreeBytes(entry.path);
        }
    }
    return trim;
}

// Sizes below 0 are shown as 0. The text names the paths that could not be removed, or else says
// that the content being played is itself too large.
QString PlayCacheTrimText(const PlayCacheTrim& trim) {
    if (trim.kept()) return {};
    const auto size = [](qint64 bytes) {
        return ByteSizeText(static_cast<std::uint64_t>(std::max<qint64>(bytes, 0)));
    };
    QString text = QStringLiteral("the play cache holds %1").arg(size(trim.heldBytes));
    if (trim.neededBytes > 0)
        text += QStringLiteral(" and needs %1 more").arg(size(trim.neededBytes));
    text += QStringLiteral(", more than its limit of %1").arg(size(trim.limitBytes));
    if (!trim.notRemoved.isEmpty())
        text +=
            QStringLiteral(": cannot remove %1").arg(trim.notRemoved.join(QStringLiteral(", ")));
    else
        text += QStringLiteral(": what is being played does not fit");
    return text;
}
