#include "gui/LinkHandoff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace link_handoff {

namespace {

// xdg-mime is a shell script over local files; it has no reason to take long.
constexpr int kQueryMs = 5000;

// The Exec value's string escapes (\s, \n, \t, \r, \\) undone.
QString Unescaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else
            out += next;
    }
    return out;
}

// The Exec line's arguments: separated by spaces, a double-quoted one keeping its spaces, with
// \", \`, \$ and \\ inside the quotes.
QStringList SplitExec(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words << word;
    return words;
}

// Where desktop entries live, the user's first.
QStringList ApplicationDirs() {
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

// The desktop entry the desktop opens mimeType (a type or "x-scheme-handler/SCHEME") with;
// empty when there is none.
QString HandlerEntryForType(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryMs)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    // The first entry named, as xdg-open takes it.
    const QString id =
        QString::fromUtf8(query.readAllStandardOutput()).split(u';').constFirst().trimmed();
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(u'/')) return {};
    // A desktop file id "vendor-app.desktop" may also be the file vendor/app.desktop.
    QStringList names{id};
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        QString nested = id;
        nested[dash] = u'/';
        names << nested;
    }
    for (const QString& dir : ApplicationDirs())
        for (const QString& name : names) {
            const QString path = dir + QStringLiteral("/applications/") + name;
            if (QFileInfo(path).isFile() && !CommandFor(path, QStringLiteral("x:")).isEmpty())
                return path;
        }
    return {};
}

}  // namespace

QString HandlerEntry(const QString& scheme) {
    if (scheme.isEmpty()) return {};
    return HandlerEntryForType(QStringLiteral("x-scheme-handler/") + scheme);
}

QString DownloaderEntry(LinkKind kind) {
    switch (kind) {
        case LinkKind::Magnet:
            return HandlerEntry(QStringLiteral("magnet"));
        case LinkKind::Ed2k:
            return HandlerEntry(QStringLiteral("ed2k"));
        case LinkKind::TorrentFile: {
            // A torrent client takes the link and fetches the file itself; the desktop's program
            // for http links is a web browser.
            const QString entry = HandlerEntryForType(QStringLiteral("application/x-bittorrent"));
            return !entry.isEmpty() ? entry : HandlerEntry(QStringLiteral("magnet"));
        }
        case LinkKind::None:
            break;
    }
    return {};
}

QStringList CommandFor(const QString& entryPath, const QString& link) {
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString exec;
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Exec")) &&
            line.mid(4).trimmed().startsWith(u'=')) {
            exec = line.mid(line.indexOf(u'=') + 1).trimmed();
            break;
        }
    }
    const QStringList words = SplitExec(Unescaped(exec));
    if (words.isEmpty()) return {};
    // The field codes: the link for %u %U %f %F, "%" for %%, the others dropped.
    QStringList command;
    bool linkPlaced = false;
    for (const QString& word : words) {
        if (word == QLatin1String("%u") || word == QLatin1String("%U") ||
            word == QLatin1String("%f") || word == QLatin1String("%F")) {
            command << link;
            linkPlaced = true;
            continue;
        }
        if (word == QLatin1String("%i") || word == QLatin1String("%c") ||
            word == QLatin1String("%k"))
            continue;
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                out += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%') {
                out += u'%';
            } else if (QStringLiteral("uUfF").contains(code)) {
                out += link;
                linkPlaced = true;
            }
        }
        command << out;
    }
    if (!linkPlaced) command << link;
    return command;
}

bool Open(const QString& entryPath, const QString& link) {
    QStringList command = CommandFor(entryPath, link);
    if (command.isEmpty()) return false;
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

}  // namespace link_handoff
