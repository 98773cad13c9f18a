#include "gui/engines/torznab/TorznabSettings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/StoredSettings.h"

QList<TorznabCategory> StoredTorznabCategories(StoredSettings& settings) {
    QList<TorznabCategory> categories;
    for (const QString& entry :
         settings.file().value(QLatin1String(kTorznabCategoriesKey)).toStringList()) {
        const QString id = entry.section(u' ', 0, 0).trimmed();
        if (!id.isEmpty()) categories.append({id, entry.section(u' ', 1).trimmed()});
    }
    return categories;
}

void StoreTorznabCategories(StoredSettings& settings, const QList<TorznabCategory>& categories) {
    QStringList entries;
    for (const TorznabCategory& category : categories)
        entries << category.id + u' ' + category.name;
    if (entries.isEmpty())
        settings.file().remove(QLatin1String(kTorznabCategoriesKey));
    else
        settings.file().setValue(QLatin1String(kTorznabCategoriesKey), entries);
}

namespace {

// The endpoints' text in the file; a hand-written value without quotes reads as a list.
QString StoredEndpoints(StoredSettings& settings, const QString& key) {
    return settings.file().value(key).toStringList().join(u',');
}

}  // namespace

TorznabEndpointsEditor::TorznabEndpointsEditor(const EngineSetting& setting,
                                               StoredSettings& settings, QWidget* parent)
    : EngineSettingEditor(parent), m_layout(new QVBoxLayout(this)), m_key(setting.key) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    keepOneEmptyRow();
    if (qEnvironmentVariableIsEmpty(setting.variable.toLatin1().constData())) {
        setEndpoints(ParseTorznabEndpoints(StoredEndpoints(settings, m_key)));
        setToolTip(
            tr("每行一个索引器：API 地址与 API 密钥；环境变量 %1 优先").arg(setting.variable));
    } else {
        lockToEnvironment(setting.variable);
    }
}

SettingsWork* TorznabEndpointsEditor::save(StoredSettings& settings, QObject* owner) {
    // The environment's endpoints are not written: the file keeps its own.
    if (m_locked) return nullptr;
    const QList<TorznabEndpoint> before = ParseTorznabEndpoints(StoredEndpoints(settings, m_key));
    const QList<TorznabEndpoint> now = endpoints();
    if (now.isEmpty())
        settings.file().remove(m_key);
    else
        settings.file().setValue(m_key, TorznabEndpointsText(now));
    QList<TorznabEndpoint> added;
    for (const TorznabEndpoint& endpoint : now)
        if (!before.contains(endpoint)) added.append(endpoint);
    if (added.isEmpty()) return nullptr;
    HttpSettings http;
    http.userAgent = AgentNameOf(QCoreApplication::applicationFilePath());
    http.caFile = qEnvironmentVariable("QUIMB_CA_FILE");
    http.totalTimeoutMs = 30000;
    return new TorznabCapsFetch(settings, added, http, owner);
}

void TorznabEndpointsEditor::setEndpoints(const QList<TorznabEndpoint>& endpoints) {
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
    for (const Row& row : std::as_const(m_rows)) {
        row.url->setEnabled(false);
        row.key->setEnabled(false);
    }
    setToolTip(tr("由环境变量 %1 设定").arg(variable));
    m_locked = true;
}

void TorznabEndpointsEditor::addRow(const TorznabEndpoint& endpoint) {
    Row row;
    row.url = new QLineEdit(endpoint.url, this);
    row.url->setObjectName(QStringLiteral("torznabUrl"));
    row.url->setPlaceholderText(
        QStringLiteral("http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api"));
    row.url->setToolTip(tr("Torznab API 地址（Jackett、Prowlarr）"));
    row.key = new QLineEdit(endpoint.key, this);
    row.key->setObjectName(QStringLiteral("torznabKey"));
    row.key->setEchoMode(QLineEdit::Password);
    row.key->setPlaceholderText(tr("API 密钥"));
    row.key->setMaximumWidth(180);
    auto* line = new QHBoxLayout;
    line->addWidget(row.url, 1);
    line->addWidget(row.key);
    m_layout->addLayout(line);
    connect(row.url, &QLineEdit::textChanged, this, &TorznabEndpointsEditor::keepOneEmptyRow);
    m_rows.append(row);
}

void TorznabEndpointsEditor::keepOneEmptyRow() {
    if (m_rows.isEmpty() || !m_rows.last().url->text().trimmed().isEmpty()) addRow({});
}

TorznabCapsFetch::TorznabCapsFetch(StoredSettings& settings, QList<TorznabEndpoint> endpoints,
                                   const HttpSettings& http, QObject* parent)
    : SettingsWork(parent), m_settings(settings), m_endpoints(std::move(endpoints)), m_http(http) {
    askNext();
}

TorznabCapsFetch::~TorznabCapsFetch() = default;

void TorznabCapsFetch::askNext() {
    while (!m_endpoints.isEmpty() && !IsTorznabUrl(m_endpoints.first().url))
        m_endpoints.removeFirst();
    if (m_endpoints.isEmpty()) {
        // From the loop, as an answer would be: whoever made it connects first.
        QMetaObject::invokeMethod(this, &TorznabCapsFetch::store, Qt::QueuedConnection);
        return;
    }
    const TorznabEndpoint endpoint = m_endpoints.takeFirst();
    m_requester.get(TorznabCapsUrl(endpoint), m_http, [this](const FetchResult& result) {
        if (result.error.isEmpty()) m_answers.append(ReadTorznabCaps(result.body.toUtf8()));
        askNext();
    });
}

void TorznabCapsFetch::store() {
    m_requester.closeConnections();
    QList<TorznabCategory> categories = StoredTorznabCategories(m_settings);
    for (const TorznabCaps& caps : std::as_const(m_answers))
        for (const TorznabCategory& category : caps.categories)
            if (std::none_of(
                    categories.cbegin(), categories.cend(),
                    [&category](const TorznabCategory& known) { return known.id == category.id; }))
                categories.append(category);
    StoreTorznabCategories(m_settings, categories);
    m_settings.save();  // a file that cannot be written was said when the dialog saved
    emit finished();
    deleteLater();
}
