#include "engine/startup/SettingFiles.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "engine/ed2k/ServerMet.h"
#include "engine/ed2k/ServerTable.h"
#include "engine/kad/NodesDat.h"
#include "engine/net/CurlTransfer.h"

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

SettingFileFetch FetchSettingFile(const SettingFile& file, const QString& url,
                                  const HttpSettings& http, const QString& folder,
                                  const std::atomic_bool* cancel) {
    SettingFileFetch fetch;
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fetch.error = QStringLiteral("not an http:// or https:// address");
        return fetch;
    }
    HttpSettings limits = http;
    limits.maxBodyBytes = kMaxSettingFileBytes + 1;
    TransferRequest request;
    request.url = address.toEncoded();
    request.keepOnlyStatus200 = true;
    QByteArray data;
    request.rawBody = &data;
    request.cancel = cancel;
    request.limits = &limits;
    QString unused;
    const TransferResult transfer = PerformTransfer(request, unused, nullptr);
    if (transfer.code != 0) {
        fetch.error = QString::fromStdString(transfer.error);
        return fetch;
    }
    if (transfer.status != 200) {
        fetch.error = QStringLiteral("HTTP %1").arg(transfer.status);
        return fetch;
    }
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
