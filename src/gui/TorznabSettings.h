#pragma once

#include <QList>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <thread>

#include "engine/net/HttpSettings.h"
#include "engine/torznab/TorznabAnswer.h"
#include "engine/torznab/TorznabEndpoint.h"

class QLineEdit;
class QVBoxLayout;
class StoredSettings;

// The Torznab indexers in the settings dialog: a row per endpoint, its API address and its
// API key, the key in a password field. One empty row is always there for a new endpoint.
class TorznabEndpointsEditor : public QWidget {
    Q_OBJECT
public:
    explicit TorznabEndpointsEditor(QWidget* parent = nullptr);

    void setEndpoints(const QList<TorznabEndpoint>& endpoints);
    // The rows with an address, in order.
    QList<TorznabEndpoint> endpoints() const;
    // The environment's endpoints win: shown, not editable.
    void lockToEnvironment(const QString& variable);

    // The edits of row i, for tests.
    QLineEdit* urlEdit(int row) const { return m_rows.value(row).url; }
    QLineEdit* keyEdit(int row) const { return m_rows.value(row).key; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }

private:
    struct Row {
        QLineEdit* url = nullptr;
        QLineEdit* key = nullptr;
    };
    void addRow(const TorznabEndpoint& endpoint);
    void keepOneEmptyRow();

    QVBoxLayout* m_layout;
    QList<Row> m_rows;
};

// Asks each endpoint for its capabilities (t=caps) on a thread of its own, then, back on its
// owner's thread, adds the categories they offer to the settings file and saves it. Never
// blocks the window; destroying it ends the requests at once.
class TorznabCapsFetch : public QObject {
    Q_OBJECT
public:
    TorznabCapsFetch(StoredSettings& settings, QList<TorznabEndpoint> endpoints,
                     const HttpSettings& http, QObject* parent = nullptr);
    ~TorznabCapsFetch() override;

signals:
    // The categories are stored (failed endpoints add none); the object deletes itself after.
    void finished();

private:
    void store(const QList<TorznabCaps>& answers);

    StoredSettings& m_settings;
    std::atomic_bool m_cancel{false};
    std::jthread m_thread;
};
