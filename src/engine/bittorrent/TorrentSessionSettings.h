#pragma once

#include <QString>
#include <QStringList>

// What the program's BitTorrent session is made with: the DHT's bootstrap nodes and the
// addresses it listens on. Read once, when the session is first needed.
struct TorrentSessionSettings {
    // host:port,... of the DHT's first contacts; "off" runs no DHT.
    static constexpr char kBootstrapVariable[] = "QUIMB_DHT_BOOTSTRAP";
    // host:port,... to listen on ([v6]:port for IPv6; port 0 a random one).
    static constexpr char kListenVariable[] = "QUIMB_BT_LISTEN";

    // The DHT's first contacts as host:port; empty runs no DHT.
    QStringList bootstrap;
    // The listen addresses as host:port.
    QStringList listen;

    // The usual public DHT routers, every address on a random port.
    static TorrentSessionSettings defaults();
    // The defaults with the environment's overrides; a malformed entry is left out and named
    // in problems.
    static TorrentSessionSettings fromEnvironment(QStringList* problems = nullptr);

    // Whether a bootstrap node is on loopback, private, reserved or "dark" (unallocated) address
    // space: a test or LAN network, whose nodes share addresses and would otherwise be dropped
    // by the DHT's rules for the public internet.
    bool localNetwork() const;
};

// Reads "host:port[,host:port...]": the entries, or an empty list with a problem named for the
// first malformed entry.
QStringList ParseEndpointList(const QString& text, QString* problem);

// Whether host (an IP address or a name) is outside the public internet: loopback, private,
// link-local, reserved, or one of the unallocated class A networks the DHT drops as dark.
bool IsLocalNetworkHost(const QString& host);
