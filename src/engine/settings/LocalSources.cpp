#include "engine/settings/LocalSources.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>

#include "engine/net/HttpRequester.h"

namespace {

// Config files are small; anything larger is not the file we look for.
constexpr qint64 kMaxConfigBytes = 1 << 20;

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (file.size() > kMaxConfigBytes || !file.open(QIODevice::ReadOnly)) return {};
    return file.read(kMaxConfigBytes);
}

// A key or path piece that the "URL|KEY,..." form can carry as it is.
bool PlainToken(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~-]{1,200}$"));
    return plain.match(text).hasMatch();
}

// A URL base ("/jackett") as the config gives it: "" or "/a/b" without a trailing slash.
QString UrlBase(QString base) {
    base = base.trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    if (base.isEmpty()) return {};
    if (!base.startsWith(u'/')) base.prepend(u'/');
    static const QRegularExpression path(QStringLiteral("^(/[A-Za-z0-9._~-]+)+$"));
    return path.match(base).hasMatch() ? base : QString();
}

bool ValidPort(int port) {
    return port > 0 && port < 65536;
}

void AddFile(QList<LocalSource>& sources, const char* id, const char* key, const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable() || info.size() == 0) return;
    sources.append({QLatin1String(id), QLatin1String(key), path, path, {}});
}

}  // namespace

QString JackettEndpointFromConfig(const QByteArray& serverConfigJson) {
    const QJsonObject config = QJsonDocument::fromJson(serverConfigJson).object();
    const QString key = config.value(QLatin1String("APIKey")).toString();
    const int port = config.value(QLatin1String("Port")).toInt();
    if (!PlainToken(key) || !ValidPort(port)) return {};
    // Jackett is asked on loopback whatever address it listens on: it runs on this machine.
    return QStringLiteral("http://127.0.0.1:%1%2/api/v2.0/indexers/all/results/torznab/api|%3")
        .arg(port)
        .arg(UrlBase(config.value(QLatin1String("BasePathOverride")).toString()), key);
}

QString ProwlarrApiFromConfig(const QByteArray& configXml) {
    QXmlStreamReader xml(configXml);
    QString key;
    QString base;
    int port = 9696;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Config")) return {};
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            const QString text = xml.readElementText().trimmed();
            if (name == QLatin1String("ApiKey")) key = text;
            if (name == QLatin1String("Port")) port = text.toInt();
            if (name == QLatin1String("UrlBase")) base = UrlBase(text);
        }
    }
    if (!PlainToken(key) || !ValidPort(port)) return {};
    return QStringLiteral("http://127.0.0.1:%1%2|%3").arg(port).arg(base, key);
}

QString ProwlarrEndpointsFromIndexers(const QByteArray& indexersJson, const QString& api) {
    const qsizetype bar = api.indexOf(u'|');
    if (bar < 0) return {};
    const QString root = api.first(bar);
    const QString key = api.sliced(bar + 1);
    QStringList endpoints;
    for (const QJsonValue& value : QJsonDocument::fromJson(indexersJson).array()) {
        const QJsonObject indexer = value.toObject();
        const qint64 id = indexer.value(QLatin1String("id")).toInteger(-1);
        if (id < 0 || !indexer.value(QLatin1String("enable")).toBool(true)) continue;
        // Usenet indexers answer Newznab, not torrents.
        if (indexer.value(QLatin1String("protocol")).toString() == QLatin1String("usenet"))
            continue;
        endpoints << QStringLiteral("%1/%2/api|%3").arg(root).arg(id).arg(key);
        if (endpoints.size() == 100) break;
    }
    return endpoints.join(u',');
}

