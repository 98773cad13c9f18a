#pragma once

#include <QString>
#include <cstdio>

// The second line of every usage error: where the whole help is.
inline constexpr char kHelpHint[] = "Try 'quimb-cli --help' for more.\n";

// Says a usage error on stderr in two lines, what is wrong and kHelpHint (the help itself only
// on --help, so that the fault is not lost above it). Returns the exit status, 2.
inline int UsageError(const QString& why) {
    std::fprintf(stderr, "quimb-cli: %s\n", why.toUtf8().constData());
    std::fputs(kHelpHint, stderr);
    return 2;
}
