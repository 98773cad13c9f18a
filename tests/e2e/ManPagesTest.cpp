// The man pages, English and Chinese, say every option each program's --help prints, and name
// the engines there are.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "engine/registry/EngineRegistry.h"

namespace {

QString HelpOf(const QString& program) {
    QProcess process;
    process.start(program, {QStringLiteral("--help")});
    EXPECT_TRUE(process.waitForFinished(10000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page's text as a reader sees it: roff's escaped hyphens are hyphens. name is relative to
// docs/man: "quimb", "zh_CN/quimb".
QString ManPage(const char* name) {
    QFile file(QStringLiteral(QUIMB_MAN_DIR "/%1.1").arg(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

TEST(ManPages, NameEveryOptionOfTheirProgram) {
    const struct {
        const char* page;
        const char* program;
    } programs[] = {
        {"quimb", QUIMB_GUI_PATH},           {"quimb-cli", QUIMB_CLI_PATH},
        {"quimb-devnet", QUIMB_DEVNET_PATH}, {"zh_CN/quimb", QUIMB_GUI_PATH},
        {"zh_CN/quimb-cli", QUIMB_CLI_PATH},
    };
    const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*|-[a-z])\\b"));
    for (const auto& p : programs) {
        const QString help = HelpOf(QString::fromUtf8(p.program));
        const QString page = ManPage(p.page);
        int options = 0;
        for (const auto& match : option.globalMatch(help)) {
            ++options;
            EXPECT_TRUE(page.contains(match.captured(1)))
                << p.page << "(1) does not name " << match.captured(1).toStdString();
        }
        EXPECT_GT(options, 1) << p.program;
    }
}

// quimb-cli(1) lists the engine ids where it names --engine (the synopsis and the option), the
// registry's in its order, so that an engine added or renamed shows in the page.
TEST(ManPages, ListTheRegisteredEnginesForEngine) {
    QStringList registered;
    for (const EngineRegistration& engine : RegisteredEngines()) registered << engine.id;
    for (const char* page : {"quimb-cli", "zh_CN/quimb-cli"}) {
        const QStringList lines = ManPage(page).split(u'\n');
        int lists = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QString list;
            if (lines[i] == QStringLiteral(".RB [ --engine"))
                list = lines[i + 1];  // the synopsis: ".IR magnet | ed2k | ... ]"
            else if (lines[i].startsWith(QStringLiteral(".BI --engine ")))
                list = lines[i].mid(QStringLiteral(".BI --engine ").size());
            else
                continue;
            ++lists;
            list.remove(QRegularExpression(QStringLiteral("^\\.IR ")));
            list.remove(u'"');
            list.remove(u']');
            QStringList ids;
            for (const QString& part : list.split(u'|')) {
                const QString id = part.trimmed();
                if (id != QStringLiteral("all") && id != QStringLiteral("ID,ID...")) ids << id;
            }
            EXPECT_EQ(ids, registered)
                << page << " line " << i + 1 << ": " << lines[i].toStdString();
        }
        EXPECT_EQ(lists, 2) << page;
    }
}

// A Chinese page is a whole translation: every option, environment variable and settings key its
// English page names is in it, so that one added to the English page alone shows here.
TEST(ManPages, ChinesePagesNameWhatTheEnglishOnesName) {
    const QRegularExpression term(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*|QUIMB_[A-Z_]+|LC_[A-Z]+|[a-z]+/[a-zA-Z]+)"));
    for (const char* name : {"quimb", "quimb-cli"}) {
        const QString english = ManPage(name);
        const QString chinese = ManPage(qPrintable(QStringLiteral("zh_CN/") + QLatin1String(name)));
        QStringList missing;
        for (const auto& match : term.globalMatch(english))
            if (!chinese.contains(match.captured(1)) && !missing.contains(match.captured(1)))
                missing << match.captured(1);
        EXPECT_TRUE(missing.isEmpty())
            << "zh_CN/" << name << "(1) lacks " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

}  // namespace