QList<LocalSource> FindLocalSources(const QString& home) {
    QList<LocalSource> sources;
    if (home.isEmpty()) return sources;
    const QString amule = home + QStringLiteral("/.aMule/");
    AddFile(sources, LocalSource::kAmuleServers, "ed2k/serverMet",
            amule + QStringLiteral("server.met"));
    AddFile(sources, LocalSource::kAmuleNodes, "kad/nodes", amule + QStringLiteral("nodes.dat"));

    const QString jackett = home + QStringLiteral("/.config/Jackett/ServerConfig.json");
    if (const QString endpoint = JackettEndpointFromConfig(ReadSmallFile(jackett));
        !endpoint.isEmpty())
        sources.append({QLatin1String(LocalSource::kJackett),
                        QStringLiteral("torznab/endpoints"),
                        endpoint,
                        jackett,
                        {}});

    const QString prowlarr = home + QStringLiteral("/.config/Prowlarr/config.xml");
    if (const QString api = ProwlarrApiFromConfig(ReadSmallFile(prowlarr)); !api.isEmpty())
        sources.append({QLatin1String(LocalSource::kProwlarr), QStringLiteral("torznab/endpoints"),
                        api, prowlarr, QStringLiteral("indexers not listed yet")});
    return sources;
}

namespace {

// Asks the Prowlarr sources from index on, one after the other.
void ResolveFrom(HttpRequester& http, const std::shared_ptr<QList<LocalSource>>& sources,
                 qsizetype index, const HttpSettings& local,
                 const std::function<void(const QList<LocalSource>&)>& done) {
    for (; index < sources->size(); ++index) {
        const LocalSource& source = sources->at(index);
        if (source.id == QLatin1String(LocalSource::kProwlarr) && source.value.contains(u'|'))
            break;
    }
    if (index >= sources->size()) {
        done(*sources);
        return;
    }
    const QString api = sources->at(index).value;
    const qsizetype bar = api.indexOf(u'|');
    http.get(api.first(bar) + QStringLiteral("/api/v1/indexer?apikey=") + api.sliced(bar + 1),
             local, [&http, sources, index, local, done, api](const FetchResult& answer) {
                 LocalSource& source = (*sources)[index];
                 if (!answer.error.isEmpty()) {
                     source.problem = QStringLiteral("Prowlarr did not answer: ") + answer.error;
                 } else {
                     source.value = ProwlarrEndpointsFromIndexers(answer.body.toUtf8(), api);
                     source.problem = source.value.isEmpty()
                                          ? QStringLiteral("Prowlarr has no torrent indexer")
                                          : QString();
                 }
                 ResolveFrom(http, sources, index + 1, local, done);
             });
}

}  // namespace

void ResolveProwlarrIndexers(HttpRequester& http, const QList<LocalSource>& sources,
                             const HttpSettings& settings,
                             std::function<void(const QList<LocalSource>&)> done) {
    HttpSettings local = settings;
    // It runs on this machine: an answer takes milliseconds, a silent one is not waited for.
    local.connectTimeoutMs = 2000;
    local.totalTimeoutMs = 4000;
    const bool asks = std::any_of(sources.begin(), sources.end(), [](const LocalSource& source) {
        return source.id == QLatin1String(LocalSource::kProwlarr) && source.value.contains(u'|');
    });
    if (!asks) {
        // From the loop, as an answer would be.
        QMetaObject::invokeMethod(
            &http, [sources, done = std::move(done)] { done(sources); }, Qt::QueuedConnection);
        return;
    }
    ResolveFrom(http, std::make_shared<QList<LocalSource>>(sources), 0, local, done);
}

QString LocalSourceValue(const QList<LocalSource>& sources, const QString& key,
                         const QStringList& disabled) {
    QStringList values;
    for (const LocalSource& source : sources) {
        if (source.key != key || !source.problem.isEmpty() || disabled.contains(source.id))
            continue;
        values << source.value;
        // A setting holds one file; endpoints add up.
        if (key != QLatin1String("torznab/endpoints")) break;
    }
    return values.join(u',');
}

QString LocalSourceText(const LocalSource& source) {
    QString what;
    if (source.id == QLatin1String(LocalSource::kAmuleServers))
        what = QStringLiteral("aMule server list");
    else if (source.id == QLatin1String(LocalSource::kAmuleNodes))
        what = QStringLiteral("aMule Kad contacts");
    else if (source.id == QLatin1String(LocalSource::kJackett))
        what = QStringLiteral("Jackett indexers");
    else
        what = QStringLiteral("Prowlarr indexers");
    QString text = what + QStringLiteral(" from ") + source.origin;
    if (!source.problem.isEmpty()) text += QStringLiteral(" (not used: ") + source.problem + u')';
    return text;
}
