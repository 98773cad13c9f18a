#pragma once

#include <QList>

#include "engine/search/Engine.h"
#include "engine/search/TorrentTools.h"

// Every search engine there is, in the order the window offers them. Adding an engine is a
// folder under src/engine and one line in this table.
const QList<EngineRegistration>& RegisteredEngines();

// The torrent tools (a torrent's metadata, play while it arrives), as the BitTorrent folder
// provides them.
const TorrentTools& RegisteredTorrentTools();

// The registration of id among engines; nullptr when there is none.
const EngineRegistration* FindEngine(const QList<EngineRegistration>& engines, const QString& id);
