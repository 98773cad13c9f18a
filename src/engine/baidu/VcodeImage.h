#pragma once

#include <QString>
#include <functional>

#include "engine/net/HttpSettings.h"

class HttpRequester;

// Where the verification image is kept while its dialog is up: "vcode.gif" in a directory of
// this user's alone (the program's own directory is not writable on Linux).
QString VcodeImagePath();

// What fetching a verification image came to: the file it was saved in, or why there is none.
struct VcodeImageResult {
    QString path;   // the saved file; empty when nothing was saved
    QString error;  // when path is empty: the reason, in words a user can read
    bool saved() const { return !path.isEmpty(); }
};

// Fetches the verification image at address (an http or https address; one GET of its own,
// no Cookie header) into VcodeImagePath(), created anew with owner-only permissions, held to
// settings like every other exchange; done gets the outcome on http's thread (not at all when
// http's exchanges are cancelled). An empty or unusable address, a status other than 200, a
// failed transfer or a file that cannot be written all come back as a reason.
void DownloadVcodeImage(HttpRequester& http, const QString& address, const HttpSettings& settings,
                        std::function<void(const VcodeImageResult&)> done);
