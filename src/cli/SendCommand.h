#pragma once

#include <QStringList>

// quimb-cli send [--to NAME] [--timeout SECONDS] LINK...: the links to the user's download
// servers, one line per link on stdout. arguments begin with the program and "send".
// Returns the exit status.
int RunSendCommand(const QStringList& arguments);

// The usage of send, for quimb-cli's --help.
extern const char kSendUsage[];
