/*
 * Edits the Torznab endpoints as rows of address and key fields, and fetches each endpoint's
 * capabilities on a worker thread. The editor keeps one empty trailing row by watching the address
 * fields as they change. TorznabCapsFetch runs its requests on a jthread and queues the answers
 * back to its own thread. There it merges the categories into the stored settings, saves, emits
 * finished and deletes itself.
 */
#include "gui/TorznabSettings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/net/FetchUrlText.h"
#include "gui/StoredSettings.h"

TorznabEndpointsEditor::TorznabEndpointsEditor(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    keepOneEmptyRow();
}

void TorznabEndpointsEditor::setEndpoints(const QList<TorznabEndpoint>& endpoints) {
    // The line edits are deleted here, and each row's layout is deleted through its layout item,
    // before the rows are rebuilt.
    for (const Row& row : std::as_const(m_rows)) {
        delete row.url;
        delete row.key;
    }
    m_rows.clear();
    while (QLayoutItem* item = m_layout->takeAt(0)) delete item;
    for (const TorznabEndpoint& endpoint : endpoints) addRow(endpoint);
    keepOneEmptyRow();
}

QList<TorznabEndpoint> TorznabEndpointsEditor::endpoints() const {
    QList<TorznabEndpoint> endpoints;
    for (const Row& row : m_rows) {
        // "," and "|" separate endpoints and keys in the file: an address or key holding one
        // would be cut; a URL carries them percent-encoded.
        TorznabEndpoint endpoint{row.url->text().trimmed(), row.key->text().trimmed()};
        endpoint.url.replace(u',', QStringLiteral("%2C")).replace(u'|', QStringLiteral("%7C"));
        if (!endpoint.url.isEmpty()) endpoints.append(endpoint);
    }
    return endpoints;
}

void TorznabEndpointsEditor::lockToEnvironment(const QString& variable) {
    setEndpoints(ParseTorznabEndpoints(qEnvironmentVariable(variable.toLatin1().constData())));
    // Every row, the empty one included, is disabled after being filled from the variable.
    for (const Row& row : std::as_const(m_rows)) {
        row.url->setEnabled(false);
        row.key->setEnabled(false);
    }
    setToolTip(QStringLiteral("由环境变量 %1 设定").arg(variable));
}

void TorznabEndpointsEditor::addRow(const TorznabEndpoint& endpoint) {
    Row row;
    row.url = new QLineEdit(endpoint.url, this);
    row.url->setPlaceholderText(
        QStringLiteral("http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api"));
    row.url->setToolTip(QStringLiteral("Torznab API 地址（Jackett、Prowlarr）"));
    row.key = new QLineEdit(endpoint.key, this);
    row.key->setEchoMode(QLineEdit::Password);
    row.key->setPlaceholderText(QStringLiteral("API 密钥"));
    row.key->setMaximumWidth(180);
    auto* line = new QHBoxLayout;
    line->addWidget(row.url, 1);
    line->addWidget(row.key);
    m_layout->addLayout(line);
    // Typing into the last address adds a fresh empty row behind it.
    connect(row.url, &QLineEdit::textChanged, this, &TorznabEndpointsEditor::keepOneEmptyRow);
    m_rows.append(row);
}

void TorznabEndpointsEditor::keepOneEmptyRow() {
    // Only the last row is checked, so clearing an earlier row does not remove that row.
    if (m_rows.isEmpty() || !m_rows.last().url->text().trimmed().isEmpty()) addRow({});
}

TorznabCapsFetch::TorznabCapsFetch(StoredSettings& settings, QList<TorznabEndpoint> endpoints,
                                   const HttpSettings& http, QObject* parent)
    : QObject(parent), m_settings(settings) {
    // m_cancel is declared before m_thread, so it is initialised before the thread starts reading
    // it.
    m_thread = std::jthread([this, endpoints = std::move(endpoints), http] {
        QList<TorznabCaps> answers;
        for (const TorznabEndpoint& endpoint : endpoints) {
            // Checked before each endpoint, and also handed to FetchUrl with the request.
            if (m_cancel) return;
            if (!IsTorznabUrl(endpoint.url)) continue;
            const FetchResult result = FetchUrl(TorznabCapsUrl(endpoint), &m_cancel, &http);
            // A failed request, like a non-Torznab address, contributes no answer.
            if (result.error.isEmpty()) answers.append(ReadTorznabCaps(result.body.toUtf8()));
        }
        if (m_cancel) return;
        // Queued to this object: dropped if it is destroyed first (its destructor waits here).
        QMetaObject::invokeMethod(
            this, [this, answers] { store(answers); }, Qt::QueuedConnection);
    });
}

TorznabCapsFetch::~TorznabCapsFetch() {
    m_cancel = true;
    // Joined here, before the members are destroyed, because the thread uses m_cancel and this.
    if (m_thread.joinable()) m_thread.join();
}

void TorznabCapsFetch::store(const QList<TorznabCaps>& answers) {
    QList<TorznabCategory> categories = m_settings.torznabCategories();
    // New categories are appended after the stored ones, skipping any id already present. With
    // 2000 stored and an answer of 2000 and 5000, only 5000 is added.
    for (const TorznabCaps& caps : answers)
        for (const TorznabCategory& category : caps.categories)
            if (std::none_of(
                    categories.cbegin(), categories.cend(),
                    [&category](const TorznabCategory& known) { return known.id == category.id; }))
                categories.append(category);
    m_settings.setTorznabCategories(categories);
    m_settings.save();  // a file that cannot be written was said when the dialog saved
    emit finished();
    deleteLater();
}
