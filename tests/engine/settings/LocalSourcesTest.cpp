/*
 * Tests the discovery of local search sources: reading two indexer services' config files into
 * "url|key" endpoints, finding known files under a home folder, and asking a running indexer
 * service for its indexer list over HTTP. The file checks run on literal text and a QTemporaryDir,
 * so only the test folder is read; the HTTP check uses RawHttpServer, which records each request
 * it gets. The local ResolveProwlarrIndexers overload blocks through Await until the callback
 * fires and writes its list back into sources.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Await.h"
#include "RawHttpServer.h"
#include "engine/net/HttpRequester.h"
#include "engine/settings/LocalSources.h"

namespace {

// The Prowlarr sources asked, waited on.
void ResolveProwlarrIndexers(QList<LocalSource>& sources, const HttpSettings& settings) {
    // The requester is captured by reference, so it has to outlive the request; it does because
    // Await returns only after done has been called.
    HttpRequester http;
    sources =
        Await<QList<LocalSource>>([&](const std::function<void(const QList<LocalSource>&)>& done) {
            ResolveProwlarrIndexers(http, sources, settings, done);
        });
}

void Write(const QString& path, const QByteArray& bytes) {
    // Parent folders such as .config/Jackett are made first, since QFile does not create missing
    // folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // An ASSERT in a void helper ends only this helper, not the test; the caller's later checks
    // then see the file missing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LocalSources, ReadsJackettAndProwlarrConfigs) {
    struct Case {
        const char* json;
        const char* endpoint;
    };
    // Each endpoint is "url|key"; a BasePathOverride of "/jackett/" is joined with one slash on
    // each side, giving ".../jackett/api/...".
    const Case jackett[] = {
        {R"({"Port": 9117, "APIKey": "abc123", "AllowExternal": false})",
         "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api|abc123"},
        {R"({"Port": 9118, "APIKey": "k", "BasePathOverride": "/jackett/"})",
         "http://127.0.0.1:9118/jackett/api/v2.0/indexers/all/results/torznab/api|k"},
        // A key that the endpoint list cannot carry, no key, no port, not JSON: not used.
        {R"({"Port": 9117, "APIKey": "a|b,c"})", ""},
        {R"({"Port": 9117})", ""},
        {R"({"APIKey": "abc"})", ""},
        {"not json", ""},
    };
    // A failing case prints its JSON, so the failing row is found at once.
    for (const Case& c : jackett)
        EXPECT_EQ(JackettEndpointFromConfig(c.json), QString::fromUtf8(c.endpoint)) << c.json;

    // A UrlBase without a slash is joined as "/prowlarr", and a BindAddress of "*" still gives
    // 127.0.0.1.
    EXPECT_EQ(ProwlarrApiFromConfig("<Config><Port>9797</Port><UrlBase>prowlarr</UrlBase>"
                                    "<ApiKey>def456</ApiKey><BindAddress>*</BindAddress></Config>"),
              QStringLiteral("http://127.0.0.1:9797/prowlarr|def456"));
    // Without a Port the address falls back to 9696.
    EXPECT_EQ(ProwlarrApiFromConfig("<Config><ApiKey>def456</ApiKey></Config>"),
              QStringLiteral("http://127.0.0.1:9696|def456"));
    // A missing ApiKey, or a root other than Config, gives an empty string, meaning no source.
    EXPECT_EQ(ProwlarrApiFromConfig("<Config><Port>9696</Port></Config>"), QString());
    EXPECT_EQ(ProwlarrApiFromConfig("<Other><ApiKey>x</ApiKey></Other>"), QString());

    // Enabled torrent indexers only.
    EXPECT_EQ(ProwlarrEndpointsFromIndexers(
                  R"([{"id": 1, "enable": true, "protocol": "torrent"},
                      {"id": 2, "enable": false, "protocol": "torrent"},
                      {"id": 3, "enable": true, "protocol": "usenet"},
                      {"id": 7, "enable": true, "protocol": "torrent"}])",
                  QStringLiteral("http://127.0.0.1:9696|K")),
              QStringLiteral("http://127.0.0.1:9696/1/api|K,http://127.0.0.1:9696/7/api|K"));
}

TEST(LocalSources, FindsWhatAHomeHoldsAndNothingElse) {
    QTemporaryDir home;
    // An empty home finds nothing; the three files written next give exactly three sources, one
    // per file.
    EXPECT_TRUE(FindLocalSources(home.path()).isEmpty());

    Write(home.filePath(QStringLiteral(".aMule/server.met")), QByteArray("\x0e\0\0\0\0", 5));
    Write(home.filePath(QStringLiteral(".aMule/nodes.dat")), QByteArray(4, '\0'));
    Write(home.filePath(QStringLiteral(".config/Jackett/ServerConfig.json")),
          R"({"Port": 9117, "APIKey": "abc"})");
    const QList<LocalSource> sources = FindLocalSources(home.path());
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(LocalSourceValue(sources, QStringLiteral("ed2k/serverMet")),
              home.filePath(QStringLiteral(".aMule/server.met")));
    EXPECT_EQ(LocalSourceValue(sources, QStringLiteral("kad/nodes")),
              home.filePath(QStringLiteral(".aMule/nodes.dat")));
    EXPECT_EQ(
        LocalSourceValue(sources, QStringLiteral("torznab/endpoints")),
        QStringLiteral("http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api|abc"));
    // Turned off by the user: its setting stays unset.
    EXPECT_EQ(LocalSourceValue(sources, QStringLiteral("kad/nodes"),
                               {QLatin1String(LocalSource::kAmuleNodes)}),
              QString());
    // The text shown for a source includes the place it was found.
    EXPECT_TRUE(LocalSourceText(sources[0]).contains(sources[0].origin));
}

TEST(LocalSources, AsksProwlarrForItsIndexers) {
    RawHttpServer prowlarr;
    prowlarr.SetResponse(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
        R"([{"id": 4, "enable": true, "protocol": "torrent"}])");
    QTemporaryDir home;
    Write(home.filePath(QStringLiteral(".config/Prowlarr/config.xml")),
          QStringLiteral("<Config><Port>%1</Port><ApiKey>pk</ApiKey></Config>")
              .arg(prowlarr.port())
              .toUtf8());
    QList<LocalSource> sources = FindLocalSources(home.path());
    ASSERT_EQ(sources.size(), 1);
    // Not usable until its indexers are known.
    EXPECT_EQ(LocalSourceValue(sources, QStringLiteral("torznab/endpoints")), QString());
    // Resolving asks the service on the config's port and makes one endpoint per enabled torrent
    // indexer, here id 4 only.
    ResolveProwlarrIndexers(sources, HttpSettings{});
    EXPECT_EQ(LocalSourceValue(sources, QStringLiteral("torznab/endpoints")),
              QStringLiteral("http://127.0.0.1:%1/4/api|pk").arg(prowlarr.port()));
    ASSERT_EQ(prowlarr.requests().size(), 1u);
    // rfind at position 0 tests a prefix: the request line must begin with the indexer path and
    // the key passed as apikey.
    EXPECT_EQ(prowlarr.requests()[0].rfind("GET /api/v1/indexer?apikey=pk ", 0), 0u);

    // A Prowlarr that is not running: named, and its indexers left out.
    QList<LocalSource> stopped = {{QLatin1String(LocalSource::kProwlarr),
                                   QStringLiteral("torznab/endpoints"),
                                   QStringLiteral("http://127.0.0.1:1|pk"), QString(),
                                   QStringLiteral("indexers not listed yet")}};
    // Port 1 refuses at once, so resolving reports a problem instead of waiting.
    ResolveProwlarrIndexers(stopped, HttpSettings{});
    EXPECT_TRUE(stopped[0].problem.startsWith(QStringLiteral("Prowlarr did not answer")));
    // The problem text shown to the user leaves the API key out.
    EXPECT_FALSE(LocalSourceText(stopped[0]).contains(QStringLiteral("pk")));
}

}  // namespace
