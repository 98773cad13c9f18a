// quimb: the window.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "engine/settings/UiLanguage.h"
#include "gui/QuimbApplication.h"

namespace {

const char kUsage[] = QT_TRANSLATE_NOOP(
    "QuimbMain",
    "usage: quimb [KEYWORD]\n"
    "       quimb --help | --version\n"
    "\n"
    "Opens the Quimb window. With KEYWORD, searches it at once with the magnet engine.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "The hosts come from the QUIMB_* environment variables; see quimb(1).\n");

QString Usage() {
    return QCoreApplication::translate("QuimbMain", kUsage);
}

// --help and --version are answered before the window system is asked for a display.
int answered(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            // The help in the user's language needs an application, not a display.
            QCoreApplication application(argc, argv);
            const UiLanguage language(UiLanguage::choose(), false);
            std::fputs(qUtf8Printable(Usage()), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quimb %s\n", QUIMB_VERSION_TEXT);
            return 0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = answered(argc, argv); status >= 0) return status;
    QuimbApplication::prepareProcess();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quimb"));
    QApplication::setApplicationVersion(QStringLiteral(QUIMB_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("quimb"));
    // Qt's own options (-platform, ...) are gone from the arguments by now.
    QCommandLineParser parser;
    if (!parser.parse(QApplication::arguments()) || parser.positionalArguments().size() > 1) {
        const QString why = parser.errorText().isEmpty()
                                ? QCoreApplication::translate("QuimbMain", "more than one keyword")
                                : parser.errorText();
        std::fprintf(stderr, "quimb: %s\n%s", why.toLocal8Bit().constData(),
                     Usage().toLocal8Bit().constData());
        return 2;
    }
    QuimbApplication::run(parser.positionalArguments().value(0));
    return 0;
}
