#include "engine/startup/SettingFiles.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "engine/ed2k/ServerMet.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/kad/NodesDat.h"
#include "engine/net/HttpRequester.h"

namespace {

// A server list or contact file is a few hundred KiB; anything past this is not one.
constexpr std::size_t kMaxSettingFileBytes = 16u << 20;

SettingFileCheck CheckServerMet(const QByteArray& data) {
    ServerTable table;
    // No look-up here: servers listed by name count as what the file holds.
    const ServerMetReport report = AddServerMet(data, table);
    SettingFileCheck check;
    check.entries = report.read;
    if (report.read == 0)
        check.problem = report.damage.isEmpty()
                            ? QStringLiteral("no server in it")
                            : QStringLiteral("not a server.met: ") + report.damage;
    return check;
}

SettingFileCheck CheckNodesDat(const QByteArray& data) {
    const kad::NodesDat nodes =
        kad::ReadNodesDat(reinterpret_cast<const std::uint8_t*>(data.constData()),
                          static_cast<std::size_t>(data.size()));
    SettingFileCheck check;
    check.entries = static_cast<int>(nodes.contacts.size());
    if (nodes.contacts.empty())
        check.problem = nodes.error.isEmpty() ? QStringLiteral("no Kad 2 contact in it")
                                              : QStringLiteral("not a nodes.dat: ") + nodes.error;
    return check;
}

}  // namespace

const QList<SettingFile>& SettingFiles() {
    static const QList<SettingFile> files = {
        {QStringLiteral("ed2k/serverMet"), QStringLiteral("server.met"), &CheckServerMet},
        {QStringLiteral("kad/nodes"), QStringLiteral("nodes.dat"), &CheckNodesDat},
    };
    return files;
}

const SettingFile* FindSettingFile(const QString& key) {
    for (const SettingFile& file : SettingFiles())
        if (file.key == key) return &file;
    return nullptr;
}

QString FetchedSettingFilesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quimb/fetched");
}

namespace {

// What came for file: checked, then kept as folder/fileName.
SettingFileFetch KeepSettingFile(const SettingFile& file, const FetchResult& answer,
                                 const QString& folder) {
    SettingFileFetch fetch;
    if (!answer.error.isEmpty()) {
        fetch.error = answer.error;
        return fetch;
    }
    const QByteArray& data = answer.raw;
    if (static_cast<std::size_t>(data.size()) > kMaxSettingFileBytes) {
        fetch.error = QStringLiteral("larger than %1 MiB").arg(kMaxSettingFileBytes >> 20);
        return fetch;
    }
    fetch.check = file.check(data);
    if (!fetch.check.problem.isEmpty()) {
        fetch.error = fetch.check.problem;
        return fetch;
    }
    // Through a temporary file, so that a failed write keeps the one kept before.
    const QString path = folder + u'/' + file.fileName;
    QSaveFile out(path);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) ||
        out.write(data) != data.size() || !out.commit()) {
        fetch.error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        return fetch;
    }
    fetch.path = path;
    return fetch;
}

}  // namespace

void FetchSettingFile(HttpRequester& http, const SettingFile& file, const QString& url,
                      const HttpSettings& settings, const QString& folder,
                      std::function<void(const SettingFileFetch&)> done) {
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        SettingFileFetch fetch;
        fetch.error = QStringLiteral("not an http:// or https:// address");
        done(fetch);
        return;
    }
    HttpSettings limits = settings;
    limits.maxBodyBytes = kMaxSettingFileBytes + 1;
    HttpExchange exchange;
    exchange.url = QString::fromLatin1(address.toEncoded());
    exchange.onlyStatus200 = true;
    exchange.rawBody = true;
    http.send(exchange, limits, [file, folder, done = std::move(done)](const FetchResult& answer) {
        done(KeepSettingFile(file, answer, folder));
    });
}
