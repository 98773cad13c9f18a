// aMule's EC connection is not part of this build: an aMule server says so for every request.
#include "engine/downloaders/AmuleServer.h"

namespace {

const QString kNotAvailable = QStringLiteral("aMule is not available in this build");

}  // namespace

bool AmuleAvailable() {
    return false;
}

AmuleServer::AmuleServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs)
    : DownloadServer(address, fetcher, timeoutMs) {}

AmuleServer::~AmuleServer() = default;

void AmuleServer::abandon() {}

void AmuleServer::readVersion(std::function<void(const QString&, const QString&)> done) {
    QTimer::singleShot(0, this, [done] { done({}, kNotAvailable); });
}

void AmuleServer::add(const QList<PreparedLink>& links,
                      std::function<void(const QStringList&)> done) {
    QTimer::singleShot(0, this,
                       [done, count = links.size()] { done(QStringList(count, kNotAvailable)); });
}

void AmuleServer::list(std::function<void(const QSet<QString>&, const QString&)> done) {
    QTimer::singleShot(0, this, [done] { done({}, kNotAvailable); });
}
