#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "RawHttpServer.h"
#include "TorznabIndexer.h"
#include "engine/registry/EngineHost.h"
#include "engine/search/Search.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/torznab/TorznabAnswer.h"
#include "engine/torznab/TorznabEndpoint.h"
#include "engine/torznab/TorznabEngine.h"

namespace {

const QString kKey = QStringLiteral("s3cret-Key+/=");
const std::string kEncodedKey = "s3cret-Key%2B%2F%3D";

std::string Ok(const std::string& body, const std::string& status = "200 OK",
               const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/rss+xml; charset=utf-8\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string Rss2(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
           "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel><title>t</title>" +
           items + "</channel></rss>";
}

// One whole search of the Torznab engine on endpoints, as a front door runs it.
struct Outcome {
    QList<SearchResult> rows;
    SearchOutcome outcome;
    int batches = 0;
};

Outcome RunSearch(const QList<TorznabEndpoint>& endpoints, const QString& keyword = "kw",
                  const QString& category = {}, HttpSettings http = {}) {
    const QList<EngineRegistration> registrations = {
        {TorznabEngine::kId, {}, {}, [endpoints](const EngineConfig& config) {
             return std::make_unique<TorznabEngine>(endpoints, config.http);
         }}};
    EngineHost host(registrations, http);
    SearchQuery query(keyword);
    query.category = category;
    Outcome result;
    QEventLoop loop;
    {
        Search search(query, host.engines({TorznabEngine::kId}), host.network());
        QObject::connect(
            &search, &Search::progressChanged, &loop,
            [&result](const SearchProgress& progress) { result.batches = progress.batches; });
        std::optional<SearchOutcome> outcome;
        QObject::connect(&search, &Search::finished, &loop, [&](const SearchOutcome& o) {
            outcome = o;
            loop.quit();
        });
        search.start();
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!outcome) loop.exec();
        EXPECT_TRUE(outcome.has_value()) << "the search did not end";
        if (outcome) result.outcome = *outcome;
        result.rows = search.results();
    }
    return result;
}

TorznabEndpoint EndpointOf(const RawHttpServer& server, const QString& path = "/api") {
    return {QStringLiteral("http://") + QString::fromStdString(server.hostPort()) + path, kKey};
}

TorznabEndpoint EndpointOf(const devnet::TorznabIndexer& indexer) {
    return {QString::fromStdString(indexer.apiUrl()), QString::fromStdString(indexer.key())};
}

TEST(TorznabEndpoints, ParsedFromTheSettingsForm) {
    const struct {
        const char* text;
        QList<TorznabEndpoint> endpoints;
    } cases[] = {
        {"", {}},
        {"http://a/api|k1", {{"http://a/api", "k1"}}},
        {" http://a/api | k1 , http://b:9696/1/api|k|2 ,,",
         {{"http://a/api", "k1"}, {"http://b:9696/1/api", "k|2"}}},
        {"http://open/api", {{"http://open/api", ""}}},
        {"|orphan", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTorznabEndpoints(QString::fromUtf8(c.text)), c.endpoints) << c.text;
    }
    const QList<TorznabEndpoint> two = {{"http://a/api", "k1"}, {"http://b/api", ""}};
    EXPECT_EQ(ParseTorznabEndpoints(TorznabEndpointsText(two)), two);
}

TEST(TorznabEndpoints, RequestsPercentEncodeEveryValue) {
    const TorznabEndpoint jackett{"http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api",
                                  kKey};
    EXPECT_EQ(TorznabSearchUrl(jackett, QStringLiteral("星际 a&b+c=d#e%"), "2000", 100, 0),
              "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api?t=search&q="
              "%E6%98%9F%E9%99%85%20a%26b%2Bc%3Dd%23e%25&cat=2000&apikey=" +
                  QString::fromStdString(kEncodedKey) + "&limit=100&offset=0");
    // The marks a query may carry as they are, and an escape already in the text, are encoded
    // too: indexers read a bare "+" as a space.
    EXPECT_EQ(TorznabSearchUrl({"http://h/api", ""}, "!*'();:@/?[],$%2B~-._", {}, 1, 0),
              "http://h/api?t=search&q=%21%2A%27%28%29%3B%3A%40%2F%3F%5B%5D%2C%24%252B~-._"
              "&limit=1&offset=0");
    // An endpoint with a query of its own keeps it; an open one gets no key item.
    EXPECT_EQ(TorznabSearchUrl({"http://h/api?x=1#frag", ""}, "a b", {}, 50, 200),
              "http://h/api?x=1&t=search&q=a%20b&limit=50&offset=200");
    EXPECT_EQ(TorznabCapsUrl(jackett),
              "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api?t=caps&apikey=" +
                  QString::fromStdString(kEncodedKey));
    // Endpoints are named without any key, wherever it was written.
    EXPECT_EQ(TorznabHostText("http://u:pw@h:1/1/api?apikey=abc&x=2"),
              "http://h:1/1/api?apikey=…&x=…");
}

// Each shape of item a Torznab answer has in the wild, read through a real exchange.
TEST(TorznabExchange, EachItemShapeGivesItsRow) {
    const std::string hash = "0123456789ABCDEF0123456789abcdef01234567";
    const struct {
        const char* what;
        std::string answer;
        QString name;
        std::optional<std::uint64_t> size;
        std::optional<std::uint32_t> seeders;
        std::optional<std::uint32_t> peers;
        QString infoHash;
        QString link;
    } cases[] = {
        {"magneturl wins over the links",
         Rss2("<item><title>Movie 1080p</title><link>http://dl/1.torrent</link>"
              "<enclosure url=\"http://dl/e.torrent\" length=\"99\"/>"
              "<torznab:attr name=\"size\" value=\"1234567890\"/>"
              "<torznab:attr name=\"seeders\" value=\"12\"/>"
              "<torznab:attr name=\"peers\" value=\"30\"/>"
              "<torznab:attr name=\"infohash\" value=\"" +
              hash + "\"/><torznab:attr name=\"magneturl\" value=\"magnet:?xt=urn:btih:" + hash +
              "&amp;dn=Movie\"/></item>"),
         "Movie 1080p", 1234567890u, 12u, 30u, QString::fromStdString(hash).toLower(),
         QString::fromStdString("magnet:?xt=urn:btih:" + hash + "&dn=Movie")},
        {"only a download link, kept as given with its key",
         Rss2("<item><title>Private</title><size>2048</size>"
              "<link>http://127.0.0.1:9117/dl/x/?jackett_apikey=abc&amp;path=p</link>"
              "<torznab:attr name=\"seeders\" value=\"0\"/></item>"),
         "Private", 2048u, 0u, std::nullopt, "",
         "http://127.0.0.1:9117/dl/x/?jackett_apikey=abc&path=p"},
        {"an infohash that is no hash is not kept, nor made a magnet",
         Rss2("<item><title>Odd</title><enclosure url=\"http://dl/o.torrent\" length=\"7\"/>"
              "<torznab:attr name=\"infohash\" value=\"00000000\"/></item>"),
         "Odd", 7u, std::nullopt, std::nullopt, "", "http://dl/o.torrent"},
        {"the size attribute wins over a .torrent enclosure's length",
         Rss2("<item><title>Big</title><enclosure url=\"http://dl/b.torrent\" length=\"31337\" "
              "type=\"application/x-bittorrent\"/><torznab:attr name=\"size\" "
              "value=\"53687091200\"/></item>"),
         "Big", 53687091200u, std::nullopt, std::nullopt, "", "http://dl/b.torrent"},
        {"RSS 1.0",
         "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-"
         "ns#\" xmlns=\"http://purl.org/rss/1.0/\" xmlns:torznab=\"http://torznab.com/schemas/"
         "2015/feed\"><channel><title>c</title></channel><item><title>One</title><link>"
         "magnet:?xt=1</link><torznab:attr name=\"seeders\" value=\"5\"/></item></rdf:RDF>",
         "One", std::nullopt, 5u, std::nullopt, "", "magnet:?xt=1"},
        {"Chinese title",
         Rss2("<item><title>星际穿越 Interstellar 2014 [中字]</title><link>magnet:?xt=2</link>"
              "</item>"),
         "星际穿越 Interstellar 2014 [中字]", std::nullopt, std::nullopt, std::nullopt, "",
         "magnet:?xt=2"},
        {"entities and CDATA",
         Rss2("<item><title>A &amp; B &lt;x&gt; &#x661F;<![CDATA[ <raw> & ]]></title>"
              "<link>magnet:?xt=3</link></item>"),
         "A & B <x> 星 <raw> &", std::nullopt, std::nullopt, std::nullopt, "", "magnet:?xt=3"},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        server.SetResponse(Ok(c.answer));
        const Outcome result = RunSearch({EndpointOf(server)});
        ASSERT_EQ(result.rows.size(), 1) << c.what;
        const SearchResult& row = result.rows.at(0);
        EXPECT_EQ(row.name, c.name) << c.what;
        EXPECT_EQ(row.size, c.size) << c.what;
        EXPECT_EQ(row.seeders, c.seeders) << c.what;
        EXPECT_EQ(row.sources, c.seeders) << c.what;
        EXPECT_EQ(row.peers, c.peers) << c.what;
        EXPECT_EQ(row.infoHash, c.infoHash) << c.what;
        EXPECT_EQ(row.link, c.link) << c.what;
        EXPECT_EQ(row.engine, "torznab") << c.what;
        EXPECT_EQ(result.outcome.status, SearchOutcome::Status::Finished) << c.what;
    }
}

TEST(TorznabExchange, TheRequestIsSentByteForByte) {
    RawHttpServer server;
    server.SetResponse(Ok(Rss2("")));
    HttpSettings http;
    http.userAgent = "quimb-test";
    const Outcome result =
        RunSearch({EndpointOf(server, "/9/api")}, QStringLiteral("星 a&b"), "5000", http);
    EXPECT_EQ(result.outcome.status, SearchOutcome::Status::NoResults);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests().at(0);
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);
    EXPECT_EQ(head, "GET /9/api?t=search&q=%E6%98%9F%20a%26b&cat=5000&apikey=" + kEncodedKey +
                        "&limit=100&offset=0 HTTP/1.1\r\n"
                        "Host: " +
                        server.hostPort() +
                        "\r\n"
                        "User-Agent: quimb-test\r\n"
                        "Accept: */*\r\n"
                        "\r\n");
}

