#include "engine/registry/EngineRegistry.h"

#include "engine/bittorrent/MetadataFetcher.h"
#include "engine/bittorrent/TorrentPlay.h"
#include "engine/bittorrent/TorrentSessionSettings.h"

const TorrentTools& RegisteredTorrentTools() {
    static const TorrentTools tools{
        QStringLiteral("bittorrent"),
        [](NetworkThread& network, QObject* parent) -> TorrentMetadataSource* {
            return new MetadataFetcher(network, TorrentSessionSettings::fromEnvironment(), parent);
        },
        [](NetworkThread& network, QObject* parent) -> TorrentStreamPlay* {
            return new TorrentPlay(network, parent);
        },
        [] {
            QStringList problems;
            TorrentSessionSettings::fromEnvironment(&problems);
            return problems;
        },
    };
    return tools;
}
