/*
 * Keeps torrents' metadata in an SQLite file and answers searches on it. Each torrent is a row of
 * torrents mirrored in other tables, and store, remove and keepDiskCap each keep these in step
 * inside transactions: an external-content FTS5 trigram table holds words of three characters or
 * more, and torrent_grams holds single characters and pairs of Han, kana, Hangul or Bopomofo
 * script. remove also records the hash in deleted, which keeps it from being stored again. A
 * search parses the eD2k expression into a tree, and QueryPlan turns that into a loose FTS5 match
 * plus, where the match is not exact, an exact SQL filter. search runs it in up to two passes: the
 * newest matches unranked, then a ranked pass that skips them. open creates the schema and fills
 * torrent_grams once; openForReading notes which of these features the file has.
 */
#include "engine/dht/DhtIndex.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ed2k/SearchExpression.h"
#include "engine/search/RowConstraints.h"

namespace {

// Run on every writable open; IF NOT EXISTS leaves existing tables alone. torrent_text stores no
// text of its own, so every change to a row's name or paths must give FTS5's 'delete' command the
// old text.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS torrents("
    " id INTEGER PRIMARY KEY,"
    " info_hash BLOB NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " total_size INTEGER NOT NULL,"
    " file_count INTEGER NOT NULL,"
    " peers INTEGER NOT NULL,"
    " kind INTEGER NOT NULL,"
    " first_seen INTEGER NOT NULL,"
    " last_seen INTEGER NOT NULL,"
    " paths TEXT NOT NULL,"   // the listed files' paths, one a line
    " sizes BLOB NOT NULL);"  // their sizes, 8 bytes each (little-endian)
    "CREATE INDEX IF NOT EXISTS torrents_last_seen ON torrents(last_seen);"
    // The order of rows found without the text index: walked until enough rows match.
    "CREATE INDEX IF NOT EXISTS torrents_peers ON torrents(peers DESC, last_seen DESC);"
    "CREATE TABLE IF NOT EXISTS deleted(info_hash BLOB PRIMARY KEY) WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS torrent_text USING fts5(name, paths,"
    " content='torrents', content_rowid='id', tokenize='trigram');"
    // Every single character and pair of neighbours in a run of Chinese, Japanese or Korean
    // script of a torrent's name and paths: the words too short for the trigrams.
    "CREATE TABLE IF NOT EXISTS torrent_grams(gram TEXT NOT NULL, id INTEGER NOT NULL,"
    " PRIMARY KEY(gram, id)) WITHOUT ROWID;";

// PRAGMA user_version once torrent_grams holds every torrent's; an index made before the table
// existed has 0 and is filled on its first opening for writing.
constexpr int kGramsVersion = 1;

// Read back by position 0 to 7 in search's run lambda, so their order must stay as it is.
const char kRowColumns[] =
    "t.info_hash, t.name, t.total_size, t.file_count, t.peers, t.kind, t.first_seen, t.last_seen";

// A prepared statement, finalized with its scope.
class Statement {
public:
    // A failed prepare leaves the statement null, which ok() reports; sqlite3_finalize on null
    // does nothing.
    Statement(sqlite3* db, const QByteArray& sql) {
        if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_statement,
                               nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }
    Statement& bind(int index, const QByteArray& blob) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's array may die after the
        // call.
        sqlite3_bind_blob(m_statement, index, blob.constData(), static_cast<int>(blob.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindText(int index, const QString& text) {
        // The UTF-8 copy is local, which is why the copy SQLITE_TRANSIENT asks for is needed.
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    int step() { return sqlite3_step(m_statement); }
    void reset() {
        // Clearing the bindings as well keeps a value from a previous row from reaching a step
        // that binds fewer parameters.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const {
        // The text pointer is read before the byte count, so that the count is that of the UTF-8
        // text.
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
            sqlite3_column_bytes(m_statement, column));
    }
    QByteArray blob(int column) const {
        // A NULL column gives an empty array.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// ln(1 + peers): how much a torrent's swarm lifts it among rows that match as well.
void Popularity(sqlite3_context* context, int, sqlite3_value** values) {
    // Negative counts count as 0. For example, 0 peers give 0 and 99 peers give about 4.6, so ten
    // times the peers moves a score by about 2.3.
    const double peers = std::max<sqlite3_int64>(0, sqlite3_value_int64(values[0]));
    sqlite3_result_double(context, std::log1p(peers));
}

// text cut to at most bytes bytes of UTF-8, at a whole character.
QByteArray CutUtf8(const QString& text, qsizetype bytes) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes) return utf8;
    qsizetype cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.truncate(cut);
    return utf8;
}

// Control characters (line ends included: they part the stored paths) as spaces.
QString WithoutControls(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    return text;
}

// A path as stored: its parts without empty, "." and ".." ones, so that no stored path ever
// reaches outside a folder it is put in.
QString StoredPath(const QString& path) {
    QStringList parts;
    // Empty parts from leading, trailing or doubled slashes are skipped, and dot parts are dropped
    // rather than resolved; for example, "/a/./../b//c" is stored as "a/b/c".
    for (const QString& part : WithoutControls(path).split(u'/', Qt::SkipEmptyParts))
        if (part != u"." && part != u"..") parts << part;
    // The byte cap applies to the joined path, at a character boundary.
    return QString::fromUtf8(CutUtf8(parts.join(u'/'), dht_bounds::kMaxPathBytes));
}

DhtKind KindOf(const QString& name) {
    // The kind comes from the extension group; programs and CD images share one kind, and any
    // other group is Other.
    switch (ExtensionGroupOf(name)) {
        case ExtensionGroup::Video:
            return DhtKind::Video;
        case ExtensionGroup::Audio:
            return DhtKind::Audio;
        case ExtensionGroup::Program:
        case ExtensionGroup::CdImage:
            return DhtKind::Program;
        case ExtensionGroup::Document:
            return DhtKind::Document;
        default:
            return DhtKind::Other;
    }
}

bool IsGramCharacter(uint c) {
    switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            return true;
        default:
            return false;
    }
}

// A word the short-word table answers exactly: one or two such characters.
bool IsGramWord(const QString& word) {
    const QList<uint> characters = word.toUcs4();
    // Counts code points, so a character outside the BMP is still one character.
    return !characters.isEmpty() && characters.size() <= 2 &&
           std::all_of(characters.begin(), characters.end(), IsGramCharacter);
}

// The short words of a stored name and paths (UTF-8), each once.
QSet<QString> GramsOf(const QByteArray& name, const QByteArray& paths) {
    // Each gram character alone and each adjacent pair of them. For example, "東京A都" gives 東, 京, 都
    // and 東京, but no pair across the A. The set writes a word found in both the name and the paths
    // only once.
    QSet<QString> grams;
    for (const QByteArray& text : {name, paths}) {
        const QList<uint> characters = QString::fromUtf8(text).toUcs4();
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (!IsGramCharacter(characters[i])) continue;
            grams.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[i]), 1));
            if (i + 1 < characters.size() && IsGramCharacter(characters[i + 1]))
                grams.insert(
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[i]), 2));
        }
    }
    return grams;
}

