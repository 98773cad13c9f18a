#include "engine/net/HttpClient.h"

#include "engine/net/CurlTransfer.h"
#include "engine/net/HttpError.h"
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

HttpReply HttpClient::get(const HttpRequest& request) const {
    return exchange(request, false);
}

HttpReply HttpClient::postForm(const HttpRequest& request) const {
    return exchange(request, true);
}

HttpReply HttpClient::exchange(const HttpRequest& request, bool post) const {
    TransferRequest transfer;
    transfer.url = RequestUrl(request.host, u"http", request.path).toUtf8();
    transfer.http10 = true;
    transfer.limits = &m_settings;
    transfer.cancel = m_cancel;
    if (post) {
        transfer.post = true;
        transfer.postBody = ToAnsi(request.form);
        transfer.headers.append("Content-Type:application/x-www-form-urlencoded");
    }
    for (const QByteArray& header : kCommonHeaders) transfer.headers.append(header);
    if (!post || !request.cookie.isEmpty()) transfer.headers.append(CookieHeader(request.cookie));

    HttpReply reply;
    const TransferResult result = PerformTransfer(transfer, reply.body, &reply.cookies);
    if (result.code != 0) throw HttpError(result.code, result.error);
    return reply;
}
