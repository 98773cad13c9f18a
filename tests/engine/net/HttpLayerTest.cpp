/*
 * Tests for an HTTP layer, run against local servers. HttpClient builds raw HTTP/1.0 GET and form
 * POST requests, FetchUrl and FetchUrlText fetch a URL, HttpFetcher runs a transfer on the current
 * event loop, and HttpRequester runs exchanges on a network thread and answers on the caller's
 * thread. HttpSettings carries limits and a CA file. RawHttpServer records each raw request and
 * replays a scripted response, which may be sent in timed pieces; devnet::HttpHost serves fixed
 * answers, redirects and endless bodies, over TLS when given a TlsIdentity. Each test starts its
 * own server, makes a call, then checks the reply and often the exact bytes the server received.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "HttpClient.h"
#include "HttpError.h"
#include "HttpHost.h"
#include "RawHttpServer.h"
#include "TlsIdentity.h"
#include "engine/net/HttpFetcher.h"
#include "engine/net/HttpRequester.h"
#include "engine/net/HttpSettings.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Keeps the request head up to and including the blank line that ends it, so "GET /
// HTTP/1.0\r\n\r\nbody" gives everything before "body".
std::string Head(const std::string& request) {
    return request.substr(0, request.find("\r\n\r\n") + 4);
}

// Content-Length counts bytes of the body, so Ok("hello") sends "Content-Length: 5". Each extra
// header must end in "\r\n", since the extra headers are placed directly before Content-Length.
std::string Ok(const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=gbk\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A port on which nothing listens: bind, read the port, close.
QString DeadHost() {
    // The probe server is destroyed at the closing brace, so the port it held is no longer
    // listened on when the address is returned.
    int port = 0;
    {
        RawHttpServer probe;
        port = probe.port();
    }
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

TEST(HttpClient, GetSendsTheFixedHeadersInOrderWithAnEmptyCookie) {
    RawHttpServer server;
    server.SetResponse(Ok("hello"));
    HttpClient client;
    HttpSettings settings;
    settings.userAgent = "quimb-test";
    client.setSettings(settings);
    const HttpReply reply = client.get({.host = QString::fromStdString(server.hostPort())});
    EXPECT_EQ(reply.body, "hello");

    // requests() of RawHttpServer holds the raw request text, and index 0 is the first request it
    // received.
    const std::string head = Head(server.requests().at(0));
    // Compared byte for byte, so the header order, the fixed Accept values and the bare "Cookie:"
    // line sent for a request with no cookie are all part of what is tested.
    const std::string expected =
        "GET / HTTP/1.0\r\n"
        "Host: " +
        server.hostPort() +
        "\r\n"
        "User-Agent: quimb-test\r\n"
        "Accept: image/png,*/*;q=0.5\r\n"
        "Accept-Language: zh-cn,zh;q=0.5\r\n"
        "Accept-Charset: gb2312,utf-8;q=0.7,*;q=0.7\r\n"
        "Keep-Alive: 300\r\n"
        "Connection: keep-alive\r\n"
        "Cookie:\r\n"
        "\r\n";
    EXPECT_EQ(head, expected);
}

TEST(HttpClient, PostSendsContentTypeFirstTheAnsiBodyAndNoEmptyCookie) {
    RawHttpServer server;
    server.SetResponse(Ok("done"));
    HttpClient client;
    HttpRequest login{.host = QString::fromStdString(server.hostPort()),
                      .path = QStringLiteral("/v2/api/?login"),
                      .form = QStringLiteral("username=中&password=p w")};
    client.postForm(login);

    const std::string request = server.requests().at(0);
    const std::string head = Head(request);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /v2/api/?login HTTP/1.0");
    // No space follows the colon in this header, and it must come before the Accept line.
    const auto contentType = head.find("Content-Type:application/x-www-form-urlencoded\r\n");
    ASSERT_NE(contentType, std::string::npos);
    EXPECT_LT(contentType, head.find("Accept: image/png"));
    // A POST with an empty cookie sends no Cookie header at all, unlike the GET above.
    EXPECT_EQ(head.find("Cookie"), std::string::npos);
    // The locale's charset stands in for the ANSI code page: UTF-8 here, 3 bytes for 中.
    const std::string body = "username=中&password=p w";
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    // The bytes after the head equal the form text as given, so the space in "p w" goes out
    // unencoded.
    EXPECT_EQ(request.substr(head.size()), body);

    // The same request value is reused with only its cookie set, and its answer is the server's
    // second recorded request.
    login.cookie = QStringLiteral("BAIDUID=1;BDUSS=2");
    client.postForm(login);
    const std::string second = Head(server.requests().at(1));
    EXPECT_NE(second.find("Cookie: BAIDUID=1;BDUSS=2\r\n"), std::string::npos);
    // The same request value serves the next call unchanged.
    EXPECT_EQ(second.substr(0, second.find("\r\n")), "POST /v2/api/?login HTTP/1.0");
}

