#include "engine/baidu/VcodeImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>

#include "engine/net/HttpRequester.h"

namespace {

// A directory only this user can enter: the runtime directory when there is one, else a
// per-user directory under the temporary directory, refused if someone else made it.
QString PrivateDirectory() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath() + QStringLiteral("/quimb-%1").arg(::getuid());
    else
        base += QStringLiteral("/quimb");
    const QByteArray path = QFile::encodeName(base);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return {};
    return base;
}

}  // namespace

QString VcodeImagePath() {
    const QString directory = PrivateDirectory();
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/vcode.gif");
}

namespace {

VcodeImageResult Failed(const QString& reason) {
    return VcodeImageResult{{}, reason};
}

// The image's bytes into VcodeImagePath().
VcodeImageResult SaveVcodeImage(const QByteArray& bytes) {
    const QString path = VcodeImagePath();
    if (path.isEmpty())
        return Failed(QCoreApplication::translate("VcodeImage", "没有只供本用户使用的临时目录"));

    const QByteArray file = QFile::encodeName(path);
    const auto unwritable = [&path](int error) {
        return VcodeImageResult{{},
                                QCoreApplication::translate("VcodeImage", "无法写入 %1：%2")
                                    .arg(path, qt_error_string(error))};
    };
    const int fd =
        ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return unwritable(errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written,
                                  static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return unwritable(error);
        }
        written += n;
    }
    if (::close(fd) != 0) return unwritable(errno);
    return {path, {}};
}

}  // namespace

void DownloadVcodeImage(HttpRequester& http, const QString& address, const HttpSettings& settings,
                        std::function<void(const VcodeImageResult&)> done) {
    const auto failed = [&done](const QString& reason) { done(Failed(reason)); };
    if (address.isEmpty()) return failed(QCoreApplication::translate("VcodeImage", "没有图片地址"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return failed(QCoreApplication::translate("VcodeImage", "图片地址无效"));
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return failed(
            QCoreApplication::translate("VcodeImage", "图片地址只能是 http 或 https 地址"));

    HttpExchange exchange;
    exchange.url = address;
    exchange.onlyStatus200 = true;
    exchange.rawBody = true;
    http.send(exchange, settings, [done = std::move(done)](const FetchResult& result) {
        if (result.status != 200 && result.status != 0)
            return done(Failed(QCoreApplication::translate("VcodeImage", "服务器答复 HTTP %1")
                                   .arg(result.status)));
        if (result.failed) return done(Failed(result.error));
        done(SaveVcodeImage(result.raw));
    });
}
