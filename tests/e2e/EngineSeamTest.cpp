#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include "engine/registry/EngineRegistry.h"

namespace {

// The front doors reach engines, and the torrent tools, through their registration alone:
// outside an engine's folders (src/engine/<id>/, src/gui/engines/<id>/) and the registration
// tables, no source file includes their headers. A new engine is then a folder and a line.
TEST(EngineSeam, FrontDoorsIncludeNoEnginesHeaders) {
    const QString root = QStringLiteral(QUIMB_SOURCE_DIR) + QStringLiteral("/src");
    const QStringList allowed = {QStringLiteral("engine/registry/EngineRegistry.cpp"),
                                 QStringLiteral("engine/registry/TorrentToolsRegistry.cpp"),
                                 QStringLiteral("gui/engines/EngineWindowParts.cpp")};
    QStringList folders = {RegisteredTorrentTools().id};
    for (const EngineRegistration& engine : RegisteredEngines()) folders << engine.id;
    QStringList found;
    for (const char* folder : {"cli", "gui"}) {
        QDirIterator files(root + u'/' + QLatin1String(folder),
                           {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (allowed.contains(relative)) continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            for (const QString& id : std::as_const(folders)) {
                // An engine's own window parts live in its folder.
                if (relative.startsWith(QStringLiteral("gui/engines/") + id + u'/')) continue;
                if (text.contains(QStringLiteral("#include \"engine/") + id + u'/'))
                    found << relative + QStringLiteral(": ") + id;
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

}  // namespace
