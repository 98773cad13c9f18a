#pragma once

#include <QString>
#include <optional>

// The kinds of download server Quimb sends links to, each named by its address's scheme.
enum class DownloadServerKind { Aria2, QBittorrent, Transmission, Amule };

// One download server as the user set it: a name and where it is, with its credentials.
// Written as "aria2+http://[token:SECRET@]HOST:PORT/jsonrpc",
// "qbittorrent+http://USER:PASS@HOST:PORT",
// "transmission+http://[USER:PASS@]HOST:PORT/transmission/rpc" or "amule+ec://:PASS@HOST:PORT";
// "+https" where the client serves TLS.
struct DownloadServerAddress {
    QString name;
    DownloadServerKind kind = DownloadServerKind::Aria2;
    bool tls = false;
    QString host;  // as in a URL: an IPv6 address without brackets
    int port = 0;
    QString path;  // the RPC path (aria2, Transmission); empty for the others
    QString user;
    QString password;

    // address read, or why it cannot be (never quoting the password); name is set as given.
    static std::optional<DownloadServerAddress> parse(const QString& name, const QString& address,
                                                      QString* why = nullptr);
    // The address written back, password included: for the settings file only.
    QString toString() const;
    // The address without the password, for messages.
    QString displayAddress() const;
    // "http://host:port" or "https://host:port" (aMule: empty).
    QString httpOrigin() const;
};

// The kind's own name, as the address's scheme begins: "aria2", "qbittorrent", ...
QString KindName(DownloadServerKind kind);