// An indexer that answers every offset with the same full page, and names no offset, gives its
// page once.
TEST(TorznabExchange, AnIndexerThatDoesNotPageIsReadOnce) {
    std::string items;
    for (int i = 0; i < TorznabEngine::kPageSize; ++i)
        items += "<item><title>t" + std::to_string(i) +
                 "</title><link>magnet:?xt=" + std::to_string(i) + "</link></item>";
    RawHttpServer server;
    server.SetResponse(Ok(Rss2(items)));
    const Outcome result = RunSearch({EndpointOf(server)});
    EXPECT_EQ(result.rows.size(), TorznabEngine::kPageSize);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(server.requests()[1].find("&limit=100&offset=100 HTTP/1.1\r\n"), std::string::npos);
    EXPECT_EQ(result.outcome.status, SearchOutcome::Status::Finished);
}

class TorznabSearchTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& indexer : m_indexers) indexer->stop();
    }
    devnet::TorznabIndexer& Indexer(const std::string& key = "devnet-key") {
        m_indexers.push_back(std::make_unique<devnet::TorznabIndexer>(key));
        m_indexers.back()->start();
        return *m_indexers.back();
    }
    std::vector<std::unique_ptr<devnet::TorznabIndexer>> m_indexers;
};

TEST_F(TorznabSearchTest, ReadsPageAfterPageUntilTheTotalInTheAnswersOrder) {
    devnet::TorznabIndexer& indexer = Indexer();
    indexer.setTotalItems(250);
    const Outcome result = RunSearch({EndpointOf(indexer)}, QStringLiteral("星际"));
    const std::string path = devnet::TorznabIndexer::kPath;
    const std::string q = "?t=search&q=%E6%98%9F%E9%99%85&apikey=devnet-key&limit=100&offset=";
    EXPECT_EQ(indexer.requests(),
              (std::vector<std::string>{path + q + "0", path + q + "100", path + q + "200"}));
    const auto pool = devnet::TorznabIndexer::poolFor("星际", 250);
    ASSERT_EQ(result.rows.size(), 250);
    for (int i = 0; i < 250; ++i) {
        const SearchResult& row = result.rows.at(i);
        const devnet::TorznabItem& item = pool[static_cast<std::size_t>(i)];
        ASSERT_EQ(row.name.toStdString(), item.title) << i;
        EXPECT_EQ(row.size, item.size) << i;
        EXPECT_EQ(row.seeders, static_cast<std::uint32_t>(item.seeders)) << i;
        EXPECT_EQ(row.peers, static_cast<std::uint32_t>(item.peers)) << i;
        EXPECT_EQ(row.infoHash.toStdString(), item.infoHash) << i;
        // Without a magnet link the row keeps the indexer's download link, key and all.
        EXPECT_EQ(row.link.startsWith("magnet:?xt=urn:btih:" + row.infoHash), item.magnet) << i;
        if (!item.magnet) {
            EXPECT_TRUE(row.link.contains("jackett_apikey=devnet-key")) << i;
        }
    }
    EXPECT_EQ(result.batches, 3);
}

