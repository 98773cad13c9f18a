#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <string>

#include "engine/net/HttpSettings.h"

// One HTTP exchange on libcurl, as HttpFetcher drives it: no cookie engine, the
// User-Agent of the settings, the proxy from the environment, redirects followed (a POST's
// only on its own origin), the limits of HttpSettings, the body decoded from UTF-8 as it
// streams in.
struct TransferRequest {
    QByteArray url;
    bool http10 = false;  // request line version HTTP/1.0
    bool post = false;
    QByteArray postBody;                   // bytes sent as the body of a POST
    QList<QByteArray> headers;             // added in this order after the library's own
    bool keepOnlyStatus200 = false;        // any other final status: keep no body
    QByteArray* rawBody = nullptr;         // when set, the body's bytes go here, not decoded
    const HttpSettings* limits = nullptr;  // nullptr: the default settings
};

struct TransferResult {
    int code = 0;       // the library's result code, 0 for success
    std::string error;  // the library's description when code != 0
    long status = 0;    // final HTTP status, 0 when none was received
};

// One transfer's handle, set up for request, for HttpFetcher to drive on the network thread's
// event loop. request, body and cookies must outlive it. body and cookies receive what has
// arrived, also when the transfer fails part-way. A POST redirected to another origin ends with
// an error that names that origin, never anything of the form.
class CurlTransfer {
public:
    CurlTransfer(const TransferRequest& request, QString& body, QString* cookies);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The library's easy handle; nullptr when it could not be made.
    void* handle() const { return m_easy; }
    // Pauses the transfer after each bytes of body until resumeTurn(), so that whoever drives
    // it on an event loop gives the loop back in between; 0 (the default): never.
    void setTurnShare(qint64 bytes);
    bool pausedForTurn() const;
    // A new share of bytes; a paused transfer goes on.
    void resumeTurn();
    // True, and remembered, once no byte has come for the settings' stall time.
    bool stalledNow();
    // The outcome once the library is done with the handle (libraryCode: its result code).
    TransferResult finish(int libraryCode);

private:
    struct State;
    std::unique_ptr<State> m_state;
    void* m_easy = nullptr;
    struct curl_slist* m_headers = nullptr;
    char m_errorBuffer[256] = {};  // CURL_ERROR_SIZE
};
