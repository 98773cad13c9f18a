#pragma once

#include <QString>

// The outside hosts the program talks to, each "host" or "host:port", or with the scheme to use
// ("http://host:port"). Built-in defaults, each overridable by one environment variable
// (QUIMB_SERVICE_HOST, ...). The Baidu hosts are reached over HTTPS unless their setting names
// another scheme; the others over plain HTTP.
struct ServiceHosts {
    QString service;   // hostname.txt, version.txt, emulesvr.txt, Quimb.7z
    QString stats;     // Statistics.txt
    QString magnet;    // the magnet search site
    QString netdisk;   // Baidu Netdisk
    QString passport;  // Baidu passport
    QString vcode;     // Baidu verification images
    // A server.met file whose servers join the server list (QUIMB_SERVER_MET); empty: none.
    QString serverMet;

    static ServiceHosts defaults();
    // base (the defaults unless given) with every QUIMB_* variable that is set and not empty
    // applied.
    static ServiceHosts fromEnvironment(ServiceHosts base = defaults());
};

// Each setting of ServiceHosts with its environment variable and its key in the settings file.
struct HostSetting {
    QString ServiceHosts::*member;
    const char* variable;
    const char* key;
};
inline constexpr HostSetting kHostSettings[] = {
    {&ServiceHosts::service, "QUIMB_SERVICE_HOST", "hosts/service"},
    {&ServiceHosts::stats, "QUIMB_STATS_HOST", "hosts/stats"},
    {&ServiceHosts::magnet, "QUIMB_MAGNET_HOST", "hosts/magnet"},
    {&ServiceHosts::netdisk, "QUIMB_NETDISK_HOST", "hosts/netdisk"},
    {&ServiceHosts::passport, "QUIMB_PASSPORT_HOST", "hosts/passport"},
    {&ServiceHosts::vcode, "QUIMB_VCODE_HOST", "hosts/vcode"},
    {&ServiceHosts::serverMet, "QUIMB_SERVER_MET", "ed2k/serverMet"},
};

// The address of a host setting's root, without a trailing "/": the setting itself when it
// names its scheme, else defaultScheme + "://" + the setting.
QString HostUrl(const QString& host, QStringView defaultScheme);

// The address of pathAndQuery ("/a/b?c", already percent-encoded where it needs to be) on a
// host setting, as QUrl builds it; an empty path asks for the root document.
QString RequestUrl(const QString& host, QStringView defaultScheme, const QString& pathAndQuery);

// Whether host names a host to ask: not empty and not a placeholder under ".invalid", a name
// that never resolves (our own hosts until they are configured), so that nothing is looked up
// for it.
bool IsHostSet(const QString& host);

// The reason a part that has nothing to ask gives: "not set up: " and how to set it up. The
// front doors tell it from a failure by its start.
QString NotSetUpReason(const QString& how);
bool IsNotSetUpReason(const QString& reason);