TEST(HttpClient, SetCookieValuesAreJoinedWithoutSeparatorAndNeverSurvive) {
    RawHttpServer server;
    server.SetResponse(Ok("x", "Set-Cookie: A=1; path=/\r\nSet-Cookie: B=2; path=/\r\n"));
    HttpClient client;
    const HttpRequest request{.host = QString::fromStdString(server.hostPort())};
    // Two Set-Cookie values come back concatenated with no separator between them.
    EXPECT_EQ(client.get(request).cookies, "A=1; path=/B=2; path=/");

    server.SetResponse(Ok("y"));
    // Cookies from the previous reply are not sent back or kept, so a reply without Set-Cookie
    // yields an empty string.
    const HttpReply second = client.get(request);
    EXPECT_EQ(second.cookies, "");
    EXPECT_EQ(second.body, "y");
}

TEST(HttpLayer, ErrorStatusIsEmptyForFetchButABodyForGet) {
    RawHttpServer server;
    server.SetResponse("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there");
    EXPECT_EQ(FetchUrlText(QString::fromStdString("http://" + server.hostPort() + "/a.txt")), "");
    HttpClient client;
    EXPECT_EQ(client
                  .get({.host = QString::fromStdString(server.hostPort()),
                        .path = QStringLiteral("/a.txt")})
                  .body,
              "not there");
}

TEST(HttpLayer, UnreachableHostIsEmptyForFetchAndAnErrorForGetAndPost) {
    const QString host = DeadHost();
    // Both an address with no listener and a string that is not a URL give empty text, with no
    // exception.
    EXPECT_EQ(FetchUrlText("http://" + host + "/version.txt"), "");
    EXPECT_EQ(FetchUrlText(QStringLiteral("not a url at all")), "");

    HttpClient client;
    const HttpRequest request{.host = host};
    try {
        client.get(request);
        FAIL() << "no error";
    } catch (const HttpError& error) {
        // The message of the thrown HttpError is not empty.
        EXPECT_FALSE(std::string(error.what()).empty());
    }
    EXPECT_THROW(client.postForm(request), HttpError);
}

TEST(HttpLayer, BodyInSeveralPiecesKeepsACharacterSplitAcrossThemWhole) {
    // "中" is E4 B8 AD; the wire splits it after its first byte, then after its second.
    const std::string body =
        "ab\xE4\xB8\xAD"
        "cd\xE6\x96\x87";
    // The body is 2 + 3 + 2 + 3 = 10 bytes, which gives Content-Length 10.
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    using std::chrono::milliseconds;
    RawHttpServer server;
    // The 60 ms pauses make each piece likely to arrive in a separate read, so the decoder must
    // hold the first one or two bytes of a character until its remaining bytes come.
    server.SetResponse({{head + "ab\xE4", milliseconds(0)},
                        {"\xB8", milliseconds(60)},
                        {"\xAD"
                         "cd\xE6\x96",
                         milliseconds(60)},
                        {"\x87", milliseconds(60)}});
    EXPECT_EQ(FetchUrlText(QString::fromStdString("http://" + server.hostPort() + "/")),
              QStringLiteral("ab中cd文"));
    HttpClient client;
    EXPECT_EQ(client.get({.host = QString::fromStdString(server.hostPort())}).body,
              QStringLiteral("ab中cd文"));
}

TEST(HttpLayer, InvalidUtf8BecomesReplacementCharacters) {
    RawHttpServer server;
    // 0xFF can never occur in UTF-8, so it decodes to one U+FFFD while "a" and "b" are kept.
    server.SetResponse(
        Ok("a\xFF"
           "b"));
    EXPECT_EQ(FetchUrlText(QString::fromStdString("http://" + server.hostPort() + "/")),
              QStringLiteral("a\uFFFDb"));
}

