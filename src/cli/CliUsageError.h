#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdio>

// The command line's texts for the user: English source texts, in the language installed.
class CliText {
    Q_DECLARE_TR_FUNCTIONS(CliText)
};

// The second line of every usage error: where the whole help is.
inline QString HelpHint() {
    return CliText::tr("Try 'quimb-cli --help' for more.");
}

// Says a usage error on stderr in two lines, what is wrong and HelpHint() (the help itself only
// on --help, so that the fault is not lost above it). Returns the exit status, 2.
inline int UsageError(const QString& why) {
    std::fprintf(stderr, "quimb-cli: %s\n", why.toUtf8().constData());
    std::fprintf(stderr, "%s\n", HelpHint().toUtf8().constData());
    return 2;
}