// Runs statement (gram, id) for each short word of a torrent: an insert or a delete.
bool WriteGrams(sqlite3_stmt* statement, qint64 id, const QByteArray& name,
                const QByteArray& paths) {
    // Stops at the first step that is not SQLITE_DONE, and the caller's rollback then undoes the
    // grams already written. A duplicate insert (OR IGNORE) and a delete of a missing row both
    // count as done.
    for (const QString& gram : GramsOf(name, paths)) {
        const QByteArray utf8 = gram.toUtf8();
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, id);
        if (sqlite3_step(statement) != SQLITE_DONE) return false;
    }
    return true;
}

const char kGramInsert[] = "INSERT OR IGNORE INTO torrent_grams(gram, id) VALUES(?,?)";
const char kGramDelete[] = "DELETE FROM torrent_grams WHERE gram = ? AND id = ?";

// A torrent as the index keeps it.
struct StoredTorrent {
    QByteArray name;
    QByteArray paths;
    QByteArray sizes;
    int fileCount = 0;
    qint64 totalSize = 0;
    int peers = 0;
    DhtKind kind = DhtKind::Other;
    qint64 firstSeen = 0;
    qint64 lastSeen = 0;
};

StoredTorrent Bounded(const DhtTorrent& torrent, qint64 now) {
    // Bounds a torrent before it is stored: controls in the name become spaces, and the name, the
    // file count and the paths' bytes are capped.
    StoredTorrent stored;
    stored.name = CutUtf8(WithoutControls(torrent.name), dht_bounds::kMaxNameBytes);
    const TorrentFile* largest = nullptr;
    for (const TorrentFile& file : torrent.files) {
        // The files kept so far are counted from the sizes blob, 8 bytes a file.
        if (stored.sizes.size() / 8 >= dht_bounds::kMaxFiles) break;
        const QByteArray path = StoredPath(file.path).toUtf8();
        // Files stop at the first path that would overflow the paths budget, counting its line
        // end; later, shorter paths are not tried.
        if (stored.paths.size() + path.size() + 1 > dht_bounds::kMaxPathsBytes) break;
        if (!stored.paths.isEmpty()) stored.paths += '\n';
        stored.paths += path;
        const qint64 size = std::max<qint64>(0, file.size);
        // Little-endian, the lowest byte first; for example, 258 is stored as 02 01 00 00 00 00 00
        // 00.
        for (int shift = 0; shift < 64; shift += 8)
            stored.sizes += static_cast<char>((static_cast<quint64>(size) >> shift) & 0xFF);
        // The largest kept file decides the kind; with equal sizes, the first one wins.
        if (largest == nullptr || file.size > largest->size) largest = &file;
    }
    // Keeps the torrent's own count when files were cut, but never less than the number stored.
    stored.fileCount = std::max(torrent.fileCount, static_cast<int>(stored.sizes.size() / 8));
    stored.totalSize = std::max<qint64>(0, torrent.totalSize);
    stored.peers = std::max(0, torrent.peers);
    stored.kind = KindOf(largest != nullptr ? largest->path : torrent.name);
    // When the largest file's extension gives no kind, the torrent's name is tried.
    if (stored.kind == DhtKind::Other && largest != nullptr) stored.kind = KindOf(torrent.name);
    // Seconds since the epoch. A missing last seen becomes now, and a missing first seen becomes
    // the last seen.
    stored.lastSeen = torrent.lastSeen.isValid() ? torrent.lastSeen.toSecsSinceEpoch() : now;
    stored.firstSeen =
        torrent.firstSeen.isValid() ? torrent.firstSeen.toSecsSinceEpoch() : stored.lastSeen;
    return stored;
}

// The search expression as a tree of words.
struct Node {
    enum Kind { And, Or, Not, Word } kind = Word;
    QString word;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
};