TEST(HttpSettingsTest, ASilentHostEndsTheFetchWithWhatArrived) {
    HttpSettings limits;
    limits.stallTimeoutMs = 300;
    RawHttpServer server;
    // Content-Length promises 100 bytes, but only the 7 of "partial" come before a 4 s silence.
    server.SetResponse({{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial", {}},
                        {"never in time", std::chrono::milliseconds(4000)}});
    const auto start = std::chrono::steady_clock::now();
    const FetchResult result =
        FetchUrl(QString::fromStdString("http://" + server.hostPort() + "/"), nullptr, &limits);
    // The 300 ms stall limit ends the fetch. The bytes already received are kept, timedOut is set,
    // and the whole call ends well before the late piece would arrive.
    EXPECT_EQ(result.body, "partial");
    EXPECT_TRUE(result.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(HttpSettingsTest, AHugeBodyIsCutAtTheCap) {
    HttpSettings limits;
    limits.maxBodyBytes = 1000;
    RawHttpServer server;
    server.SetResponse(Ok(std::string(5000, 'x')));
    // The 5000-byte body is cut to exactly the 1000-byte cap.
    EXPECT_EQ(
        FetchUrl(QString::fromStdString("http://" + server.hostPort() + "/"), nullptr, &limits)
            .body.size(),
        1000);
}

// A body that never ends, sent as fast as the host can: the transfer is held to its time limit,
// and the loop it runs on gets its turns, so that a cancel ends it at once.
TEST(HttpFetcherTest, AnEndlessBodyIsHeldToTheClockAndToCancel) {
    // A starved loop would see its timer only at the 60 s limit; a loaded machine can delay a
    // turn by a fraction of a second. The figure is printed.
    const milliseconds bound(3000);
    // The first case sends 16 KiB every millisecond and must end at its 600 ms total limit. The
    // second floods 64 KiB chunks with no pause and is cancelled after 50 ms, long before its 60 s
    // limit.
    const struct {
        const char* name;
        std::size_t chunkBytes;
        int pauseMs;  // between chunks
        long totalTimeoutMs;
        int cancelAfterMs;  // -1: none
    } cases[] = {
        {"to its limit", 16 * 1024, 1, 600, -1},
        {"cancelled", 64 * 1024, 0, 60000, 50},
    };
    for (const auto& c : cases) {
        // A new host is started for each case, so one case's endless stream never feeds the next.
        devnet::HttpHost host;
        host.setEndless("/endless", std::string(c.chunkBytes, 'x'), c.pauseMs);
        host.start();
        HttpSettings settings;
        settings.totalTimeoutMs = c.totalTimeoutMs;
        HttpFetcher fetcher;
        QEventLoop loop;
        std::optional<FetchResult> result;
        std::optional<Clock::time_point> endedAt;
        const auto start = Clock::now();
        // The returned id is what cancel takes. The callback records the result and the time it
        // came, then leaves the loop.
        const int id = fetcher.get(QString::fromStdString(host.origin() + "/endless"), settings,
                                   [&](const FetchResult& r) {
                                       result = r;
                                       endedAt = Clock::now();
                                       loop.quit();
                                   });
        if (c.cancelAfterMs >= 0) {
            QTimer::singleShot(c.cancelAfterMs, Qt::PreciseTimer, &loop, [&] {
                // The timer comes on time although bytes keep coming.
                const auto late = Clock::now() - start - milliseconds(c.cancelAfterMs);
                std::printf(
                    "[ info ] HTTP under a flood: the cancel came %lld ms late\n",
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(late).count()));
                EXPECT_LT(late, bound) << c.name;
                fetcher.cancel(id);
                endedAt = Clock::now();
                // One more turn: nothing of the transfer comes after its cancel.
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            });
        }
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(endedAt.has_value()) << c.name;
        if (c.cancelAfterMs >= 0) {
            // The extra 50 ms turn after the cancel must pass without the callback running.
            EXPECT_FALSE(result.has_value()) << c.name;
        } else {
            ASSERT_TRUE(result.has_value()) << c.name;
            EXPECT_TRUE(result->timedOut) << c.name << ": " << result->error.toStdString();
            // The library's clock may round its limit down by a millisecond against ours.
            EXPECT_GE(*endedAt - start, milliseconds(c.totalTimeoutMs - 20)) << c.name;
            EXPECT_LT(*endedAt - start, milliseconds(c.totalTimeoutMs + 5000)) << c.name;
        }
    }
}

// Exchanges asked for on this thread run on a network thread and answer back here; one that is
// cancelled, or whose requester has gone, never answers, whenever its answer would have come.
TEST(HttpRequesterTest, AnswersComeBackOnTheCallersThreadAndNeverAfterACancel) {
    RawHttpServer server;
    server.SetResponse(Ok("answer"));
    const QString url = QString::fromStdString("http://" + server.hostPort() + "/");
    HttpRequester http;
    bool lateAnswer = false;
    // Cancelled at once, so its callback must never run, even though the server still answers.
    const int cancelled = http.get(url, {}, [&](const FetchResult&) { lateAnswer = true; });
    http.cancel(cancelled);
    auto gone = std::make_unique<HttpRequester>();
    // This requester is destroyed while its exchange is pending, and its callback must never run
    // either.
    gone->get(url, {}, [&](const FetchResult&) { lateAnswer = true; });
    gone.reset();

    QEventLoop loop;
    std::optional<FetchResult> answer;
    QThread* answeredOn = nullptr;
    http.get(url, {}, [&](const FetchResult& result) {
        answer = result;
        answeredOn = QThread::currentThread();
        loop.quit();
    });
    // busy() is true while an answer is outstanding and false once it has been delivered.
    EXPECT_TRUE(http.busy());
    loop.exec();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body, "answer");
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_FALSE(http.busy());
    // The loop runs until the third answer, which gives the two dropped exchanges time to have
    // answered had they not been dropped.
    EXPECT_FALSE(lateAnswer);
}

// A body many times a turn's share arrives whole and in order, over the pauses between turns.
TEST(HttpFetcherTest, ABodyLongerThanATurnArrivesWhole) {
    std::string body;
    // Builds "0,1,2,..." up to at least 3 MiB (3u << 20 = 3145728 bytes). The distinct numbers
    // make any lost or reordered piece change the text.
    for (int i = 0; body.size() < 3u << 20; ++i) body += std::to_string(i) + ",";
    RawHttpServer server;
    server.SetResponse(Ok(body));
    HttpFetcher fetcher;
    QEventLoop loop;
    std::optional<FetchResult> result;
    fetcher.get(QString::fromStdString("http://" + server.hostPort() + "/"), HttpSettings{},
                [&](const FetchResult& r) {
                    result = r;
                    loop.quit();
                });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->error.isEmpty()) << result->error.toStdString();
    // Compared with == and reported by size, so a failure does not print megabytes of body.
    EXPECT_TRUE(result->body == QString::fromStdString(body)) << result->body.size();
}