TEST_F(TorznabSearchTest, TheCategoryIsAskedForAndAnswered) {
    devnet::TorznabIndexer& indexer = Indexer();
    indexer.setTotalItems(90);
    const Outcome result = RunSearch({EndpointOf(indexer)}, "kw", "5000");
    ASSERT_EQ(indexer.requests().size(), 1u);
    EXPECT_NE(indexer.requests()[0].find("&cat=5000&"), std::string::npos);
    int expected = 0;
    for (const auto& item : devnet::TorznabIndexer::poolFor("kw", 90))
        expected += item.category / 1000 == 5;
    EXPECT_GT(expected, 0);
    EXPECT_EQ(result.rows.size(), expected);
}

TEST_F(TorznabSearchTest, OneFailingEndpointLeavesTheOthersRows) {
    devnet::TorznabIndexer& good = Indexer("good-key");
    good.setTotalItems(30);
    devnet::TorznabIndexer& bad = Indexer("bad-key");
    // The second endpoint is given a key its indexer does not know.
    const Outcome result =
        RunSearch({EndpointOf(good), {QString::fromStdString(bad.apiUrl()), kKey}});
    EXPECT_EQ(result.rows.size(), 30);
    EXPECT_EQ(result.outcome.status, SearchOutcome::Status::Finished);
    ASSERT_EQ(result.outcome.failures.size(), 1);
    EXPECT_EQ(result.outcome.failures[0].first, QString::fromStdString(bad.apiUrl()));
    EXPECT_EQ(result.outcome.failures[0].second,
              "wrong API key (indexer error 100: Invalid API Key)");
    // Each endpoint got its own key and no other.
    EXPECT_NE(good.requests().at(0).find("apikey=good-key&"), std::string::npos);
    EXPECT_NE(bad.requests().at(0).find("apikey=" + kEncodedKey + "&"), std::string::npos);
}

