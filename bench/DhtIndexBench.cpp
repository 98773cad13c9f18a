// Queries on a DHT index of 1,000,000 synthetic torrents (names in Latin and Chinese script,
// one to three files each), the way the window runs them: a search on the dht engine, from its
// start to the first rows and to its end. Also the index's size per torrent and how fast it is
// filled. Usage: bench_dht_index [ENTRIES] [INDEX_FILE]; an index file that exists is reused,
// opened as the crawler opens it (an index made by an earlier version is brought up to date
// first: the time the opening took is printed).
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/dht/DhtEngine.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration to milliseconds as a double.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Each vocabulary is picked from uniformly, with bounded() over the array's size.
const char* const kWords[] = {
    "Avatar", "Water",  "Matrix", "Dune",    "Ocean",   "Winter", "Garden",  "Empire", "Night",
    "River",  "Shadow", "Silver", "Planet",  "Hunter",  "Dragon", "Legend",  "Storm",  "Island",
    "Castle", "Forest", "Mirror", "Journey", "Kingdom", "Secret", "Thunder", "Crystal"};
const char* const kTags[] = {"1080p", "720p", "2160p", "WEB-DL", "BluRay", "HDTV",
                             "x264",  "x265", "AAC",   "FLAC",   "REMUX",  "HDR"};
const char* const kExtensions[] = {"mkv", "mp4", "avi", "flac", "mp3", "iso", "pdf", "zip"};
// Chinese words of two to five characters, as release names carry them.
const char* const kChineseWords[] = {"三体",       "海贼王", "流浪地球",   "阿凡达",   "蓝光",
                                     "国语",       "中字",   "凡人修仙传", "火影忍者", "龙珠",
                                     "进击的巨人", "纪录片", "名侦探柯南", "第一季",   "鬼灭之刃",
                                     "字幕组",     "西游记", "红楼梦",     "大话西游", "天龙八部"};

// A name from a few words of a vocabulary: common words match many torrents, the numbers and
// Chinese runs few.
QString SyntheticName(QRandomGenerator& random, int i) {
    // Parts are joined with dots: in about one name of three a Chinese word with a random run,
    // then one to three Latin words, a year, a tag, and "G" with i modulo 5000. For example, i =
    // 1234 ends in "G1234", and with 1,000,000 entries each such token is in 200 names.
    QStringList parts;
    if (random.bounded(3) == 0) {
        // A word of the vocabulary (each in about 1.7 % of the names) and a random run.
        QString chinese = QString::fromUtf8(
            kChineseWords[random.bounded(static_cast<quint32>(std::size(kChineseWords)))]);
        // The random run is 3 to 8 characters taken from the 3000 code points starting at U+4E00.
        const int length = 3 + static_cast<int>(random.bounded(6));
        for (int c = 0; c < length; ++c)
            chinese += QChar(0x4E00 + static_cast<int>(random.bounded(3000)));
        parts << chinese;
    }
    const int words = 1 + static_cast<int>(random.bounded(3));
    for (int w = 0; w < words; ++w)
        parts << QLatin1String(kWords[random.bounded(static_cast<quint32>(std::size(kWords)))]);
    // bounded(76) gives 0 to 75, so years run from 1950 to 2025.
    parts << QString::number(1950 + random.bounded(76));
    parts << QLatin1String(kTags[random.bounded(static_cast<quint32>(std::size(kTags)))]);
    parts << QStringLiteral("G%1").arg(i % 5000);
    return parts.join(u'.');
}

// The fixed seed 42 makes every fill produce the same torrents. Rows are stored 5000 at a time,
// and the first failing store prints the index's lastError and stops the fill.
bool Fill(DhtIndex& index, int entries) {
    QRandomGenerator random(42);
    const Clock::time_point start = Clock::now();
    constexpr int kBatch = 5000;
    for (int first = 0; first < entries; first += kBatch) {
        QList<DhtTorrent> batch;
        for (int i = first; i < std::min(entries, first + kBatch); ++i) {
            DhtTorrent torrent;
            // Twenty random bytes form the info hash; duplicates are not checked.
            torrent.infoHash.resize(20);
            for (int b = 0; b < 20; ++b)
                torrent.infoHash[b] = static_cast<char>(random.bounded(256));
            torrent.name = SyntheticName(random, i);
            const int files = 1 + static_cast<int>(random.bounded(3));
            // Each torrent gets one to three files named "<name>/<f>.<ext>", each from 1,000,000
            // to just under 4,001,000,000 bytes; totalSize is their sum.
            for (int f = 0; f < files; ++f) {
                const qint64 size = 1000000 + random.bounded(4000000000LL);
                torrent.files.append({f,
                                      QStringLiteral("%1/%2.%3")
                                          .arg(torrent.name)
                                          .arg(f)
                                          .arg(QLatin1String(kExtensions[random.bounded(
                                              static_cast<quint32>(std::size(kExtensions)))])),
                                      size});
                torrent.totalSize += size;
            }
            torrent.fileCount = files;
            torrent.peers = static_cast<int>(random.bounded(1000));
            // lastSeen is one second later for each entry, so every entry has a distinct time.
            torrent.lastSeen = QDateTime::fromSecsSinceEpoch(1800000000 + i, Qt::UTC);
            batch << torrent;
        }
        if (!index.store(batch)) {
            std::printf("storing failed: %s\n", index.lastError().toUtf8().constData());
            return false;
        }
    }
    const double seconds = Ms(Clock::now() - start) / 1000;
    std::printf("filled %d torrents in %.1f s (%.0f a second, batches of %d)\n", entries, seconds,
                entries / seconds, kBatch);
    return true;
}

