#include "engine/net/HttpRequest.h"

#include "engine/net/HttpFetcher.h"
#include "engine/settings/ServiceHosts.h"
#include "engine/text/AnsiCodec.h"

namespace {

const QByteArray kCommonHeaders[] = {
    "Accept: image/png,*/*;q=0.5",
    "Accept-Language: zh-cn,zh;q=0.5",
    "Accept-Charset: gb2312,utf-8;q=0.7,*;q=0.7",
    "Keep-Alive: 300",
    "Connection: keep-alive",
};

QByteArray CookieHeader(const QString& cookie) {
    // libcurl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
    if (cookie.isEmpty()) return "Cookie;";
    return "Cookie: " + ToAnsi(cookie);
}

}  // namespace

HttpExchange BrowserExchange(const HttpRequest& request, bool post) {
    HttpExchange exchange;
    exchange.url = RequestUrl(request.host, u"http", request.path);
    exchange.http10 = true;
    exchange.cookies = true;
    if (post) {
        exchange.post = true;
        exchange.body = ToAnsi(request.form);
        exchange.headers.append("Content-Type:application/x-www-form-urlencoded");
    }
    for (const QByteArray& header : kCommonHeaders) exchange.headers.append(header);
    if (!post || !request.cookie.isEmpty()) exchange.headers.append(CookieHeader(request.cookie));
    return exchange;
}
