#pragma once

#include <stdexcept>
#include <string>

// A failed exchange (no connection, unresolved host, broken transfer, time-out) as it leaves
// HttpClient::get and HttpClient::postForm, in the HTTP layer's words.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& description) : std::runtime_error(description) {}
};
