/*
 * Runs HTTP exchanges synchronously for tests. Wait creates an HttpRequester and starts a plain
 * get or a send whose callback stores the result and quits a local event loop, then runs that loop
 * until the answer arrives. HttpClient sends browser-like exchanges and turns a failed one into an
 * HttpError. FetchUrl makes one plain GET with the given settings, or the defaults when it gets
 * nullptr.
 */
#include "HttpClient.h"

#include <QEventLoop>

#include "HttpError.h"
#include "engine/net/HttpRequester.h"

namespace {

FetchResult Wait(const HttpExchange& exchange, bool plainGet, const HttpSettings& settings) {
    HttpRequester http;
    QEventLoop loop;
    FetchResult answer;
    const auto done = [&](const FetchResult& result) {
        answer = result;
        loop.quit();
    };
    if (plainGet)
        http.get(exchange.url, settings, done);
    else
        http.send(exchange, settings, done);
    loop.exec();
    return answer;
}

}  // namespace

HttpReply HttpClient::get(const HttpRequest& request) const {
    return exchange(request, false);
}

HttpReply HttpClient::postForm(const HttpRequest& request) const {
    return exchange(request, true);
}

HttpReply HttpClient::exchange(const HttpRequest& request, bool post) const {
    const FetchResult result = Wait(BrowserExchange(request, post), false, m_settings);
    if (result.failed) throw HttpError(result.error.toStdString());
    return HttpReply{result.body, result.cookies};
}

FetchResult FetchUrl(const QString& url, std::nullptr_t, const HttpSettings* settings) {
    HttpExchange exchange;
    exchange.url = url;
    return Wait(exchange, true, settings != nullptr ? *settings : HttpSettings{});
}

QString FetchUrlText(const QString& url) {
    return FetchUrl(url).body;
}
