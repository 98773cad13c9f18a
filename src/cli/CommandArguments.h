#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QStringList>
#include <cstdio>

#include "cli/CliUsageError.h"

// Parses a command's arguments (the command's own word first) with options and -h/--help.
// True with the words after the command's own in links; false when the command ends here, with
// its exit status in status: 0 once usage is printed for --help, 2 once a usage error is said.
inline bool ParseCommandArguments(QCommandLineParser& parser, QList<QCommandLineOption> options,
                                  const QStringList& arguments, const char* usage,
                                  QStringList& links, int& status) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("this text"));
    options.prepend(help);
    parser.addOptions(options);
    if (!parser.parse(arguments)) {
        status = UsageError(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        std::fputs(usage, stdout);
        status = 0;
        return false;
    }
    links = parser.positionalArguments();
    links.removeFirst();  // the command's word
    return true;
}

// The --timeout option's seconds (more than 0, at most 3600) in milliseconds, fallbackMs when it
// is not given; -1 once a usage error is said.
inline int TimeoutMsOf(const QCommandLineParser& parser, const QCommandLineOption& timeout,
                       int fallbackMs) {
    if (!parser.isSet(timeout)) return fallbackMs;
    bool ok = false;
    const double seconds = parser.value(timeout).toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600) {
        UsageError(QStringLiteral("--timeout needs a number of seconds (up to 3600)"));
        return -1;
    }
    return static_cast<int>(seconds * 1000);
}