// Where a redirect may take an exchange: a form only on its own origin (scheme, host and port),
// never from HTTPS to plain HTTP, and not a byte goes to the other host; pages and files
// anywhere, as before.
TEST(HttpLayer, AFormFollowsARedirectOnlyOnItsOwnOrigin) {
    devnet::TlsIdentity tls;
    devnet::HttpHost plain;
    devnet::HttpHost secure(&tls);
    devnet::HttpHost other;
    // Every host answers "/end" with "arrived" and "/start" with "not redirected" until a case
    // sets a redirect.
    for (devnet::HttpHost* host : {&plain, &secure, &other}) {
        host->start();
        host->setOverride("/end", 200, "arrived");
        host->setOverride("/start", 200, "not redirected");
    }
    HttpSettings settings;
    // The CA file makes the secure host's certificate trusted, so TLS itself does not fail the
    // cases.
    settings.caFile = QString::fromStdString(tls.certificateFile());
    const std::string otherPort = std::to_string(other.port());
    const std::string toOtherHost = "not sent on to another host";
    const std::string toPlainHttp = "not sent on from HTTPS to plain HTTP";
    enum class Way { PostForm, Get, Fetch };
    const struct {
        const char* what;
        Way way;
        devnet::HttpHost* from;
        std::string location;
        // When set, this is the origin the error message must name as refused.
        std::string refusedOrigin;  // empty: followed, and the answer comes from arrivesAt
        std::string why;
        devnet::HttpHost* arrivesAt;
    } cases[] = {
        {"form to another port", Way::PostForm, &plain, other.origin() + "/end", other.origin(),
         toOtherHost, nullptr},
        {"form to another port, no scheme", Way::PostForm, &plain,
         "//127.0.0.1:" + otherPort + "/end", other.origin(), toOtherHost, nullptr},
        {"form to another address", Way::PostForm, &plain, "http://127.0.0.2:" + otherPort + "/x",
         "http://127.0.0.2:" + otherPort, toOtherHost, nullptr},
        {"form from HTTPS to HTTP", Way::PostForm, &secure, other.origin() + "/end", other.origin(),
         toPlainHttp, nullptr},
        {"form from HTTPS to HTTP on the same port", Way::PostForm, &secure,
         "http://" + secure.hostPort() + "/end", "http://" + secure.hostPort(), toPlainHttp,
         nullptr},
        {"form on its own origin", Way::PostForm, &plain, "/end", {}, {}, &plain},
        {"form on its own origin, written out",
         Way::PostForm,
         &secure,
         "HTTPS://" + secure.hostPort() + "/end",
         {},
         {},
         &secure},
        {"page to another host", Way::Get, &secure, other.origin() + "/end", {}, {}, &other},
        {"file to another host", Way::Fetch, &plain, other.origin() + "/end", {}, {}, &other},
    };
    for (const auto& c : cases) {
        // The request records are cleared so that each case counts only its own requests.
        for (devnet::HttpHost* host : {&plain, &secure, &other}) host->clearRequests();
        // A 307 redirect keeps the method and body, so a followed form would POST its password to
        // the new location.
        c.from->setRedirect("/start", 307, c.location);
        QString body;
        std::string error;
        if (c.way == Way::Fetch) {
            const FetchResult result =
                FetchUrl(QString::fromStdString(c.from->origin() + "/start"), nullptr, &settings);
            body = result.body;
            error = result.error.toStdString();
        } else {
            HttpClient client;
            client.setSettings(settings);
            const HttpRequest request{.host = QString::fromStdString(c.from->origin()),
                                      .path = QStringLiteral("/start"),
                                      .form = QStringLiteral("username=quimb&password=s3cret")};
            // A refused redirect surfaces as an HttpError from HttpClient, and as the result's
            // error text from FetchUrl.
            try {
                body = c.way == Way::PostForm ? client.postForm(request).body
                                              : client.get(request).body;
            } catch (const HttpError& e) {
                error = e.what();
            }
        }
        if (c.refusedOrigin.empty()) {
            EXPECT_EQ(body, "arrived") << c.what << ": " << error;
            // For HttpHost, requests() holds the requested paths, so the last entry shows where
            // the redirect ended.
            const std::vector<std::string> arrived = c.arrivesAt->requests();
            EXPECT_TRUE(!arrived.empty() && arrived.back() == "/end") << c.what;
        } else {
            // The message must name the refused origin and give the reason for refusing it.
            EXPECT_NE(error.find("the redirect to " + c.refusedOrigin + " was refused"),
                      std::string::npos)
                << c.what << ": " << error;
            EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
            // The password from the form must not appear in the error text.
            EXPECT_EQ(error.find("s3cret"), std::string::npos) << c.what;
            // The source host saw only the first request, and the other host saw nothing.
            EXPECT_EQ(c.from->requests(), (std::vector<std::string>{"/start"})) << c.what;
            EXPECT_TRUE(other.requests().empty()) << c.what;
        }
        // Restores a plain answer on "/start", so a redirect set for one case does not stay on
        // that host for later cases.
        c.from->setOverride("/start", 200, "not redirected");
    }
}

TEST(HttpSettingsTest, HttpsTrustsTheCaFileOfTheSettings) {
    devnet::TlsIdentity tls;
    devnet::HttpHost secure(&tls);
    secure.start();
    secure.setOverride("/page", 200, "over TLS");
    const QString url = QString::fromStdString(secure.origin() + "/page");
    // With no settings, the host's certificate is not trusted. The body is empty and the error
    // mentions the certificate.
    const FetchResult unknown = FetchUrl(url);
    EXPECT_EQ(unknown.body, "");
    EXPECT_TRUE(unknown.error.contains(QStringLiteral("certificate")))
        << unknown.error.toStdString();
    HttpSettings settings;
    settings.caFile = QString::fromStdString(tls.certificateFile());
    EXPECT_EQ(FetchUrl(url, nullptr, &settings).body, "over TLS");
    // A CA file that does not exist gives an error instead of falling back to a successful fetch.
    settings.caFile = QStringLiteral("/nonexistent/ca.pem");
    EXPECT_FALSE(FetchUrl(url, nullptr, &settings).error.isEmpty());
}

}  // namespace
