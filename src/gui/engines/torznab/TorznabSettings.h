#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include "engine/net/HttpRequester.h"
#include "engine/net/HttpSettings.h"
#include "engine/search/Engine.h"
#include "engine/torznab/TorznabAnswer.h"
#include "engine/torznab/TorznabEndpoint.h"
#include "gui/engines/EngineSettingEditor.h"

class QLineEdit;
class QVBoxLayout;
class StoredSettings;

// The categories the indexers offered, kept in the settings file ("ID NAME" per entry) when
// they were saved.
inline constexpr char kTorznabCategoriesKey[] = "torznab/categories";
QList<TorznabCategory> StoredTorznabCategories(StoredSettings& settings);
void StoreTorznabCategories(StoredSettings& settings, const QList<TorznabCategory>& categories);

// The Torznab indexers in the settings dialog: a row per endpoint, its API address and its
// API key, the key in a password field. One empty row is always there for a new endpoint.
// Saved, a new endpoint is asked for its categories in the background (TorznabCapsFetch).
class TorznabEndpointsEditor : public EngineSettingEditor {
    Q_OBJECT
public:
    // The endpoints of setting as the settings file has them, or the environment's, shown and
    // not editable, when its variable is set.
    TorznabEndpointsEditor(const EngineSetting& setting, StoredSettings& settings,
                           QWidget* parent = nullptr);

    void setEndpoints(const QList<TorznabEndpoint>& endpoints);
    // The rows with an address, in order.
    QList<TorznabEndpoint> endpoints() const;
    // The environment's endpoints win: shown, not editable.
    void lockToEnvironment(const QString& variable);
    SettingsWork* save(StoredSettings& settings, QObject* owner) override;

private:
    struct Row {
        QLineEdit* url = nullptr;
        QLineEdit* key = nullptr;
    };
    void addRow(const TorznabEndpoint& endpoint);
    void keepOneEmptyRow();

    QVBoxLayout* m_layout;
    QList<Row> m_rows;
    QString m_key;
    bool m_locked = false;
};

// Asks each endpoint in turn for its capabilities (t=caps) over the network thread, then adds the
// categories they offer to the settings file and saves it. Never blocks the window; destroying it
// ends the requests at once. finished(): the categories are stored (failed endpoints add none); the
// object deletes itself after.
class TorznabCapsFetch : public SettingsWork {
    Q_OBJECT
public:
    TorznabCapsFetch(StoredSettings& settings, QList<TorznabEndpoint> endpoints,
                     const HttpSettings& http, QObject* parent = nullptr);
    ~TorznabCapsFetch() override;

private:
    void askNext();
    void store();

    StoredSettings& m_settings;
    QList<TorznabEndpoint> m_endpoints;  // not asked yet
    HttpSettings m_http;
    QList<TorznabCaps> m_answers;
    HttpRequester m_requester;
};
