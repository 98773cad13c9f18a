/*
 * Checks that FetchSettingFile keeps a downloaded server list or node file only when its content
 * checks out as that kind of file. A RawHttpServer gives one canned answer per fetch, Fetch waits
 * for the callback through Await, and ReadAll shows what is left on disk. The good fetches come
 * first, so the failure cases can prove that a file kept earlier survives them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "Await.h"
#include "RawHttpServer.h"
#include "engine/kad/KadId.h"
#include "engine/kad/NodesDat.h"
#include "engine/net/HttpRequester.h"
#include "engine/startup/SettingFiles.h"

namespace {

// Content-Length is taken from the body so the client reads exactly these bytes and no more.
std::string Ok(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body.toStdString();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing file reads as "(none)", which no expected content equals, so a lost file fails the
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// One server, 192.168.1.20:80, without tags.
const QByteArray kServerMet = QByteArray::fromHex("E001000000C0A80114500000000000");

// Built with the library's own writer, so the data is a valid nodes file and the test does not
// depend on its byte layout.
QByteArray NodesDat() {
    const auto bytes =
        kad::WriteNodesDat({{KadId::ofKeyword(QStringLiteral("a")), 0x0B000001u, 4672, 4662, 8},
                            {KadId::ofKeyword(QStringLiteral("b")), 0x0B000002u, 4672, 4662, 8}});
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// A fetch of file, waited on.
SettingFileFetch Fetch(const SettingFile& file, const QString& url, const HttpSettings& settings,
                       const QString& folder) {
    HttpRequester http;
    return Await<SettingFileFetch>([&](const std::function<void(const SettingFileFetch&)>& done) {
        FetchSettingFile(http, file, url, settings, folder, done);
    });
}

}  // namespace

// What is fetched is kept only when it is the file it claims to be; a bad fetch keeps the one
// kept before.
TEST(SettingFiles, AFetchedFileIsCheckedBeforeItIsKept) {
    QTemporaryDir folder;
    RawHttpServer server;
    const QString url =
        QStringLiteral("http://%1/list").arg(QString::fromStdString(server.hostPort()));
    const SettingFile& serverMet = *FindSettingFile(QStringLiteral("ed2k/serverMet"));
    const SettingFile& nodes = *FindSettingFile(QStringLiteral("kad/nodes"));
    const QString keptMet = folder.path() + QStringLiteral("/server.met");

    server.SetResponse(Ok(kServerMet));
    SettingFileFetch fetch = Fetch(serverMet, url, {}, folder.path());
    EXPECT_EQ(fetch.error, QString());
    EXPECT_EQ(fetch.path, keptMet);
    // entries counts what the check found: one server here, two nodes below.
    EXPECT_EQ(fetch.check.entries, 1);
    EXPECT_EQ(ReadAll(keptMet), kServerMet);

    server.SetResponse(Ok(NodesDat()));
    // The same URL now serves node data; which check runs comes from the SettingFile passed, not
    // from the URL.
    fetch = Fetch(nodes, url, {}, folder.path());
    EXPECT_EQ(fetch.error, QString());
    EXPECT_EQ(fetch.check.entries, 2);
    EXPECT_EQ(ReadAll(folder.path() + QStringLiteral("/nodes.dat")), NodesDat());

    const struct {
        const char* what;
        std::string answer;
        QString url;
        const SettingFile* file;
        const char* error;  // a piece of it
    } failures[] = {
        {"a web page", Ok("<html>not here</html>"), url, &serverMet, "not a server.met"},
        {"a server.met for nodes.dat", Ok(kServerMet), url, &nodes, "not a nodes.dat"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", url, &serverMet,
         "HTTP 404"},
        {"a file address", Ok(kServerMet), QStringLiteral("file:///etc/passwd"), &serverMet,
         "not an http"},
        {"no address", Ok(kServerMet), QStringLiteral("server.met"), &serverMet, "not an http"},
    };
    // Every failure must leave path empty and an error holding the given piece; a file URL and a
    // bare name are both rejected as not http.
    for (const auto& c : failures) {
        server.SetResponse(c.answer);
        fetch = Fetch(*c.file, c.url, {}, folder.path());
        EXPECT_TRUE(fetch.error.contains(QLatin1String(c.error)))
            << c.what << ": " << fetch.error.toStdString();
        EXPECT_TRUE(fetch.path.isEmpty()) << c.what;
    }
    // After all five failed fetches, both files still hold what the good fetches kept.
    EXPECT_EQ(ReadAll(keptMet), kServerMet);
    EXPECT_EQ(ReadAll(folder.path() + QStringLiteral("/nodes.dat")), NodesDat());
}
