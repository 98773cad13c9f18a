/*
 * Owns the window's engine host and rebuilds it when the engine setting values change. It also
 * owns the BitTorrent network thread and each engine's window work. A setting value is read from
 * the window's hosts, then from the settings file, then from detected local sources. Without
 * setSearches, host() treats no search as running.
 */
#include "gui/WindowEngines.h"

#include <QDir>

#include "engine/net/NetworkThread.h"
#include "engine/registry/EngineHost.h"
#include "engine/registry/EngineRegistry.h"
#include "gui/StoredSettings.h"
#include "gui/engines/EngineWindowParts.h"
#include "gui/engines/EngineWindowWork.h"

WindowEngines::WindowEngines(ServiceHosts hosts, EngineInputs inputs, HttpSettings http,
                             QList<EngineRegistration> registrations, QObject* parent)
    : QObject(parent),
      m_hosts(std::move(hosts)),
      m_inputs(std::move(inputs)),
      m_http(std::move(http)),
      m_registrations(std::move(registrations)) {
    setObjectName(QStringLiteral("windowEngines"));
}

WindowEngines::~WindowEngines() {
    endWindowWork();
}

void WindowEngines::setSearches(std::function<bool()> running, std::function<void()> release) {
    m_searchesRunning = std::move(running);
    m_releaseSearches = std::move(release);
}

EngineHost& WindowEngines::host() {
    // The engines are made with the settings of their time; once those change (the settings
    // dialog), they are made again when no search needs the old ones any more.
    const EngineSettingValues values = settingValues();
    // A rebuild waits while searches run; until they end, the old host is returned even though the
    // values have changed.
    if (m_host && values != m_hostValues && !(m_searchesRunning && m_searchesRunning())) {
        // Searches are released before the old host is destroyed.
        if (m_releaseSearches) m_releaseSearches();
        m_host.reset();
    }
    if (m_host) return *m_host;
    const auto value = [this](const QString& key) { return settingValue(key); };
    m_host = std::make_unique<EngineHost>(m_registrations, m_http, value);
    // The values the host was built with, compared on the next call to detect a change.
    m_hostValues = values;
    m_host->setInputs(m_inputs);
    return *m_host;
}

QStringList WindowEngines::saveHostState() {
    return m_host ? m_host->saveState() : QStringList();
}

void WindowEngines::endHost() {
    m_host.reset();
}

NetworkThread& WindowEngines::torrentNetwork() {
    // The BitTorrent session's thread outlives the engines, which are made again when their
    // settings change; it is made on the first use, so nothing listens before.
    if (!m_torrentNetwork) m_torrentNetwork = std::make_unique<NetworkThread>();
    return *m_torrentNetwork;
}

void WindowEngines::endTorrentNetwork() {
    m_torrentNetwork.reset();
}

void WindowEngines::applyWindowWork() {
    // The window work objects are made once, on the first call; later calls only apply the current
    // settings.
    if (m_windowWork.isEmpty()) {
        for (const EngineRegistration& engine : std::as_const(m_registrations)) {
            const EngineWindowParts* parts = FindEngineWindowParts(engine.id);
            // Engines without window parts, or without a windowWork factory, get no window work.
            if (parts == nullptr || !parts->windowWork) continue;
            EngineWindowWork* work = parts->windowWork(this);
            connect(work, &EngineWindowWork::offerChanged, this, &WindowEngines::offerChanged);
            m_windowWork.insert(engine.id, work);
        }
    }
    const EngineSettingValues values = settingValues();
    for (EngineWindowWork* work : std::as_const(m_windowWork)) work->apply(m_settings, values);
}

void WindowEngines::endWindowWork() {
    for (EngineWindowWork* work : std::as_const(m_windowWork)) work->end();
}

void WindowEngines::addInputs(const EngineInputs& inputs) {
    // Merged into the existing inputs and pushed at once to a host that already exists.
    m_inputs.insert(inputs);
    if (m_host) m_host->setInputs(m_inputs);
}

int WindowEngines::serverCount() const {
    // A missing serverCount reads as 0.
    return m_inputs.value(QStringLiteral("serverCount")).toInt();
}

QString WindowEngines::settingValue(const QString& key) const {
    // An engine's host is one of the window's hosts (settings file and environment applied).
    for (const HostSetting& host : kHostSettings)
        if (key == QLatin1String(host.key)) return m_hosts.*host.member;
    if (m_settings == nullptr) return localSourceValue(key);
    // A hand-written value with commas and no quotes reads back as a list.
    const QVariant value = m_settings->file().value(key);
    // A value such as a,b saved without quotes comes back as a list, and is joined back into
    // "a,b".
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                  : value.toString();
    // A blank file value falls through to the local sources.
    return text.trimmed().isEmpty() ? localSourceValue(key) : text;
}

EngineSettingValues WindowEngines::settingValues() const {
    EngineSettingValues values;
    const auto fileValue = [this](const QString& key) { return settingValue(key); };
    // The declared settings of each registration are resolved through settingValue and merged into
    // one set.
    for (const EngineRegistration& engine : m_registrations)
        values.insert(ResolveEngineSettings(engine.settings, fileValue));
    return values;
}

void WindowEngines::findLocalSources() {
    m_localSources.clear();
    // Setting QUIMB_LOCAL_SOURCES to off leaves the list empty, so no local values are found.
    if (qEnvironmentVariable("QUIMB_LOCAL_SOURCES") != QLatin1String("off"))
        m_localSources = FindLocalSources(QDir::homePath());
}

QString WindowEngines::localSourceValue(const QString& key) const {
    const QStringList disabled =
        m_settings != nullptr ? m_settings->disabledLocalSources() : QStringList();
    return LocalSourceValue(m_localSources, key, disabled);
}
