/*
 * Checks that paths taken from a torrent become plain relative paths under a cache folder, that
 * names which would meet after cleaning get distinct paths, and that the play cache empties the
 * least recently played entries first while sparing those named as in use. The fixture builds
 * entries in a temporary folder and sets each entry folder's times with utimensat, so their order
 * is known. It then makes a PlayCache over that folder with whatever limit a test asks for. The
 * settings test covers the default folder under XDG_CACHE_HOME and how a limit is read from a file
 * value and from an environment variable.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/bittorrent/PlayCache.h"
#include "engine/bittorrent/SafeCachePath.h"

namespace {

// Every part of a relative path is a plain name: no traversal, nothing a terminal or a player
// would read as something else.
void ExpectPlainPath(const QString& path, const QString& from) {
    // Every expectation below carries this text, so a failure shows both the input and what it
    // became.
    const std::string what = from.toStdString() + " -> " + path.toStdString();
    EXPECT_FALSE(path.isEmpty()) << what;
    // A leading slash would make the path absolute: joined to the cache folder, it would point
    // outside it.
    EXPECT_FALSE(path.startsWith(u'/')) << what;
    // A backslash is a separator on some systems, so the result may hold only forward slashes.
    EXPECT_FALSE(path.contains(u'\\')) << what;
    for (const QString& part : path.split(u'/')) {
        // Splitting on '/' gives an empty part for a doubled, leading or trailing slash; "." and
        // ".." are parts that cleanPath would resolve against the folder.
        EXPECT_FALSE(part.isEmpty() || part == u'.' || part == QStringLiteral("..")) << what;
        // A part starting with '-' could be read as an option if the path is handed to a command
        // line.
        EXPECT_FALSE(part.startsWith(u'-')) << what;
        // The limit is counted in UTF-8 bytes, not in characters: 255 bytes is the usual limit for
        // one name on Linux file systems.
        EXPECT_LE(part.toUtf8().size(), 255) << what;
    }
    // toUcs4 yields whole code points, so a character beyond the BMP is checked as one value. The
    // ranges are the C0 controls, DEL, the C1 controls, and the bidirectional embeddings,
    // overrides and isolates.
    for (const char32_t c : path.toUcs4())
        EXPECT_FALSE(c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) ||
                     (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
            << what;
}

// ".." parts are dropped, not resolved, so "a/../../b.mp4" keeps "a" and becomes "a/b.mp4".
// Reserved device names get a leading '_' in any case and with or without an extension, while
// "CONSOLE" is not one of them and stays. Each control or bidi character becomes a single '_'.
TEST(SafeCachePath, HostileNamesStayInsideTheFolder) {
    // Each of the 300 characters takes 3 UTF-8 bytes, so the name is about 900 bytes, far past
    // 255.
    const QString longName = QString(300, u'长') + QStringLiteral(".mkv");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Film/film.mp4"), QStringLiteral("Film/film.mp4")},
        {QStringLiteral("电影/第1集.mkv"), QStringLiteral("电影/第1集.mkv")},
        {QStringLiteral("../../../.bashrc"), QStringLiteral(".bashrc")},
        {QStringLiteral("a/../../b.mp4"), QStringLiteral("a/b.mp4")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd")},
        {QStringLiteral("//server/share/x"), QStringLiteral("server/share/x")},
        {QStringLiteral("..\\..\\Windows\\win.ini"), QStringLiteral("Windows/win.ini")},
        {QStringLiteral("C:\\x.mp4"), QStringLiteral("C:/x.mp4")},
        {QStringLiteral("./a/./b"), QStringLiteral("a/b")},
        {QStringLiteral("a//b"), QStringLiteral("a/b")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("/"), QStringLiteral("_")},
        {QStringLiteral("..."), QStringLiteral("...")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral("dir/nul.txt"), QStringLiteral("dir/_nul.txt")},
        {QStringLiteral("Com1 .mkv"), QStringLiteral("_Com1 .mkv")},
        {QStringLiteral("LPT9"), QStringLiteral("_LPT9")},
        {QStringLiteral("CONOUT$"), QStringLiteral("_CONOUT$")},
        {QStringLiteral("CONSOLE.mkv"), QStringLiteral("CONSOLE.mkv")},
        {QStringLiteral("-o x.mkv"), QStringLiteral("_-o x.mkv")},
        {QStringLiteral("--script=evil.lua"), QStringLiteral("_--script=evil.lua")},
        {QStringLiteral("a\nb.mp4"), QStringLiteral("a_b.mp4")},
        {QStringLiteral("a\rb\tc"), QStringLiteral("a_b_c")},
        {QString::fromUtf8("\x1b]0;title\x07.mkv"), QStringLiteral("_]0;title_.mkv")},
        {QString::fromUtf8("nul\0byte", 8), QStringLiteral("nul_byte")},
        {QStringLiteral("del\u007f.mp4"), QStringLiteral("del_.mp4")},
        {QStringLiteral("c1\u009b31m.mp4"), QStringLiteral("c1_31m.mp4")},
        {QStringLiteral("gpj\u202e.exe"), QStringLiteral("gpj_.exe")},
        {QStringLiteral("x\u2066y\u2069"), QStringLiteral("x_y_")},
        {QStringLiteral("line\u2028break"), QStringLiteral("line_break")},
    };
    for (const auto& [untrusted, expected] : cases) {
        const QString safe = SafeRelativePath(untrusted);
        EXPECT_EQ(safe, expected) << untrusted.toStdString();
        ExpectPlainPath(safe, untrusted);
        // Only a string: cleanPath works on text and touches no file system.
        const QString folder = QStringLiteral("/home/u/.cache/Quimb/play/abc");
        // The trailing '/' in the prefix makes a result that cleans to the folder itself, or to a
        // sibling such as "abc2", fail too.
        EXPECT_TRUE(QDir::cleanPath(folder + u'/' + safe).startsWith(folder + u'/'))
            << untrusted.toStdString();
    }
    // A name too long for the file system is cut to fit, its extension kept.
    const QString cut = SafeRelativePath(QStringLiteral("d/") + longName);
    // The second argument only labels failure messages.
    ExpectPlainPath(cut, longName);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".mkv")));
    // The cut applies to the last part alone: the directory part and the start of the name
    // survive.
    EXPECT_TRUE(cut.startsWith(QStringLiteral("d/长长")));
    // Cut between characters, never inside one: a character beyond the BMP stays whole.
    const QString emoji = SafeRelativePath(QString(100, u'a') + QStringLiteral("🎬").repeated(60));
    // 100 ASCII bytes plus 60 emoji of 4 UTF-8 bytes each is 340 bytes, so the name must be cut.
    // Each emoji is two UTF-16 units in a QString.
    ExpectPlainPath(emoji, QStringLiteral("emoji"));
    // A high surrogate as the last unit would mean the cut fell between the two halves of one
    // emoji.
    EXPECT_FALSE(emoji.back().isHighSurrogate());
}

// SafeRelativePaths cleans the whole list at once and keeps its order. The first two names both
// clean to "a_.mp4", so the second gets "~1" before its extension. "x/../a_.mp4" becomes
// "x/a_.mp4" and meets nothing. The file "d" would meet the directory needed by "d/e.txt", so the
// file is renamed and the directory stays. A second "noext" has no extension, so "~1" goes at its
// end.
TEST(SafeCachePath, FilesThatWouldMeetGetDistinctPaths) {
    const QStringList paths = SafeRelativePaths({
        QStringLiteral("a\x01.mp4"),
        QStringLiteral("a\x02.mp4"),
        QStringLiteral("x/../a_.mp4"),
        QStringLiteral("d"),
        QStringLiteral("d/e.txt"),
        QStringLiteral("noext"),
        QStringLiteral("noext"),
    });
    const QStringList expected = {
        QStringLiteral("a_.mp4"),  QStringLiteral("a_~1.mp4"), QStringLiteral("x/a_.mp4"),
        QStringLiteral("d~1"),     QStringLiteral("d/e.txt"),  QStringLiteral("noext"),
        QStringLiteral("noext~1"),
    };
    // QStringList equality is element by element, so the order counts too.
    EXPECT_EQ(paths, expected);
}

// A play cache in a folder of its own, with entries of known sizes played at known times.
class PlayCacheTest : public ::testing::Test {
protected:
    // QTemporaryDir removes its folder when it is destroyed, so each test starts with an empty
    // cache.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The content sits one folder down, so the cache must add up sizes through subfolders to see
    // the entry's 3 MiB.
    QString addEntry(const QString& name, qint64 bytes, qint64 playedSecondsAgo) {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder + QStringLiteral("/sub"));
        QFile file(folder + QStringLiteral("/sub/content.bin"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));  // written, not sparse: it takes its size on disk
        file.close();
        // times[0] is the access time and times[1] the modification time; both are set on the
        // entry folder, not on the file. This has to follow mkpath and the write: creating "sub"
        // inside the folder updates the folder's modification time, which would otherwise be
        // "now".
        const struct timespec times[2] = {{time(nullptr) - playedSecondsAgo, 0},
                                          {time(nullptr) - playedSecondsAgo, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0);
        return folder;
    }
    // Each call makes a new PlayCache over the same folder; a limit of 0 is used where only the
    // listing matters.
    PlayCache cache(qint64 limit) {
        PlayCacheSettings settings;
        settings.folder = m_dir.path();
        settings.limitBytes = limit;
        return PlayCache(settings);
    }

    QTemporaryDir m_dir;
};

// Four entries of 3 MiB each, 12 MiB in all, last played 3000, 2000, 1000 and 10 seconds ago.
TEST_F(PlayCacheTest, TheLeastRecentlyPlayedGoFirstAndWhatPlaysStays) {
    constexpr qint64 kMiB = 1 << 20;
    addEntry(QStringLiteral("oldest"), 3 * kMiB, 3000);
    addEntry(QStringLiteral("playing"), 3 * kMiB, 2000);
    addEntry(QStringLiteral("older"), 3 * kMiB, 1000);
    addEntry(QStringLiteral("newest"), 3 * kMiB, 10);
    const QStringList order = [&] {
        QStringList names;
        // entries() lists from least to most recently played, whatever the limit.
        for (const PlayCacheEntry& entry : cache(0).entries()) names << entry.name;
        return names;
    }();
    EXPECT_EQ(order, (QStringList{"oldest", "playing", "older", "newest"}));

    // Room for 4 MiB more within 11 MiB: two entries go, the oldest that is not playing first.
    const PlayCacheTrim trim = cache(11 * kMiB).makeRoom(4 * kMiB, {QStringLiteral("playing")});
    // Trace: 12 MiB held plus 4 MiB wanted is 16 MiB, over 11. "oldest" goes, leaving 9 + 4 = 13
    // MiB. "playing" is skipped. "older" goes, leaving 6 + 4 = 10 MiB, which fits, so "newest"
    // stays.
    EXPECT_TRUE(trim.kept());
    // A trim that kept to the limit produces no text to show.
    EXPECT_TRUE(PlayCacheTrimText(trim).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("oldest"))));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("older"))));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("playing/sub/content.bin"))));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("newest/sub/content.bin"))));

    // What plays alone is larger than the limit: said, and it stays.
    const PlayCacheTrim over = cache(2 * kMiB).makeRoom(0, {QStringLiteral("playing")});
    // Left are "playing" and "newest", 6 MiB. "newest" goes, but "playing" alone is still 3 MiB
    // against a 2 MiB limit, so kept() is false.
    EXPECT_FALSE(over.kept());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("newest"))));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("playing/sub/content.bin"))));
    const QString text = PlayCacheTrimText(over);
    // The limit appears in the text as a size with two decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("limit of 2.00M"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("does not fit"))) << text.toStdString();
}

// A 40-digit hex hash in mixed case: the folder is named by its lower-case form and is created.
TEST_F(PlayCacheTest, AnEntryIsNamedByItsInfoHashOnly) {
    const PlayCache play = cache(PlayCacheSettings::kDefaultLimitBytes);
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789abcdef01234567");
    QString error;
    const QString folder = play.entryFolder(hash, &error);
    EXPECT_EQ(folder, m_dir.path() + u'/' + hash.toLower()) << error.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A traversal, an empty string, 39 digits followed by a slash, and 40 characters ending in a
    // non-hex 'g': each gives an empty folder and an error.
    const QString notHashes[] = {QStringLiteral("../../etc"), QStringLiteral(""),
                                 QStringLiteral("0123456789abcdef0123456789abcdef0123456/"),
                                 QStringLiteral("0123456789abcdef0123456789abcdef0123456g")};
    for (const QString& bad : notHashes) {
        EXPECT_TRUE(play.entryFolder(bad, &error).isEmpty()) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PlayCacheSettings, TheFolderFollowsXdgCacheHomeAndTheLimitReadsAsASize) {
    // The old value is put back afterwards so later tests in the same process see the environment
    // unchanged.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/quimb-xdg-cache");
    EXPECT_EQ(PlayCacheSettings::defaultFolder(),
              QStringLiteral("/tmp/quimb-xdg-cache/Quimb/play"));
    // An empty saved value is treated as unset, so the variable is removed rather than set to "".
    if (saved.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", saved);

    // With the variable cleared, only the file value counts until a case sets it.
    qunsetenv(PlayCacheSettings::kLimitVariable);
    struct Case {
        const char* file;
        const char* environment;
        qint64 limit;
        bool problem;
    };
    // An empty file value gives the default of 4 GiB (4 << 30). "500M" is 500 << 20, and a bare
    // number is bytes. "lots" does not parse, so the default is used and a problem is reported.
    // "2G" in the environment wins over the file's "500M". "-1" in the environment is refused with
    // a problem, and the file value stands.
    const Case cases[] = {
        {"", nullptr, qint64(4) << 30, false},
        {"500M", nullptr, qint64(500) << 20, false},
        {"1073741824", nullptr, qint64(1) << 30, false},
        {"lots", nullptr, qint64(4) << 30, true},
        {"500M", "2G", qint64(2) << 30, false},
        {"500M", "-1", qint64(500) << 20, true},
    };
    for (const Case& c : cases) {
        if (c.environment != nullptr) qputenv(PlayCacheSettings::kLimitVariable, c.environment);
        QString problem;
        const PlayCacheSettings settings =
            PlayCacheSettings::read(QString::fromLatin1(c.file), &problem);
        EXPECT_EQ(settings.limitBytes, c.limit) << c.file;
        EXPECT_EQ(!problem.isEmpty(), c.problem) << c.file;
        // Cleared after every case so one case's variable cannot reach the next.
        qunsetenv(PlayCacheSettings::kLimitVariable);
    }
}

}  // namespace
