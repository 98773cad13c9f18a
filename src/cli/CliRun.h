#pragma once

#include <QList>

#include "engine/search/Engine.h"

// quimb-cli with the engines of engines (the registry's in the program; a test adds its own):
// parses the command line, runs the start-up sequence and one search, prints the rows.
// Returns the exit status.
int RunQuimbCli(int argc, char** argv, const QList<EngineRegistration>& engines);
