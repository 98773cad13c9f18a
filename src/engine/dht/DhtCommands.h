#pragma once

#include <QList>

#include "engine/search/Engine.h"

// quimb-cli dht stats (the index's figures) and dht serve (the index as a Torznab indexer).
QList<EngineCommand> DhtCommands();
