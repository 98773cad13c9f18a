/*
 * Runs the Netdisk, passport and verification-image hosts on httplib servers. Each route handler
 * first records the request in a log kept under its own mutex. It then answers from per-host state
 * that the setters change under a second mutex. FormValue pulls fields out of urlencoded bodies
 * for the cloud_dl dispatcher and the login check. Answers are fixed JSON or HTML texts with
 * cookies in headers, so tests can check both what the client sent and how it reacts to each
 * answer.
 */
#include "BaiduHosts.h"

#include "VcodeGif.h"

namespace devnet {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A form value as a server reads it: "+" is a space, %XX a byte; a "%" without two hex digits
// stays as it is.
std::string FormDecode(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 &&
                   HexValue(value[i + 2]) >= 0) {
            // For example, "%4a" gives 4·16 + 10 = 74, and i then skips the two digits.
            out += static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

// A match counts only at the body's start or right after '&'. For "xmethod=1&method=add_task" the
// hit at 1 is skipped and the one at 10 yields "add_task". The value runs to the next '&' or to
// the end, and a missing key gives "" just like an empty value.
std::string FormValue(const std::string& body, const std::string& key) {
    const std::string needle = key + "=";
    std::size_t at = 0;
    while ((at = body.find(needle, at)) != std::string::npos) {
        if (at == 0 || body[at - 1] == '&') {
            const std::size_t start = at + needle.size();
            const std::size_t end = body.find('&', start);
            return FormDecode(
                body.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        at += needle.size();
    }
    return {};
}

std::vector<BaiduRequest> RecordingHost::log() const {
    // Returns a copy made under the lock, so callers can read it while handlers keep recording.
    std::lock_guard lock(m_logMutex);
    return m_log;
}

void RecordingHost::clearLog() {
    std::lock_guard lock(m_logMutex);
    m_log.clear();
}

void RecordingHost::record(const httplib::Request& request) {
    std::lock_guard lock(m_logMutex);
    // Both whether a Cookie header came and its text are kept, so a test can tell a missing header
    // from an empty one.
    m_log.push_back({request.method, request.target, request.body, request.has_header("Cookie"),
                     request.get_header_value("Cookie")});
}

NetdiskHost::NetdiskHost() {
    m_server.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        // Every GET of the root sets BAIDUID for .baidu.com before the stub page is sent.
        response.set_header("Set-Cookie", std::string("BAIDUID=") + kBaiduId +
                                              "; expires=Thu, 31-Dec-37 23:55:55 GMT; "
                                              "max-age=2147483647; path=/; domain=.baidu.com");
        response.set_content("<html><body>netdisk</body></html>", "text/html; charset=utf-8");
    });
    m_server.Post("/rest/2.0/services/cloud_dl",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      record(request);
                      response.set_content(cloudDl(request), "application/json; charset=utf-8");
                  });
}

void NetdiskHost::setFileNames(std::vector<std::string> names) {
    std::lock_guard lock(m_mutex);
    m_fileNames = std::move(names);
}

void NetdiskHost::setVcodeOrigin(const std::string& origin) {
    std::lock_guard lock(m_mutex);
    m_vcodeOrigin = origin;
}

void NetdiskHost::askCodeOnNextTask() {
    std::lock_guard lock(m_mutex);
    m_askCode = true;
}

void NetdiskHost::setVip(bool vip) {
    std::lock_guard lock(m_mutex);
    m_vip = vip;
}

std::string NetdiskHost::cloudDl(const httplib::Request& request) {
    std::lock_guard lock(m_mutex);
    // Checks run in a fixed order. Without BDUSS= in the Cookie header the answer is -6 whatever
    // the method. With vip set, every logged-in call gets 36000. Only after both checks is the
    // method read.
    if (request.get_header_value("Cookie").find("BDUSS=") == std::string::npos)
        return R"({"error_code":-6,"error_msg":"not logged in","request_id":1})";
    if (m_vip)
        return R"({"error_code":36000,"error_msg":"offline tasks need a vip account","request_id":2})";
    const std::string method = FormValue(request.body, "method");
    if (method == "query_magnetinfo") {
        std::string files;
        for (const std::string& name : m_fileNames) {
            if (!files.empty()) files += ",";
            // Each configured name becomes one comma-separated entry, all with the same size. With
            // two names total is 2; with none the list is empty and total 0.
            files += R"({"file_name":")" + name + R"(","size":"734003200"})";
        }
        return R"({"magnet_info":[)" + files + R"(],"total":)" +
               std::to_string(m_fileNames.size()) + R"(,"request_id":3})";
    }
    if (method == "add_task") {
        // The verification request is given once. It goes out only when armed, and only for an
        // add_task body with neither an input value nor a vcode field. The flag is cleared here,
        // so the client's next try gets a task.
        if (m_askCode && FormValue(request.body, "input").empty() &&
            request.body.find("&vcode=") == std::string::npos) {
            m_askCode = false;
            // The answer escapes every slash of the address.
            std::string image = m_vcodeOrigin + "/cgi-bin/genimage?3a1b2c3d4e";
            for (std::size_t at = 0; (at = image.find('/', at)) != std::string::npos; at += 2)
                image.insert(at, "\\");
            return R"({"error_code":-19,"vcode":"3a1b2c3d4e","img":")" + image +
                   R"(","error_msg":"vcode is needed","request_id":4})";
        }
        return R"({"task_id":702934162,"rapid_download":0,"request_id":5})";
    }
    return R"({"error_code":2,"error_msg":"unknown method","request_id":6})";
}

