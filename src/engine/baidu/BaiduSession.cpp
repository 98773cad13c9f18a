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

int BaiduSession::SetCredentials(const QString& userName, const QString& password) {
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

int BaiduSession::Login() {
    if (!m_vcodeImageUrl.isEmpty() || !m_vcodeString.isEmpty()) {
        // A pending verification: the token and cookie of the last normal attempt are reused.
        const HttpReply reply = m_http.postForm(loginRequest(m_codeString, m_verifyCode));
        m_vcodeImageUrl.clear();
        m_vcodeString.clear();
        return loginResult(reply);
    }
    if (!m_hasCredentials) return -1;
    const HttpReply netdisk = m_http.get(request(m_hosts.netdisk, {}));
    // The cut works in the session cookie itself: it keeps the text after "BAIDUID=" until a
    // successful login replaces it.
    m_sessionCookie =
        cut::from(netdisk.cookies, cut::find(netdisk.cookies, u"BAIDUID") + 8).toString();
    m_baiduId = cut::first(m_sessionCookie, cut::find(m_sessionCookie, u";")).toString();
    m_cookie = netdisk.cookies;

    const HttpReply api = m_http.get(request(
        m_hosts.passport, QStringLiteral("/v2/api/?getapi&class=login&tpl=mn&tangram=true")));
    m_token = CutValue(api.body, u"_token='", 8, u"';");

    return loginResult(m_http.postForm(loginRequest({}, {})));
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

QString BaiduSession::FetchDisplayName() {
    m_cookie = m_sessionCookie;
    m_displayName = baidu::DisplayNameOf(m_http.get(request(m_hosts.passport, {})).body);
    return m_displayName;
}

// The offline download: tasks for the Netdisk's cloud_dl service.

HttpReply BaiduSession::postCloudDl(const QString& form) {
    m_cookie = m_sessionCookie;
    return m_http.postForm(
        request(m_hosts.netdisk,
                QStringLiteral("/rest/2.0/services/cloud_dl?bdstoken=%1&bdstoken=%1&"
                               "channel=chunlei&clienttype=0&web=1&app_id=250528")
                    .arg(m_token),
                form));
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

int BaiduSession::AddOfflineTask(const QString& link) {
    QString selection;
    if (cut::find(link, u"ed2k") != 0) {
        const HttpReply info =
            postCloudDl(QStringLiteral("method=query_magnetinfo&app_id=250528&source_url=%1&"
                                       "save_path=/&type=4")
                            .arg(EncodeFormValue(link)));
        if (VipTest(info)) return -5;
        if (ErrorTest(info)) return -1;
        selection = baidu::ChooseFiles(info.body);
    }
    m_selectedIdx = selection;
    const HttpReply reply = postCloudDl(addTaskForm(link, false));
    if (verificationTest(reply)) return 403;
    if (ErrorTest(reply)) return -1;
    return 0;
}

int BaiduSession::RetryOfflineTask(const QString& link) {
    const HttpReply reply = postCloudDl(addTaskForm(link, true));
    if (VipTest(reply)) return -5;
    if (verificationTest(reply)) return 403;
    if (ErrorTest(reply)) return -1;
    return 0;
}
