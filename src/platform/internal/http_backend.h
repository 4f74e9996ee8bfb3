// What the HTTP system asks of a transport: libcurl's multi interface on the
// desktop; the web build puts the browser's fetch behind the same calls.
#pragma once

#include <memory>
#include <string>

#include "platform/http.h"

namespace rd::http {

// One request, shared by the caller's HttpRequest and the transport.
struct Transfer {
    std::string url;
    std::string method = "GET";  // or "POST", with body and contentType
    std::string body, contentType;
    HttpOptions options;
    HttpResponse response;
    bool done = false;
    bool tooLarge = false;

    void finish(bool ok, int status, std::string error) {
        done = true;
        response.ok = ok;
        response.status = status;
        response.error = std::move(error);
    }
};

class Backend {
public:
    virtual ~Backend() = default;
    // May end the transfer at once (a malformed address, no transport).
    virtual void start(const std::shared_ptr<Transfer>& transfer) = 0;
    // Advances every open transfer without waiting, and ends those that finished.
    virtual void poll() = 0;
    // Ends one open transfer now, without waiting for the network.
    virtual void cancel(Transfer& transfer) = 0;
    virtual void cancelAll() = 0;
    virtual int openCount() const = 0;
};

std::unique_ptr<Backend> makeBackend();

}  // namespace rd::http
