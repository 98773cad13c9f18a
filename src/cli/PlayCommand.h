#pragma once

#include <QStringList>

class StopSignals;

// quimb-cli play [--file N] [--url-only] LINK: a torrent's file served on 127.0.0.1 while it
// arrives, its address the first line on stdout, handed to a player unless --url-only.
// arguments begin with the program and "play"; stop is how SIGINT and SIGTERM reach it.
// Returns the exit status.
int RunPlayCommand(const QStringList& arguments, StopSignals& stop);

// The usage of play, for quimb-cli's --help.
extern const char kPlayUsage[];