TEST_F(TorznabSearchTest, EachFailureIsNamedWithoutTheKey) {
    RawHttpServer echo;
    // An indexer that quotes the key back in its error.
    echo.SetResponse(
        Ok("<error code=\"101\" description=\"Account " + kKey.toStdString() + " suspended\"/>"));
    RawHttpServer unavailable;
    unavailable.SetResponse(Ok("down", "503 Service Unavailable"));
    RawHttpServer limited;
    limited.SetResponse(Ok("slow down", "429 Too Many Requests", "Retry-After: 120\r\n"));
    // ... in lower-case escapes, and with only some characters escaped.
    RawHttpServer lowerEscapes;
    lowerEscapes.SetResponse(
        Ok("<error code=\"100\" description=\"Invalid API Key: s3cret-Key%2b%2f%3d\"/>"));
    RawHttpServer partlyEscaped;
    partlyEscaped.SetResponse(
        Ok("<error code=\"100\" description=\"Invalid API Key: s3cret-Key+%2F=\"/>"));
    // ... near the end of a long text, where the shown part of it ends.
    RawHttpServer longEcho;
    longEcho.SetResponse(Ok("<error code=\"101\" description=\"" + std::string(190, 'x') + " " +
                            kKey.toStdString() + "\"/>"));
    const struct {
        const char* what;
        std::optional<devnet::TorznabMode> mode;
        RawHttpServer* server;
        QString reason;
    } cases[] = {
        {"wrong key", devnet::TorznabMode::WrongKey, nullptr,
         "wrong API key (indexer error 100: Invalid API Key)"},
        {"429", devnet::TorznabMode::TooMany, nullptr,
         "HTTP 429 (too many requests, retry after 30)"},
        {"not XML", devnet::TorznabMode::NotXml, nullptr,
         "the answer is not an RSS feed (its root is <html>)"},
        {"hang", devnet::TorznabMode::Hang, nullptr, "no answer in time ("},
        {"key echoed", std::nullopt, &echo, "indexer error 101: Account … suspended"},
        {"503", std::nullopt, &unavailable, "HTTP 503"},
        {"429 from a raw host", std::nullopt, &limited,
         "HTTP 429 (too many requests, retry after 120)"},
        {"key echoed in lower-case escapes", std::nullopt, &lowerEscapes,
         "wrong API key (indexer error 100: Invalid API Key: …)"},
        {"key echoed partly escaped", std::nullopt, &partlyEscaped,
         "wrong API key (indexer error 100: Invalid API Key: …)"},
        {"key echoed where the text is cut", std::nullopt, &longEcho,
         "indexer error 101: " + QString(190, u'x') + " …"},
    };
    for (const auto& c : cases) {
        TorznabEndpoint endpoint;
        if (c.mode) {
            devnet::TorznabIndexer& indexer = Indexer(kKey.toStdString());
            indexer.setMode(*c.mode);
            endpoint = EndpointOf(indexer);
        } else {
            endpoint = EndpointOf(*c.server);
        }
        HttpSettings http;
        http.stallTimeoutMs = 300;
        const Outcome result = RunSearch({endpoint}, "kw", {}, http);
        EXPECT_EQ(result.outcome.status, SearchOutcome::Status::Failed) << c.what;
        ASSERT_EQ(result.outcome.failures.size(), 1) << c.what;
        const auto& [host, reason] = result.outcome.failures[0];
        EXPECT_EQ(host, endpoint.url) << c.what;
        EXPECT_TRUE(reason.startsWith(c.reason)) << c.what << ": " << reason.toStdString();
        EXPECT_FALSE(host.contains(kKey) || reason.contains(kKey)) << c.what;
        EXPECT_FALSE(reason.contains(QStringLiteral("s3cret"))) << c.what;
        EXPECT_FALSE(host.contains(QString::fromStdString(kEncodedKey)) ||
                     reason.contains(QString::fromStdString(kEncodedKey)))
            << c.what;
    }
}

