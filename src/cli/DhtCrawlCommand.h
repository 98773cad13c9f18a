#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

struct DhtTorrent;
class StopSignals;

// Where a crawl's torrents go, and what it need not fetch again.
struct DhtCrawlSink {
    // Whether a hash (20 bytes) is already kept. Called on the network thread.
    std::function<bool(const QByteArray& infoHash)> known;
    // Keeps a batch of torrents; called on the command's thread. Returns how many were kept.
    std::function<qsizetype(const QList<DhtTorrent>& torrents)> store;
};

// A sink that keeps nothing: each torrent as a line on stdout (info hash, size in bytes, file
// count, name, TAB-separated with search's escapes), and known() for those printed.
DhtCrawlSink PrintingCrawlSink();

// quimb-cli dht crawl [--duration S]: crawls the DHT into sink with a progress line on stderr.
// arguments begin with the program, "dht" and "crawl". Returns the exit status.
int RunDhtCrawlCommand(const QStringList& arguments, StopSignals& stop, const DhtCrawlSink& sink);

// The usage of dht crawl, for quimb-cli's --help.
extern const char kDhtCrawlUsage[];