std::unique_ptr<Node> Join(Node::Kind kind, std::unique_ptr<Node> left,
                           std::unique_ptr<Node> right) {
    // Missing children collapse: an AND or OR with one side is that side. A NOT with no left side
    // yields nothing, and one with no right side is its left.
    if (kind == Node::Not && !left) return nullptr;
    if (!left) return right;
    if (!right) return left;
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// Reads the eD2k tree (prefix order): operators, then terms, each term the AND of its words.
std::unique_ptr<Node> ReadTree(const std::vector<std::uint8_t>& tree, std::size_t& at, int depth) {
    // Input that ends early, or nesting deeper than 200, yields null; the depth limit bounds the
    // recursion.
    if (at >= tree.size() || depth > 200) return nullptr;
    const std::uint8_t code = tree[at++];
    // An operator code is followed by its two operands in prefix order; its code picks OR or NOT,
    // and any other code reads as AND.
    if (code == 0x00 && at < tree.size()) {
        const std::uint8_t op = tree[at++];
        auto left = ReadTree(tree, at, depth + 1);
        auto right = ReadTree(tree, at, depth + 1);
        return Join(op == 0x01   ? Node::Or
                    : op == 0x02 ? Node::Not
                                 : Node::And,
                    std::move(left), std::move(right));
    }
    // A term is its code, a two-byte little-endian length (bytes 05 00 give 5) and that many UTF-8
    // bytes. Any other code, or a length running past the end, yields null.
    if (code != 0x01 || at + 2 > tree.size()) return nullptr;
    const std::size_t length = tree[at] | (std::size_t{tree[at + 1]} << 8);
    at += 2;
    if (at + length > tree.size()) return nullptr;
    const QString term =
        QString::fromUtf8(reinterpret_cast<const char*>(tree.data() + at), qsizetype(length));
    at += length;
    std::unique_ptr<Node> words;
    // A term of several words becomes a left-leaning AND of them; a term of only spaces yields
    // null.
    for (const QString& word : term.split(u' ', Qt::SkipEmptyParts)) {
        auto leaf = std::make_unique<Node>();
        leaf->word = word;
        words = Join(Node::And, std::move(words), std::move(leaf));
    }
    return words;
}

bool IsLong(const QString& word) {
    // Counts code points: the trigram tokenizer can match only words of three or more.
    return word.toUcs4().size() >= 3;
}

QString FtsString(const QString& word) {
    // Makes the word an FTS5 string by doubling inner quotes, so operators and punctuation in it
    // are matched as text; for example, a"b becomes "a""b".
    QString quoted = word;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The query as SQL: an FTS5 expression that holds at least every match (words shorter than the
// tokenizer's three characters left out), and, when that is not exact, the exact condition.
class QueryPlan {
public:
    // grams: whether the short-word table may answer short words.
    QueryPlan(const QString& expression, bool grams) : m_grams(grams) {
        const ed2k::SearchExpression parsed = ed2k::SearchExpression::parse(expression);
        std::size_t at = 0;
        // An expression whose tree reads to null leaves the plan empty, with neither an FTS5
        // string nor a filter.
        m_root = ReadTree(parsed.tree(), at, 0);
        if (!m_root) return;
        // Relaxed runs first because it sets m_lossy, and only a lossy plan needs the exact
        // filter, which repeats the whole expression.
        m_fts = Relaxed(*m_root);
        if (m_lossy) m_filter = Exact(*m_root);
    }
    bool empty() const { return !m_root; }
    const std::optional<QString>& fts() const { return m_fts; }
    const QString& filter() const { return m_filter; }
    const QStringList& filterValues() const { return m_values; }

private:
    // Gives an FTS5 expression whose matches include every true match, or nullopt when the subtree
    // cannot narrow anything. For an AND, dropping one side still leaves a superset.
    std::optional<QString> Relaxed(const Node& node) {
        switch (node.kind) {
            case Node::Word:
                if (IsLong(node.word)) return FtsString(node.word);
                m_lossy = true;
                return std::nullopt;
            case Node::And: {
                auto left = Relaxed(*node.left);
                auto right = Relaxed(*node.right);
                if (!left) return right;
                if (!right) return left;
                return u'(' + *left + QStringLiteral(" AND ") + *right + u')';
            }
            case Node::Or: {
                auto left = Relaxed(*node.left);
                auto right = Relaxed(*node.right);
                // An OR with an unrestricted side could match any row, so the whole OR drops out.
                if (!left || !right) return std::nullopt;
                return u'(' + *left + QStringLiteral(" OR ") + *right + u')';
            }
            case Node::Not: {
                auto left = Relaxed(*node.left);
                // Comparing m_lossy before and after the right side tells whether that side alone
                // lost words.
                const bool wasLossy = m_lossy;
                auto right = Relaxed(*node.right);
                // FTS5's NOT needs a left side; a right side that is not exact cannot leave
                // anything out here.
                if (!left || !right || m_lossy != wasLossy) {
                    m_lossy = true;
                    // Returning the left side keeps a superset, since a NOT can only remove rows.
                    return left;
                }
                return u'(' + *left + QStringLiteral(" NOT ") + *right + u')';
            }
        }
        return std::nullopt;
    }

    // Gives a WHERE condition exact for the whole tree, and appends the bound values in the order
    // their placeholders appear.
    QString Exact(const Node& node) {
        switch (node.kind) {
            case Node::Word:
                if (IsLong(node.word)) {
                    // A long word's trigram match is treated as exact and used as a subquery on
                    // the text index.
                    m_values << FtsString(node.word);
                    return QStringLiteral(
                        "t.id IN (SELECT rowid FROM torrent_text WHERE torrent_text MATCH ?)");
                }
                // One or two gram characters are looked up in torrent_grams, but only when the
                // file has that table filled.
                if (m_grams && IsGramWord(node.word)) {
                    m_values << node.word;
                    return QStringLiteral("t.id IN (SELECT id FROM torrent_grams WHERE gram = ?)");
                }
                {
                    QString pattern = node.word;
                    // Any other short word falls back to a LIKE substring scan of the name and
                    // paths. Backslash, % and _ are escaped so that they match themselves; for
                    // example, 5% becomes %5\%%. The pattern is bound twice, once for each column.
                    pattern.replace(u'\\', QStringLiteral("\\\\"))
                        .replace(u'%', QStringLiteral("\\%"))
                        .replace(u'_', QStringLiteral("\\_"));
                    pattern = u'%' + pattern + u'%';
                    m_values << pattern << pattern;
                }
                return QStringLiteral("(t.name LIKE ? ESCAPE '\\' OR t.paths LIKE ? ESCAPE '\\')");
            case Node::And:
            case Node::Or:
            case Node::Not: {
                // One after the other: the values follow the text's order.
                const QString left = Exact(*node.left);
                const QString right = Exact(*node.right);
                const QString op = node.kind == Node::And  ? QStringLiteral(" AND ")
                                   : node.kind == Node::Or ? QStringLiteral(" OR ")
                                                           : QStringLiteral(" AND NOT ");
                return u'(' + left + op + right + u')';
            }
        }
        return {};
    }

    std::unique_ptr<Node> m_root;
    bool m_grams = false;
    // Set once any word could not be expressed in the FTS5 string alone.
    bool m_lossy = false;
    std::optional<QString> m_fts;
    QString m_filter;
    // Bound after the FTS5 string, in placeholder order.
    QStringList m_values;
};

}  // namespace

DhtIndex::~DhtIndex() {
    if (m_db != nullptr) sqlite3_close_v2(m_db);
}

QString DhtIndex::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quimb/dht.sqlite");
}

QString DhtIndex::pathOf(const QString& setting) {
    // A blank setting means the default path; otherwise the setting is used without outer spaces.
    return setting.trimmed().isEmpty() ? defaultPath() : setting.trimmed();
}

bool DhtIndex::holdsAny(const QString& path) {
    // A missing file holds nothing, so no open is tried.
    if (!QFileInfo(path).isFile()) return false;
    DhtIndex index;
    if (!index.openForReading(path)) return false;
    Statement any(index.m_db, "SELECT EXISTS(SELECT 1 FROM torrents)");
    return any.ok() && any.step() == SQLITE_ROW && any.integer(0) != 0;
}

bool DhtIndex::openWith(const QString& path, int flags, QString* error) {
    // Opening again closes the previous connection first.
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path = path;
    const QByteArray file = QFile::encodeName(path);
    // NOMUTEX opens in multi-thread mode, in which two threads must not use the connection at
    // once; interrupt uses sqlite3_interrupt, which SQLite lets another thread call.
    if (sqlite3_open_v2(file.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // fail runs before the close, since it reads the message from the handle; SQLite may
        // return a handle even when opening fails.
        fail(QStringLiteral("cannot open the DHT index %1").arg(path));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (error != nullptr) *error = m_error;
        return false;
    }
    // Waits up to 5 s for another connection's lock (a writer and a reader on one file) before a
    // statement reports busy.
    sqlite3_busy_timeout(m_db, 5000);
    // A query reads rows all over the file: mapped pages (the whole file up to SQLite's limit,
    // 2 GiB, the default cap) and a larger cache spare it the reads, also on a new connection.
    sqlite3_exec(m_db, "PRAGMA mmap_size=2147483648; PRAGMA cache_size=-32768", nullptr, nullptr,
                 nullptr);
    // The ranked query calls dht_popularity, so each connection registers it.
    sqlite3_create_function_v2(m_db, "dht_popularity", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &Popularity, nullptr, nullptr, nullptr);
    return true;
}

bool DhtIndex::open(const QString& path, QString* error) {
    // SQLite creates the file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool ok = openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    // WAL lets readers go on while a writer commits. buildGrams comes after the schema, so
    // torrent_grams exists when it runs.
    ok = ok && exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
         exec(kSchema) && buildGrams();
    // The schema has just run, so torrents_peers exists.
    m_peersIndex = ok;
    if (!ok && m_db != nullptr) {
        if (error != nullptr) *error = m_error;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    return ok;
}

bool DhtIndex::openForReading(const QString& path, QString* error) {
    if (!openWith(path, SQLITE_OPEN_READONLY, error)) return false;
    // Only prepared, never stepped: the prepare fails when either table is missing, without
    // reading a row.
    Statement schema(m_db, "SELECT 1 FROM torrents, torrent_text LIMIT 0");
    if (!schema.ok()) {
        fail(QStringLiteral("%1 is not a DHT index").arg(path));
        if (error != nullptr) *error = m_error;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // An index no writer has opened since the short-word table came is read by scans.
    Statement version(m_db, "PRAGMA user_version");
    // An index whose grams were never filled has its short words matched by LIKE scans instead.
    m_grams = version.ok() && version.step() == SQLITE_ROW && version.integer(0) >= kGramsVersion;
    Statement peersIndex(
        m_db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'torrents_peers'");
    // INDEXED BY fails on a missing index, so the peers walk is used only when torrents_peers is
    // found.
    m_peersIndex = peersIndex.ok() && peersIndex.step() == SQLITE_ROW;
    return true;
}

// Fills torrent_grams from every stored torrent once, then sets user_version so that later opens
// skip the fill. A failed fill rolls back and leaves the version as it was, so the next writable
// open tries again.
bool DhtIndex::buildGrams() {
    Statement version(m_db, "PRAGMA user_version");
    if (!version.ok() || version.step() != SQLITE_ROW)
        return fail(QStringLiteral("the DHT index has no version"));
    // Already filled: the table is only marked usable.
    if (version.integer(0) >= kGramsVersion) return m_grams = true;
    // IMMEDIATE takes the write lock at once, so no other writer changes torrents during the fill.
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement rows(m_db, "SELECT id, name, paths FROM torrents");
    Statement insert(m_db, kGramInsert);
    bool ok = rows.ok() && insert.ok();
    int status = SQLITE_ROW;
    while (ok && (status = rows.step()) == SQLITE_ROW)
        ok = WriteGrams(insert.get(), rows.integer(0), rows.blob(1), rows.blob(2));
    // The read must end on SQLITE_DONE, or the rows were not all read. Setting user_version inside
    // the transaction makes it commit with the grams or not at all.
    ok = ok && status == SQLITE_DONE &&
         exec(QByteArray("PRAGMA user_version=" + QByteArray::number(kGramsVersion)).constData());
    if (!ok) {
        fail(QStringLiteral("the DHT index could not list its short words"));
        // Saved and restored around ROLLBACK, so that a failing rollback does not replace the
        // reason.
        const QString error = m_error;
        exec("ROLLBACK");
        m_error = error;
        return false;
    }
    return exec("COMMIT") && (m_grams = true);
}

bool DhtIndex::fail(const QString& what) {
    m_error = what;
    // Always returns false, so callers can return fail(...); the SQLite message is added when a
    // connection exists.
    if (m_db != nullptr) m_error += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool DhtIndex::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    return fail(QStringLiteral("the DHT index failed"));
}

// Inserts new torrents and updates known ones in one transaction, keeping torrent_text and
// torrent_grams in step. Hashes that are not 20 bytes long, or that are in deleted, are skipped.
// Any failed step rolls back the whole batch.
bool DhtIndex::store(const QList<DhtTorrent>& torrents) {
    if (m_db == nullptr) return fail(QStringLiteral("the DHT index is not open"));
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement isDeleted(m_db, "SELECT 1 FROM deleted WHERE info_hash = ?");
    Statement find(m_db,
                   "SELECT id, name, paths, peers, last_seen FROM torrents "
                   "WHERE info_hash = ?");
    Statement insert(m_db,
                     "INSERT INTO torrents(info_hash, name, total_size, file_count, peers, kind,"
                     " first_seen, last_seen, paths, sizes) VALUES(?,?,?,?,?,?,?,?,?,?)");
    Statement update(m_db,
                     "UPDATE torrents SET name = ?, total_size = ?, file_count = ?, peers = ?,"
                     " kind = ?, last_seen = ?, paths = ?, sizes = ? WHERE id = ?");
    Statement textInsert(m_db, "INSERT INTO torrent_text(rowid, name, paths) VALUES(?,?,?)");
    Statement textDelete(m_db,
                         "INSERT INTO torrent_text(torrent_text, rowid, name, paths) "
                         "VALUES('delete',?,?,?)");
    Statement gramInsert(m_db, kGramInsert);
    Statement gramDelete(m_db, kGramDelete);
    bool ok = isDeleted.ok() && find.ok() && insert.ok() && update.ok() && textInsert.ok() &&
              textDelete.ok() && gramInsert.ok() && gramDelete.ok();
    // One time for the whole batch, so every torrent without a last seen gets the same stamp.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const DhtTorrent& torrent : torrents) {
        if (!ok) break;
        if (torrent.infoHash.size() != 20) continue;
        isDeleted.reset();
        if (isDeleted.bind(1, torrent.infoHash).step() == SQLITE_ROW) continue;
        const StoredTorrent stored = Bounded(torrent, now);
        // Binds the stored UTF-8 bytes as text, as they are.
        const auto bindText = [](Statement& statement, int index, const QByteArray& utf8) {
            sqlite3_bind_text(statement.get(), index, utf8.constData(),
                              static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        };
        find.reset();
        if (find.bind(1, torrent.infoHash).step() == SQLITE_ROW) {
            const qint64 id = find.integer(0);
            const QByteArray oldName = find.blob(1);
            const QByteArray oldPaths = find.blob(2);
            update.reset();
            bindText(update, 1, stored.name);
            update.bind(2, stored.totalSize).bind(3, stored.fileCount);
            // Peers and last seen only grow, since the larger of the stored and new values is
            // kept; first_seen is not updated.
            update.bind(4, std::max<qint64>(stored.peers, find.integer(3)));
            update.bind(5, static_cast<qint64>(stored.kind));
            update.bind(6, std::max(stored.lastSeen, find.integer(4)));
            bindText(update, 7, stored.paths);
            update.bind(8, stored.sizes).bind(9, id);
            ok = update.step() == SQLITE_DONE;
            // The text and grams are rewritten only when the name or paths changed. The old values
            // read by find go to the 'delete' command, which cannot read them from the updated
            // row.
            if (ok && (oldName != stored.name || oldPaths != stored.paths)) {
                textDelete.reset();
                textDelete.bind(1, id);
                bindText(textDelete, 2, oldName);
                bindText(textDelete, 3, oldPaths);
                textInsert.reset();
                textInsert.bind(1, id);
                bindText(textInsert, 2, stored.name);
                bindText(textInsert, 3, stored.paths);
                ok = textDelete.step() == SQLITE_DONE && textInsert.step() == SQLITE_DONE &&
                     WriteGrams(gramDelete.get(), id, oldName, oldPaths) &&
                     WriteGrams(gramInsert.get(), id, stored.name, stored.paths);
            }
            continue;
        }
        insert.reset();
        insert.bind(1, torrent.infoHash);
        bindText(insert, 2, stored.name);
        insert.bind(3, stored.totalSize).bind(4, stored.fileCount).bind(5, stored.peers);
        insert.bind(6, static_cast<qint64>(stored.kind));
        insert.bind(7, stored.firstSeen).bind(8, stored.lastSeen);
        bindText(insert, 9, stored.paths);
        insert.bind(10, stored.sizes);
        ok = insert.step() == SQLITE_DONE;
        if (!ok) break;
        // The new rowid becomes the text index's rowid, which is what joins the two.
        const qint64 id = sqlite3_last_insert_rowid(m_db);
        textInsert.reset();
        textInsert.bind(1, id);
        bindText(textInsert, 2, stored.name);
        bindText(textInsert, 3, stored.paths);
        ok = textInsert.step() == SQLITE_DONE &&
             WriteGrams(gramInsert.get(), id, stored.name, stored.paths);
    }
    if (!ok) {
        fail(QStringLiteral("the DHT index could not store torrents"));
        const QString error = m_error;
        exec("ROLLBACK");
        m_error = error;
        return false;
    }
    // The cap is kept after the commit, in transactions of its own, so false from it comes with
    // the torrents already stored.
    return exec("COMMIT") && keepDiskCap();
}

// Pages in use times page size, leaving out free pages, so deletions count at once although the
// file does not shrink.
qint64 DhtIndex::bytesUsed() {
    Statement pages(m_db,
                    "SELECT (SELECT page_count FROM pragma_page_count) - (SELECT freelist_count "
                    "FROM pragma_freelist_count), (SELECT page_size FROM pragma_page_size)");
    if (!pages.ok() || pages.step() != SQLITE_ROW) return 0;
    return pages.integer(0) * pages.integer(1);
}

bool DhtIndex::keepDiskCap() {
    qint64 used = bytesUsed();
    // Each pass drops down to 90 % of the cap, so that the text index is rewritten rarely.
    for (int pass = 0; pass < 20 && used > m_diskCap; ++pass) {
        Statement count(m_db, "SELECT count(*) FROM torrents");
        // An empty table ends with success even while the file is still over the cap.
        if (!count.ok() || count.step() != SQLITE_ROW || count.integer(0) == 0) return true;
        const qint64 rows = count.integer(0);
        // For example, a cap of 1000 MB gives a target of 900 MB.
        const qint64 target = m_diskCap / 10 * 9;
        // Rows to drop in proportion to the excess, as if rows were of average size. For example,
        // with 1100 MB used, a target of 900 MB and 10000 rows, the drop is 200 * 10000 / 1100 + 1
        // = 1819. The result is clamped to at least one row and at most every row.
        const qint64 drop =
            std::clamp<qint64>((used - target) * rows / std::max<qint64>(used, 1) + 1, 1, rows);
        if (!exec("BEGIN IMMEDIATE")) return false;
        // The least recently seen go first, ties broken by id.
        Statement oldest(m_db,
                         "SELECT id, name, paths FROM torrents ORDER BY last_seen, id "
                         "LIMIT ?");
        Statement textDelete(m_db,
                             "INSERT INTO torrent_text(torrent_text, rowid, name, paths) "
                             "VALUES('delete',?,?,?)");
        Statement remove(m_db, "DELETE FROM torrents WHERE id = ?");
        Statement gramDelete(m_db, kGramDelete);
        // FTS5 keeps a deleted row's entries until its segments are merged: the merge gives
        // their pages back.
        Statement merge(m_db, "INSERT INTO torrent_text(torrent_text) VALUES('optimize')");
        bool ok = oldest.ok() && textDelete.ok() && remove.ok() && gramDelete.ok() && merge.ok();
        // Read first, then delete: the rows are not changed under the reading statement.
        struct Dropped {
            qint64 id;
            QByteArray name;
            QByteArray paths;
        };
        std::vector<Dropped> dropped;
        if (ok) oldest.bind(1, drop);
        while (ok && oldest.step() == SQLITE_ROW)
            dropped.push_back({oldest.integer(0), oldest.blob(1), oldest.blob(2)});
        for (const Dropped& row : dropped) {
            if (!ok) break;
            textDelete.reset();
            textDelete.bind(1, row.id);
            sqlite3_bind_text(textDelete.get(), 2, row.name.constData(),
                              static_cast<int>(row.name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(textDelete.get(), 3, row.paths.constData(),
                              static_cast<int>(row.paths.size()), SQLITE_TRANSIENT);
            remove.reset();
            remove.bind(1, row.id);
            // For each row, its text entry is deleted first, then the row itself and its grams.
            ok = textDelete.step() == SQLITE_DONE && remove.step() == SQLITE_DONE &&
                 WriteGrams(gramDelete.get(), row.id, row.name, row.paths);
        }
        // One optimize per pass, inside the same transaction.
        ok = ok && merge.step() == SQLITE_DONE;
        if (!ok) {
            fail(QStringLiteral("the DHT index could not keep its disk cap"));
            const QString error = m_error;
            exec("ROLLBACK");
            m_error = error;
            return false;
        }
        if (!exec("COMMIT")) return false;
        // Measured again after the commit; the loop stops after 20 passes even if the file is
        // still over the cap.
        used = bytesUsed();
    }
    return true;
}

bool DhtIndex::known(QByteArray infoHash) {
    // A closed index or a hash that is not 20 bytes long is never known.
    if (m_db == nullptr || infoHash.size() != 20) return false;
    // A deleted hash counts as known too, so a removed torrent is not fetched and stored again.
    Statement known(m_db,
                    "SELECT EXISTS(SELECT 1 FROM torrents WHERE info_hash = ?1) OR "
                    "EXISTS(SELECT 1 FROM deleted WHERE info_hash = ?1)");
    return known.ok() && known.bind(1, infoHash).step() == SQLITE_ROW && known.integer(0) != 0;
}

// Deletes a torrent with its text and grams, and records its hash in deleted so that store skips
// it later; a hash that is not stored is still recorded.
bool DhtIndex::remove(const QByteArray& infoHash) {
    if (m_db == nullptr) return fail(QStringLiteral("the DHT index is not open"));
    if (infoHash.size() != 20) return fail(QStringLiteral("an info hash has 20 bytes"));
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement find(m_db, "SELECT id, name, paths FROM torrents WHERE info_hash = ?");
    Statement textDelete(m_db,
                         "INSERT INTO torrent_text(torrent_text, rowid, name, paths) "
                         "VALUES('delete',?,?,?)");
    Statement remove(m_db, "DELETE FROM torrents WHERE id = ?");
    Statement remember(m_db, "INSERT OR IGNORE INTO deleted(info_hash) VALUES(?)");
    Statement gramDelete(m_db, kGramDelete);
    bool ok = find.ok() && textDelete.ok() && remove.ok() && remember.ok() && gramDelete.ok();
    if (ok && find.bind(1, infoHash).step() == SQLITE_ROW) {
        textDelete.bind(1, find.integer(0));
        // The stored values pass through as they are, so the 'delete' command gets exactly the
        // text the index was given.
        sqlite3_bind_value(textDelete.get(), 2, sqlite3_column_value(find.get(), 1));
        sqlite3_bind_value(textDelete.get(), 3, sqlite3_column_value(find.get(), 2));
        remove.bind(1, find.integer(0));
        ok = textDelete.step() == SQLITE_DONE &&
             WriteGrams(gramDelete.get(), find.integer(0), find.blob(1), find.blob(2)) &&
             remove.step() == SQLITE_DONE;
    }
    ok = ok && remember.bind(1, infoHash).step() == SQLITE_DONE;
    if (!ok) {
        fail(QStringLiteral("the DHT index could not remove a torrent"));
        const QString error = m_error;
        exec("ROLLBACK");
        m_error = error;
        return false;
    }
    return exec("COMMIT");
}

// Reads one torrent back with its file list; paths and sizes pair by position, and the pairing
// stops at the shorter of the two.
std::optional<DhtTorrent> DhtIndex::torrent(const QByteArray& infoHash) {
    if (m_db == nullptr) return std::nullopt;
    Statement find(m_db,
                   "SELECT name, total_size, file_count, peers, first_seen, last_seen,"
                   " paths, sizes FROM torrents WHERE info_hash = ?");
    if (!find.ok() || find.bind(1, infoHash).step() != SQLITE_ROW) return std::nullopt;
    DhtTorrent torrent;
    torrent.infoHash = infoHash;
    torrent.name = find.text(0);
    torrent.totalSize = find.integer(1);
    torrent.fileCount = static_cast<int>(find.integer(2));
    torrent.peers = static_cast<int>(find.integer(3));
    // The stored seconds come back as UTC times.
    torrent.firstSeen = QDateTime::fromSecsSinceEpoch(find.integer(4), Qt::UTC);
    torrent.lastSeen = QDateTime::fromSecsSinceEpoch(find.integer(5), Qt::UTC);
    const QString paths = find.text(6);
    const QByteArray sizes = find.blob(7);
    if (!sizes.isEmpty()) {
        const QStringList list = paths.split(u'\n');
        for (qsizetype i = 0; i < list.size() && (i + 1) * 8 <= sizes.size(); ++i) {
            quint64 size = 0;
            // Rebuilt from the highest byte down, the reverse of Bounded's little-endian write.
            for (int b = 7; b >= 0; --b)
                size = (size << 8) | static_cast<unsigned char>(sizes[i * 8 + b]);
            torrent.files.append(
                TorrentFile{static_cast<int>(i), list[i], static_cast<qint64>(size)});
        }
    }
    return torrent;
}

// Gathers every batch into one list; a failed search gives an empty list and sets *ok to false.
QList<DhtIndexRow> DhtIndex::search(const DhtIndexQuery& query, bool* ok) {
    QList<DhtIndexRow> rows;
    const bool done = search(query, std::numeric_limits<int>::max(),
                             [&rows](const QList<DhtIndexRow>& batch) { rows += batch; });
    if (ok != nullptr) *ok = done;
    return done ? rows : QList<DhtIndexRow>();
}

bool DhtIndex::search(const DhtIndexQuery& query, int batchRows,
                      const std::function<void(const QList<DhtIndexRow>&)>& deliver) {
    if (m_db == nullptr) return fail(QStringLiteral("the DHT index is not open"));
    const QueryPlan plan(query.expression, m_grams);
    QStringList conditions;
    QList<QVariant> values;
    // The FTS5 string is bound first, because in both passes its MATCH placeholder comes before
    // the WHERE conditions.
    if (plan.fts()) values << *plan.fts();
    if (!plan.filter().isEmpty()) {
        conditions << plan.filter();
        for (const QString& value : plan.filterValues()) values << value;
    }
    if (query.minSize) {
        conditions << QStringLiteral("t.total_size >= ?");
        values << *query.minSize;
    }
    if (query.maxSize) {
        conditions << QStringLiteral("t.total_size <= ?");
        values << *query.maxSize;
    }
    if (query.minPeers) {
        conditions << QStringLiteral("t.peers >= ?");
        values << static_cast<qint64>(*query.minPeers);
    }
    if (!query.kinds.isEmpty()) {
        QStringList kinds;
        for (DhtKind kind : query.kinds) kinds << QString::number(static_cast<int>(kind));
        // The kinds are numbers made here, so they go into the SQL text directly.
        conditions << QStringLiteral("t.kind IN (%1)").arg(kinds.join(u','));
    }
    QString where;
    for (const QString& condition : std::as_const(conditions))
        where += QStringLiteral(" AND ") + condition;
    // The text index's matches that pass every condition, newest first: the text index leads
    // the join, so that it reads its matches in its own order and stops at the limit.
    const QString joined =
        QStringLiteral(" FROM torrent_text f CROSS JOIN torrents t ON t.id = f.rowid");
    const QString matchesTail = QStringLiteral(" WHERE torrent_text MATCH ?") + where +
                                QStringLiteral(" ORDER BY f.rowid DESC LIMIT ?");
    const QString columns = QStringLiteral("SELECT ") + QLatin1String(kRowColumns);

    // Runs sql with values and then the extra ones bound, handing over each row it reads
    // until it says stop; false when the query failed.
    const auto run = [&](const QString& sql, const QList<qint64>& extra,
                         const std::function<bool(const DhtIndexRow&)>& take) {
        Statement statement(m_db, sql.toUtf8());
        if (!statement.ok()) return fail(QStringLiteral("the DHT index cannot read the query"));
        int at = 1;
        for (const QVariant& value : std::as_const(values)) {
            // Values bind by type: strings as text, and everything else as integers.
            if (value.typeId() == QMetaType::QString)
                statement.bindText(at++, value.toString());
            else
                statement.bind(at++, value.toLongLong());
        }
        for (const qint64 value : extra) statement.bind(at++, value);
        int status = SQLITE_ROW;
        while ((status = statement.step()) == SQLITE_ROW) {
            DhtIndexRow row;
            row.infoHash = statement.blob(0);
            row.name = statement.text(1);
            row.totalSize = statement.integer(2);
            row.fileCount = static_cast<int>(statement.integer(3));
            row.peers = static_cast<int>(statement.integer(4));
            row.kind = static_cast<DhtKind>(statement.integer(5));
            row.firstSeen = QDateTime::fromSecsSinceEpoch(statement.integer(6), Qt::UTC);
            row.lastSeen = QDateTime::fromSecsSinceEpoch(statement.integer(7), Qt::UTC);
            // A take that says stop ends the statement early, which still counts as success.
            if (!take(row)) return true;
        }
        if (status != SQLITE_DONE) return fail(QStringLiteral("the DHT index search failed"));
        return true;
    };

    // A negative limit gives no rows.
    const qint64 limit = std::max(0, query.limit);
    qint64 skip = 0;
    qint64 given = 0;
    QList<DhtIndexRow> batch;
    QSet<QByteArray> first;
    // Skips the offset's rows first, then gathers rows into batches of batchRows and delivers each
    // full batch. Once limit rows are given, it refuses rows, which stops the statement.
    const auto take = [&](const DhtIndexRow& row) {
        if (given >= limit) return false;
        if (skip > 0) {
            --skip;
            return true;
        }
        batch.append(row);
        ++given;
        if (batch.size() >= batchRows) deliver(std::exchange(batch, {}));
        return true;
    };
    // Ranking waits for every match: when there are more than unrankedFirst, the newest of them
    // go first, as the index reads them, and the ranked rest follows.
    if (!plan.empty() && query.unrankedFirst > 0) {
        QList<DhtIndexRow> newest;
        // Without an FTS5 part, the newest matches are the highest ids.
        const QString newestSql = plan.fts()
                                      ? columns + joined + matchesTail
                                      : columns + QStringLiteral(" FROM torrents t WHERE 1") +
                                            where + QStringLiteral(" ORDER BY t.id DESC LIMIT ?");
        if (!run(newestSql, {qint64{query.unrankedFirst} + 1}, [&newest](const DhtIndexRow& row) {
                newest.append(row);
                return true;
            }))
            return false;
        if (newest.size() > query.unrankedFirst) {
            newest.removeLast();
            // The offset is used up by the unranked rows first, and take carries what is left into
            // the ranked pass.
            skip = std::max<qint64>(0, query.offset);
            for (const DhtIndexRow& row : std::as_const(newest)) {
                // Remembered so that the ranked pass does not give these rows twice.
                first.insert(row.infoHash);
                take(row);
            }
            // Delivered at once, so the newest rows show before ranking begins.
            if (!batch.isEmpty()) deliver(std::exchange(batch, {}));
        }
    }
    QString sql;
    // The inner query takes the rankedMatches newest text matches and scores them with bm25,
    // weighing names 4 to 1 over paths. bm25 is lower for better matches, so subtracting the
    // popularity lifts larger swarms. With no conditions, the inner query skips the join.
    if (plan.fts()) {
        // bm25 costs most of a query: a word in a great many torrents has the most recently
        // added of them ranked. Names weigh more than paths; among rows that match as well,
        // the larger swarm first.
        sql = columns +
              QStringLiteral(" FROM (SELECT f.rowid AS id, bm25(torrent_text, 4.0, 1.0) AS score") +
              (where.isEmpty() ? QStringLiteral(" FROM torrent_text f") : joined) + matchesTail +
              QStringLiteral(
                  ") m JOIN torrents t ON t.id = m.id"
                  " ORDER BY m.score - dht_popularity(t.peers), t.id LIMIT ? OFFSET ?");
    } else {
        // More matches than the first rows: walking the torrents by peers until enough match
        // costs at most the index, sorting every match costs as many rows as there are.
        const bool walk = !first.isEmpty() && m_peersIndex;
        // Without an expression, rows come newest first; with one that the filter alone decides,
        // they come by peers. torrents_peers is forced only when the first pass gave rows.
        sql = columns +
              (walk ? QStringLiteral(" FROM torrents t INDEXED BY torrents_peers WHERE 1")
                    : QStringLiteral(" FROM torrents t WHERE 1")) +
              where +
              (plan.empty() ? QStringLiteral(" ORDER BY t.last_seen DESC, t.id DESC")
                            : QStringLiteral(" ORDER BY t.peers DESC, t.last_seen DESC, t.id")) +
              QStringLiteral(" LIMIT ? OFFSET ?");
    }
    QList<qint64> extra;
    // After the values: rankedMatches fills the inner LIMIT in the FTS5 case, then come LIMIT and
    // OFFSET.
    if (plan.fts()) extra << std::max(0, query.rankedMatches);
    // With no unranked rows, the statement applies the limit and offset itself.
    if (first.isEmpty())
        extra << limit << std::max<qint64>(0, query.offset);
    else  // the rows given first come again among the ranked ones: read as many more
        extra << skip + (limit - given) + static_cast<qint64>(first.size()) << 0;
    // For example, with limit 1001, offset 0 and 100 rows given first, the pass reads up to 0 +
    // 901 + 100 = 1001 rows at offset 0 and passes over the 100 given rows. A given row stops the
    // statement only once the limit is reached.
    if (given < limit && !run(sql, extra, [&](const DhtIndexRow& row) {
            return first.contains(row.infoHash) ? given < limit : take(row);
        }))
        return false;
    // The last, partial batch.
    if (!batch.isEmpty()) deliver(batch);
    return true;
}

void DhtIndex::interrupt() {
    // A running statement on this connection then stops with SQLITE_INTERRUPT; DhtRun calls this
    // from another thread during a search.
    if (m_db != nullptr) sqlite3_interrupt(m_db);
}

DhtIndexStats DhtIndex::stats() {
    DhtIndexStats stats;
    if (m_db == nullptr) return stats;
    Statement counts(m_db,
                     "SELECT (SELECT count(*) FROM torrents), (SELECT coalesce(sum(file_count),0) "
                     "FROM torrents), (SELECT count(*) FROM deleted)");
    if (counts.ok() && counts.step() == SQLITE_ROW) {
        stats.torrents = counts.integer(0);
        stats.files = counts.integer(1);
        stats.deleted = counts.integer(2);
    }
    // Counts only pages in use in the main file.
    stats.bytesUsed = bytesUsed();
    // The WAL file counts on disk, since it can hold committed pages not yet copied back into the
    // main file.
    stats.bytesOnDisk =
        QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
    return stats;
}