PassportHost::PassportHost() {
    m_server.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        // Logged in means the Cookie header holds BDUSS= with the test account's value; only then
        // does the page carry the display-name span.
        const bool loggedIn = request.get_header_value("Cookie").find(std::string("BDUSS=") +
                                                                      kBduss) != std::string::npos;
        std::string page = "<html><head><title>百度帐号</title></head><body>";
        if (loggedIn)
            page += std::string("<span class=\"displayUsername\" title=\"\">") + kDisplayName +
                    "</span>";
        page += "</body></html>";
        response.set_content(page, "text/html; charset=utf-8");
    });
    m_server.Get("/v2/api/", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(
            std::string("var bdPass=bdPass||{};\nbdPass.api.params.login_token='") + kToken +
                "';\nbdPass.api.params.login_tpl='mn';\n",
            "text/html; charset=utf-8");
    });
    m_server.Post("/v2/api/", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        {
            std::lock_guard lock(m_mutex);
            // Only the exact target "/v2/api/?login" is diverted, and record() above has already
            // logged the form.
            if (!m_redirectLocation.empty() && request.target == "/v2/api/?login") {
                response.status = m_redirectStatus;
                response.set_header("Location", m_redirectLocation);
                return;
            }
        }
        response.set_content(login(request, response), "text/html; charset=utf-8");
    });
}

void PassportHost::setPassword(const std::string& password) {
    std::lock_guard lock(m_mutex);
    m_password = password;
}

void PassportHost::redirectLogins(int status, const std::string& location) {
    std::lock_guard lock(m_mutex);
    m_redirectStatus = status;
    m_redirectLocation = location;
}

void PassportHost::askCodeOnNextLogin() {
    std::lock_guard lock(m_mutex);
    m_askCode = true;
}

std::string PassportHost::login(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(m_mutex);
    const std::string body = request.body;
    const auto redirect = [](const std::string& query) {
        return "<script>var href = \"http://www.baidu.com/cache/user/html/jump.html?callback=" +
               query + "\";</script>";
    };
    // Checks run in order: token, then the code when armed, then username and password. A wrong
    // token ends with err_no -1 before anything else is looked at.
    if (FormValue(body, "token") != kToken) return redirect("parent.bd__pcbs__x&err_no=-1&");
    if (m_askCode) {
        if (FormValue(body, "codestring") != kCodeString ||
            FormValue(body, "verifycode") != kVerifyCode)
            return redirect(std::string("parent.bd__pcbs__x&error=257&codestring=") + kCodeString +
                            "&username=" + FormValue(body, "username") + "&");
        // Cleared only once the right codestring and verifycode arrive. A wrong or missing code
        // leaves the flag armed, so every retry gets 257 until the code is right.
        m_askCode = false;
    }
    if (FormValue(body, "username") != kUserName || FormValue(body, "password") != m_password)
        return redirect("parent.bd__pcbs__x&err_no=4&errmsg=wrong+password&");
    // On success BDUSS is set, the cookie that the root document and the Netdisk's cloud_dl look
    // for.
    response.set_header("Set-Cookie", std::string("BDUSS=") + kBduss +
                                          "; expires=Sat, 01-Jan-2033 00:00:00 GMT; path=/; "
                                          "domain=baidu.com; httponly");
    return redirect("parent.bd__pcbs__x&err_no=0&");
}

// The base host is given the TLS identity, and any query after genimage gets the GIF from
// VcodeGif().
VcodeHost::VcodeHost(const TlsIdentity& tls) : RecordingHost(&tls) {
    m_server.Get("/cgi-bin/genimage",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     record(request);
                     response.set_content(VcodeGif(), "image/gif");
                 });
}

}  // namespace devnet