// A page that stops short says what happened: silence, or a page that came only in part (a
// status line a byte at a time, a header line that never ends, half a body).
TEST_F(TorznabSearchTest, AStalledPageSaysWhetherAnythingCame) {
    using Piece = RawHttpServer::Piece;
    const std::chrono::milliseconds pause(100);
    std::vector<Piece> statusLine;
    for (const char c : std::string("HTTP/1.1 200 OK")) statusLine.push_back({{c}, pause});
    std::vector<Piece> headerLine = {{"HTTP/1.1 200 OK\r\nX-Slow: ", {}}};
    for (int i = 0; i < 15; ++i) headerLine.push_back({"a", pause});
    const std::string halfBody =
        "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: 1000\r\n\r\n<rss>";
    const QString noData = "no answer in time (Operation timed out: no data received for 300 ms)";
    const QString notComplete = "no answer in time (Operation timed out: page not complete after ";
    const struct {
        const char* what;
        std::vector<Piece> pieces;
        QString reason;
    } cases[] = {
        {"nothing at all", {{"", std::chrono::milliseconds(1500)}}, noData},
        {"a status line a byte at a time", statusLine, notComplete},
        {"a header line that never ends", headerLine, notComplete},
        {"half a body", {{halfBody, {}}, {"", std::chrono::milliseconds(1500)}}, notComplete},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        server.SetResponse(c.pieces);
        HttpSettings http;
        http.stallTimeoutMs = 300;
        const Outcome result = RunSearch({EndpointOf(server)}, "kw", {}, http);
        ASSERT_EQ(result.outcome.failures.size(), 1) << c.what;
        const QString reason = result.outcome.failures[0].second;
        EXPECT_TRUE(reason.startsWith(c.reason)) << c.what << ": " << reason.toStdString();
        if (c.reason == notComplete) {
            EXPECT_TRUE(reason.endsWith(" s)")) << c.what;
        }
    }
}

