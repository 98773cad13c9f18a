#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/net/HttpSettings.h"

class HttpRequester;

// What the user already runs on this machine and Quimb can search with: aMule's server list and
// Kad contacts, a Jackett's or a Prowlarr's Torznab indexers. Found again at every start and used
// in place of a setting the user left empty; nothing found is ever written into Quimb's own
// settings, so that the other program's files stay the one place where it lives.
struct LocalSource {
    QString id;       // kAmuleServers, kAmuleNodes, kJackett, kProwlarr
    QString key;      // the setting it stands in for: "ed2k/serverMet", "kad/nodes", ...
    QString value;    // the setting's value: a file, or Torznab endpoints ("URL|KEY,...")
    QString origin;   // the file it was read from
    QString problem;  // why it could not be used (a Prowlarr that did not answer); empty: usable

    static constexpr const char* kAmuleServers = "amule-servers";
    static constexpr const char* kAmuleNodes = "amule-nodes";
    static constexpr const char* kJackett = "jackett";
    static constexpr const char* kProwlarr = "prowlarr";
};

// The sources found under home (the user's home folder): files only, nothing is asked over the
// network. A Prowlarr's indexers are listed by its own API: its source comes back with the
// address and key of that list in value ("URL|KEY") until ResolveProwlarrIndexers asks it.
QList<LocalSource> FindLocalSources(const QString& home);

// Jackett's all-indexers Torznab endpoint ("URL|KEY") from its ServerConfig.json; empty when the
// file has no API key or port.
QString JackettEndpointFromConfig(const QByteArray& serverConfigJson);
// Prowlarr's API root and key ("http://127.0.0.1:PORT[/BASE]|KEY") from its config.xml; empty
// when the file has no API key.
QString ProwlarrApiFromConfig(const QByteArray& configXml);
// The Torznab endpoints ("URL|KEY,...") of the enabled torrent indexers in a Prowlarr's answer to
// GET /api/v1/indexer, each at API-ROOT/ID/api.
QString ProwlarrEndpointsFromIndexers(const QByteArray& indexersJson, const QString& api);

// Asks each Prowlarr source for its indexers through http (loopback only, a few seconds at
// most) and puts their endpoints in its value, or the reason in its problem; done gets all the
// sources on a later turn of http's loop (not at all once http's exchanges are cancelled).
void ResolveProwlarrIndexers(HttpRequester& http, const QList<LocalSource>& sources,
                             const HttpSettings& settings,
                             std::function<void(const QList<LocalSource>&)> done);

// The value the sources give key, skipping those whose id is in disabled or that have a
// problem; Torznab endpoints of several sources are joined. Empty: none gives one.
QString LocalSourceValue(const QList<LocalSource>& sources, const QString& key,
                         const QStringList& disabled = {});

// A line for the user on what a source is and where it came from ("aMule server list
// /home/a/.aMule/server.met").
QString LocalSourceText(const LocalSource& source);
