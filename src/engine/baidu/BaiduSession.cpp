#include "engine/baidu/BaiduSession.h"

#include "engine/baidu/BaiduAnswers.h"
#include "engine/text/FormEncoding.h"
#include "engine/text/TextCut.h"

using baidu::CutValue;

namespace {

bool VipTest(const HttpReply& reply) {
    // "vip" at the very start of the cookie text does not count.
    return reply.body.contains(u"vip") || reply.cookies.indexOf(u"vip") > 0;
}

bool ErrorTest(const HttpReply& reply) {
    return baidu::IsErrorAnswer(reply.body);
}

}  // namespace

QString BaiduSession::host(const QString& setting) {
    // Baidu's hosts carry the password and the session: HTTPS unless the setting says otherwise.
    return HostUrl(setting, u"https");
}

HttpRequest BaiduSession::request(const QString& hostSetting, const QString& path,
                                  const QString& form) const {
    return HttpRequest{host(hostSetting), path, form, m_cookie};
}

int BaiduSession::setCredentials(const QString& userName, const QString& password) {
    if (userName.isEmpty() || password.isEmpty()) return -1;
    m_userName = userName;
    m_password = password;
    m_hasCredentials = true;
    return 0;
}

HttpRequest BaiduSession::loginRequest(const QString& codeString, const QString& verifyCode) const {
    return request(
        m_hosts.passport, QStringLiteral("/v2/api/?login"),
        QStringLiteral("charset=utf-8&mem_pass=on&token=%1&tpl=mn&username=%2&"
                       "password=%3&codestring=%4&verifycode=%5")
            .arg(EncodeFormValue(m_token), EncodeFormValue(m_userName), EncodeFormValue(m_password),
                 EncodeFormValue(codeString), EncodeFormValue(verifyCode)));
}

void BaiduSession::exchange(HttpRequester& http, const HttpRequest& request, bool post,
                            const Done& done, Then then) const {
    http.send(BrowserExchange(request, post), m_settings,
              [done, then = std::move(then)](const FetchResult& result) {
                  // An error status is an answer like any other; only a failed exchange fails.
                  if (result.failed)
                      done(-1, result.error);
                  else
                      then(HttpReply{result.body, result.cookies});
              });
}

void BaiduSession::login(HttpRequester& http, Done done) {
    if (!m_vcodeImageUrl.isEmpty() || !m_vcodeString.isEmpty()) {
        // A pending verification: the token and cookie of the last normal attempt are reused.
        exchange(http, loginRequest(m_codeString, m_verifyCode), true, done,
                 [this, done](const HttpReply& reply) {
                     m_vcodeImageUrl.clear();
                     m_vcodeString.clear();
                     done(loginResult(reply), {});
                 });
        return;
    }
    if (!m_hasCredentials) {
        done(-1, {});
        return;
    }
    exchange(
        http, request(m_hosts.netdisk, {}), false, done,
        [this, &http, done](const HttpReply& netdisk) {
            // The cut works in the session cookie itself: it keeps the text after
            // "BAIDUID=" until a successful login replaces it.
            m_sessionCookie =
                cut::from(netdisk.cookies, cut::find(netdisk.cookies, u"BAIDUID") + 8).toString();
            m_baiduId = cut::first(m_sessionCookie, cut::find(m_sessionCookie, u";")).toString();
            m_cookie = netdisk.cookies;
            exchange(http,
                     request(m_hosts.passport,
                             QStringLiteral("/v2/api/?getapi&class=login&tpl=mn&tangram=true")),
                     false, done, [this, &http, done](const HttpReply& api) {
                         m_token = CutValue(api.body, u"_token='", 8, u"';");
                         exchange(http, loginRequest({}, {}), true, done,
                                  [this, done](const HttpReply& reply) {
                                      done(loginResult(reply), {});
                                  });
                     });
        });
}

int BaiduSession::loginResult(const HttpReply& reply) {
    if (reply.cookies.contains(u"BDUSS")) {
        m_bduss = CutValue(reply.cookies, u"BDUSS", 6, u";");
        m_sessionCookie = QStringLiteral("BAIDUID=%1;BDUSS=%2").arg(m_baiduId, m_bduss);
        return 0;
    }
    if (reply.body.contains(u"error=257")) {
        m_codeString = CutValue(reply.body, u"codestring", 11, u"&");
        m_vcodeImageUrl = RequestUrl(m_hosts.vcode, u"https",
                                     QStringLiteral("/cgi-bin/genimage?") + m_codeString);
        return 403;
    }
    return -1;
}

void BaiduSession::fetchDisplayName(HttpRequester& http, NameDone done) {
    m_cookie = m_sessionCookie;
    exchange(
        http, request(m_hosts.passport, {}), false,
        [done](int, const QString& error) { done({}, error); },
        [this, done](const HttpReply& reply) {
            m_displayName = baidu::DisplayNameOf(reply.body);
            done(m_displayName, {});
        });
}

// The offline download: tasks for the Netdisk's cloud_dl service.

void BaiduSession::postCloudDl(HttpRequester& http, const QString& form, const Done& done,
                               Then then) {
    m_cookie = m_sessionCookie;
    exchange(http,
             request(m_hosts.netdisk,
                     QStringLiteral("/rest/2.0/services/cloud_dl?bdstoken=%1&bdstoken=%1&"
                                    "channel=chunlei&clienttype=0&web=1&app_id=250528")
                         .arg(m_token),
                     form),
             true, done, std::move(then));
}

QString BaiduSession::addTaskForm(const QString& link, bool withCode) const {
    QString form = QStringLiteral(
                       "method=add_task&app_id=250528&file_sha1=&save_path=/&"
                       "selected_idx=%1&task_from=1&t=1443970187708&source_url=%2&"
                       "type=4")
                       .arg(m_selectedIdx, EncodeFormValue(link));
    if (withCode) {
        form += QStringLiteral("&input=%1&vcode=%2")
                    .arg(EncodeFormValue(m_verifyCode), EncodeFormValue(m_vcodeString));
    }
    return form;
}

bool BaiduSession::verificationTest(const HttpReply& reply) {
    return baidu::ReadVerificationRequest(reply.body, m_vcodeString, m_vcodeImageUrl);
}

void BaiduSession::addOfflineTask(HttpRequester& http, const QString& link, Done done) {
    const auto addTask = [this, &http, link, done] {
        postCloudDl(http, addTaskForm(link, false), done, [this, done](const HttpReply& reply) {
            if (verificationTest(reply))
                done(403, {});
            else
                done(ErrorTest(reply) ? -1 : 0, {});
        });
    };
    if (cut::find(link, u"ed2k") == 0) {
        m_selectedIdx.clear();
        addTask();
        return;
    }
    postCloudDl(http,
                QStringLiteral("method=query_magnetinfo&app_id=250528&source_url=%1&"
                               "save_path=/&type=4")
                    .arg(EncodeFormValue(link)),
                done, [this, done, addTask](const HttpReply& info) {
                    if (VipTest(info)) return done(-5, {});
                    if (ErrorTest(info)) return done(-1, {});
                    m_selectedIdx = baidu::ChooseFiles(info.body);
                    addTask();
                });
}

void BaiduSession::retryOfflineTask(HttpRequester& http, const QString& link, Done done) {
    postCloudDl(http, addTaskForm(link, true), done, [this, done](const HttpReply& reply) {
        if (VipTest(reply)) return done(-5, {});
        if (verificationTest(reply)) return done(403, {});
        done(ErrorTest(reply) ? -1 : 0, {});
    });
}