TEST_F(TorznabSearchTest, AnAddressThatIsNoneFailsAlone) {
    devnet::TorznabIndexer& good = Indexer();
    good.setTotalItems(3);
    const Outcome result = RunSearch({{"ftp://x/api?apikey=" + kKey, kKey}, EndpointOf(good)});
    EXPECT_EQ(result.rows.size(), 3);
    ASSERT_EQ(result.outcome.failures.size(), 1);
    EXPECT_EQ(result.outcome.failures[0].first, "ftp://x/api?apikey=…");
    EXPECT_EQ(result.outcome.failures[0].second, "not an http or https address");
}

TEST(TorznabEngineRegistration, WithoutEndpointsASearchSaysItIsNotSetUp) {
    const Outcome result = RunSearch({});
    ASSERT_EQ(result.outcome.failures.size(), 1);
    EXPECT_TRUE(IsNotSetUpReason(result.outcome.failures[0].second));
    EXPECT_TRUE(result.rows.isEmpty());
    const EngineRegistration registration = TorznabEngine::registration();
    EXPECT_EQ(registration.id, "torznab");
    EXPECT_EQ(registration.label, "索引器(Torznab)");
    ASSERT_EQ(registration.settings.size(), 1);
    EXPECT_EQ(registration.settings[0].key, "torznab/endpoints");
    EXPECT_EQ(registration.settings[0].variable, "QUIMB_TORZNAB");
}

TEST(TorznabCaps, CategoriesInTheAnswersOrder) {
    const TorznabCaps caps =
        ReadTorznabCaps(QByteArray::fromStdString(devnet::TorznabIndexer::capsXml()));
    EXPECT_TRUE(caps.unreadable.isEmpty());
    EXPECT_EQ(caps.categories, (QList<TorznabCategory>{{"2000", "Movies"},
                                                       {"2040", "Movies/HD"},
                                                       {"3000", "Audio"},
                                                       {"5000", "TV"},
                                                       {"5040", "TV/HD"},
                                                       {"7000", "Books"}}));
    const TorznabCaps wrong =
        ReadTorznabCaps("<error code=\"100\" description=\"Invalid API Key\"/>");
    EXPECT_EQ(wrong.errorCode, 100);
    EXPECT_FALSE(ReadTorznabCaps("<html>").unreadable.isEmpty());
}

}  // namespace