// Both times are in milliseconds from start(): first is to the first rows, or to the end when none
// came; whole is to finished. rows is the total appended.
struct Timing {
    double first = 0;
    double whole = 0;
    int rows = 0;
};

// Runs the application's event loop until finished quits it. firstRows is taken on a rowsAppended
// while no rows have been counted yet, so a search with no rows reports first equal to whole.
Timing SearchOnce(EngineHost& host, const QString& keyword) {
    Timing timing;
    Search search({keyword}, host.engines({DhtEngine::kId}), host.network());
    Clock::time_point started, firstRows, ended;
    QObject::connect(&search, &Search::rowsAppended, [&](int, int count) {
        if (timing.rows == 0) firstRows = Clock::now();
        timing.rows += count;
    });
    QObject::connect(&search, &Search::finished, [&ended] {
        ended = Clock::now();
        QCoreApplication::quit();
    });
    started = Clock::now();
    search.start();
    QCoreApplication::exec();
    timing.first = timing.rows > 0 ? Ms(firstRows - started) : Ms(ended - started);
    timing.whole = Ms(ended - started);
    return timing;
}

// Takes the vector by value and sorts that copy. For five values it returns the third smallest;
// for an even count it returns the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // ENTRIES is at least 1, so text that is not a number gives 1; with no argument it is
    // 1,000,000.
    const int entries = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000000;
    // The temporary directory holds the index only when no INDEX_FILE is given, and it is removed
    // on exit.
    QTemporaryDir dir;
    const QString path =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("dht.sqlite"));
    {
        // Existence is checked before open(), which may create the file. An existing index is
        // never refilled, so ENTRIES is then ignored.
        const bool exists = QFileInfo::exists(path);
        const Clock::time_point opening = Clock::now();
        DhtIndex index;
        QString error;
        if (!index.open(path, &error)) {
            std::printf("%s\n", error.toUtf8().constData());
            return 1;
        }
        if (exists)
            std::printf("opened %s in %.1f s\n", path.toUtf8().constData(),
                        Ms(Clock::now() - opening) / 1000);
        if (!exists && !Fill(index, entries)) return 1;
        const DhtIndexStats stats = index.stats();
        std::printf(
            "index: %lld torrents, %lld files, %.1f MiB on disk, %lld bytes per torrent\n",
            static_cast<long long>(stats.torrents), static_cast<long long>(stats.files),
            stats.bytesOnDisk / 1048576.0,
            static_cast<long long>(stats.bytesOnDisk / std::max<qint64>(1, stats.torrents)));
    }
    // The scope above has already destroyed this program's own DhtIndex when the engine host is
    // given the same path.
    const QList<EngineRegistration> registrations = {DhtEngine::registration()};
    // The engine asks for its settings by key; only kIndexKey gets the index path, and every other
    // key gets an empty string.
    EngineHost host(registrations, HttpSettings{}, [&path](const QString& key) {
        return key == QLatin1String(DhtEngine::kIndexKey) ? path : QString();
    });
    struct Query {
        const char* keyword;
        const char* what;
    };
    // With 1,000,000 entries, "G1234" is in 1,000,000 / 5000 = 200 names, and a Chinese vocabulary
    // word is in about a third of a twentieth of them, about 17,000.
    const Query queries[] = {
        {"G1234", "a rare word (about 200 torrents)"},
        {"dragon", "a common word (about 100,000 torrents)"},
        {"1080p", "a very common word (about 250,000 torrents)"},
        {"G12", "a three-character word in 10 % of the names"},
        {"三体", "a two-character Chinese word (about 17,000)"},
        {"丁七", "a two-character Chinese word, rare"},
        {"凡", "a one-character Chinese word"},
        {"海贼王", "a three-character Chinese word (about 17,000)"},
        {"avatar 1080p", "AND: two common words"},
        {"dragon NOT 1080p", "NOT"},
        {"castle OR kingdom NOT 2160p", "an expression"},
        {"dragon 三体", "AND of a long and a two-character word"},
    };
    std::printf("search on the dht engine (at most %d rows; first %d at once), median of 5:\n",
                DhtEngine::kMaxRows, DhtEngine::kFirstRows);
    std::printf("  %-30s %7s %12s %12s  %s\n", "keyword", "rows", "first rows", "whole", "");
    for (const Query& query : queries) {
        std::vector<double> first, whole;
        int rows = 0;
        // Five rounds per query; the rows column shows the last round's count, and the times are
        // medians.
        for (int round = 0; round < 5; ++round) {
            const Timing timing = SearchOnce(host, QString::fromUtf8(query.keyword));
            first.push_back(timing.first);
            whole.push_back(timing.whole);
            rows = timing.rows;
        }
        std::printf("  %-30s %7d %9.1f ms %9.1f ms  %s\n", query.keyword, rows, Median(first),
                    Median(whole), query.what);
    }
    std::printf("goals: first rows under 50 ms, the whole answer under 200 ms\n");
    return 0;
}
