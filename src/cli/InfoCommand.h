#pragma once

#include <QStringList>

class StopSignals;

// quimb-cli info LINK [--timeout S] [--format tsv|json]: what a magnet or .torrent link holds,
// one line per file on stdout. arguments begin with the program and "info"; stop ends it early.
// Returns the exit status.
int RunInfoCommand(const QStringList& arguments, StopSignals& stop);

// The usage of info, for quimb-cli's --help.
extern const char kInfoUsage[];
