#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/settings/LocalSources.h"
#include "engine/settings/ServiceHosts.h"

class EngineHost;
class EngineWindowWork;
class NetworkThread;
class StoredSettings;

// The window's engines: their table, the values of their declared settings, the engine host
// made with those values (made again once they change), the engines' inputs and the thread of
// the BitTorrent session.
class WindowEngines : public QObject {
    Q_OBJECT
public:
    // hosts, the engines' inputs before start-up's (a test's server time limits), the HTTP
    // settings (User-Agent included) of everything the window fetches, and the engines.
    WindowEngines(ServiceHosts hosts, EngineInputs inputs, HttpSettings http,
                  QList<EngineRegistration> registrations, QObject* parent);
    ~WindowEngines() override;

    const ServiceHosts& hosts() const { return m_hosts; }
    const HttpSettings& http() const { return m_http; }
    void useSettings(StoredSettings* settings) { m_settings = settings; }

    // The engines, in the order of the engine choice.
    const QList<EngineRegistration>& registrations() const { return m_registrations; }

    // Whether a search still needs the engine host, and what lets go of the old one before a
    // new one is made.
    void setSearches(std::function<bool()> running, std::function<void()> release);
    // The engine host, made at the first search with the window's settings.
    EngineHost& host();
    // What the engines could not read or keep of their own state; none without a host.
    QStringList saveHostState();
    // Ends the engine host: its network thread ends, its sockets closed.
    void endHost();

    // The thread of the BitTorrent session (文件列表), made on first use.
    NetworkThread& torrentNetwork();
    void endTorrentNetwork();

    // What start-up brought, handed to the engine host now and to every one made later.
    void addInputs(const EngineInputs& inputs);
    // The servers start-up listed for the engines (ServerListInputs).
    int serverCount() const;

    // A declared engine setting as this window has it, and all of them resolved (the
    // environment wins over the window's values).
    QString settingValue(const QString& key) const;
    EngineSettingValues settingValues() const;

    // The engines' work while the window is open (the DHT's background collection), made on
    // the first call and started, stopped or restarted as the settings now ask.
    void applyWindowWork();
    // Ends it; returns once nothing of it runs.
    void endWindowWork();
    // The work made, by engine id.
    const QHash<QString, EngineWindowWork*>& windowWork() const { return m_windowWork; }

    // What the user already runs (aMule's lists, a Jackett or Prowlarr here), found at start:
    // it stands in for the settings left unset, unless turned off in the settings.
    const QList<LocalSource>& localSources() const { return m_localSources; }
    void setLocalSources(const QList<LocalSource>& sources) { m_localSources = sources; }
    void findLocalSources();
    // The value of a local source for an unset setting of key; empty: none, or turned off.
    QString localSourceValue(const QString& key) const;

signals:
    // What an engine offers may have changed (its index holds its first entries).
    void offerChanged();

private:
    ServiceHosts m_hosts;
    EngineInputs m_inputs;  // handed to every engine host made
    HttpSettings m_http;
    StoredSettings* m_settings = nullptr;
    QList<EngineRegistration> m_registrations;
    std::unique_ptr<EngineHost> m_host;
    EngineSettingValues m_hostValues;  // what m_host was made with
    std::unique_ptr<NetworkThread> m_torrentNetwork;
    QList<LocalSource> m_localSources;
    std::function<bool()> m_searchesRunning;
    std::function<void()> m_releaseSearches;
    QHash<QString, EngineWindowWork*> m_windowWork;  // children, by engine id
};
