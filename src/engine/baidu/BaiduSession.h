#pragma once

#include <QString>
#include <functional>

#include "engine/net/HttpReply.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequester.h"
#include "engine/settings/ServiceHosts.h"

// The Baidu account of the main window: the login fields and its exchanges. Login fetches the
// BAIDUID cookie and a token, posts the form, and tells success (BDUSS), a verification request
// (error=257) and failure apart. The offline download adds tasks with the same fields.
// Every operation sends its exchanges through the HttpRequester it is given and calls its done
// on that requester's thread once they are over; cancelling the requester's exchanges ends the
// operation without a call.
class BaiduSession {
public:
    // An operation's outcome: its result, or the failed exchange's reason (result -1).
    using Done = std::function<void(int result, const QString& error)>;
    using NameDone = std::function<void(const QString& name, const QString& error)>;

    BaiduSession() = default;
    explicit BaiduSession(ServiceHosts hosts) : m_hosts(std::move(hosts)) {}

    // The bounds and User-Agent of the session's exchanges.
    void setSettings(const HttpSettings& settings) { m_settings = settings; }
    const HttpSettings& settings() const { return m_settings; }

    // 0 when both texts are non-empty (they are stored), -1 otherwise (nothing changes).
    int setCredentials(const QString& userName, const QString& password);
    // 0 logged in, 403 verification code needed (vcodeImageUrl() set), -1 failed.
    void login(HttpRequester& http, Done done);
    void fetchDisplayName(HttpRequester& http, NameDone done);
    void setVerifyCode(const QString& code) { m_verifyCode = code; }

    // Sends link to the Netdisk's offline download: 0 added, -1 error answer, -5 "vip" answer,
    // 403 verification code needed (vcodeImageUrl() set).
    void addOfflineTask(HttpRequester& http, const QString& link, Done done);
    // The add-task request again with the code set by setVerifyCode.
    void retryOfflineTask(HttpRequester& http, const QString& link, Done done);

    bool hasCredentials() const { return m_hasCredentials; }
    // The verification picture's address once an answer asked for a code.
    const QString& vcodeImageUrl() const { return m_vcodeImageUrl; }
    void setVcodeImageUrl(const QString& address) { m_vcodeImageUrl = address; }
    const QString& verifyCode() const { return m_verifyCode; }
    // What the exchanges left: the Netdisk session's cookie (after the display name or an
    // offline download), the next request's cookie, the login's token and BDUSS, the codes an
    // answer asked for, the offline download's file selection.
    const QString& sessionCookie() const { return m_sessionCookie; }
    const QString& cookie() const { return m_cookie; }
    const QString& token() const { return m_token; }
    const QString& bduss() const { return m_bduss; }
    const QString& codeString() const { return m_codeString; }
    const QString& vcodeString() const { return m_vcodeString; }
    const QString& selectedIdx() const { return m_selectedIdx; }

private:
    QString m_userName;
    QString m_password;
    QString m_vcodeString;
    QString m_vcodeImageUrl;
    QString m_codeString;
    QString m_verifyCode;
    QString m_token;
    QString m_baiduId;
    QString m_bduss;
    QString m_sessionCookie;
    // The Cookie value of the next request: the Netdisk's Set-Cookie text after the login's first
    // request, m_sessionCookie after the display name or an offline download. The login's first
    // request and the verification login send it as it stands.
    QString m_cookie;
    QString m_displayName;
    QString m_selectedIdx;
    bool m_hasCredentials = false;

    using Then = std::function<void(const HttpReply& reply)>;
    // Sends request; then gets the answer, or done the failure.
    void exchange(HttpRequester& http, const HttpRequest& request, bool post, const Done& done,
                  Then then) const;
    // The address of a Baidu host setting.
    static QString host(const QString& setting);
    // A request to a Baidu host with the current m_cookie.
    HttpRequest request(const QString& hostSetting, const QString& path,
                        const QString& form = {}) const;
    // The login POST with m_token and the credentials; a normal attempt sends no codes.
    HttpRequest loginRequest(const QString& codeString, const QString& verifyCode) const;
    // What the login POST answered: 0, 403 or -1 as Login returns it.
    int loginResult(const HttpReply& reply);
    // The add_task form for link and m_selectedIdx; a retry adds the typed code.
    QString addTaskForm(const QString& link, bool withCode) const;
    // Posts form to the Netdisk's cloud_dl service with the session cookie.
    void postCloudDl(HttpRequester& http, const QString& form, const Done& done, Then then);
    bool verificationTest(const HttpReply& reply);

    HttpSettings m_settings;
    ServiceHosts m_hosts = ServiceHosts::defaults();
};
