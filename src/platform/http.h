// HTTP GET and POST requests that never hold up the frame: a request runs in the
// background, polled once a frame, and a timed routine waits for it with
// `co_await request`. Certificates are always checked. Quitting, or dropping
// the request (its routine stopped with its owner), ends it at once. The HTTP
// system (http.cpp) polls its transport in the frame's input phase.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "behaviour.h"

namespace rd {

class Engine;
struct AppOptions;

struct HttpOptions {
    double connectTimeout = 5;              // seconds to reach the server
    double timeout = 20;                    // seconds for the whole request; 0: no limit
    size_t maxBodyBytes = size_t(1) << 20;  // a larger answer ends the request with an error
    // Sent with the request, name and value (names and values without line breaks).
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpResponse {
    bool ok = false;    // finished, and without an error
    int status = 0;     // the HTTP status, 0 when no answer came
    std::string error;  // empty when ok; a status of 400 or above is an error too
    std::string body;
};

namespace http {
struct Transfer;
}

class HttpRequest {
public:
    HttpRequest() = default;  // no request: done, with an error
    HttpRequest(HttpRequest&& other) noexcept = default;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    // Dropping a request that is still open cancels it.
    ~HttpRequest();

    bool done() const;
    bool ok() const { return response().ok; }
    int status() const { return response().status; }
    const std::string& error() const { return response().error; }
    const HttpResponse& response() const;
    // Ends an open request now; it reports the error "cancelled".
    void cancel();

    // co_await from a timed routine: resumes in the first frame after the request ended.
    bool await_ready() const noexcept { return done(); }
    void await_suspend(Routine::Handle waiting) const;
    HttpResponse await_resume() const { return response(); }

private:
    friend HttpRequest httpGet(const std::string& url, const HttpOptions& options);
    friend HttpRequest httpPost(const std::string& url, std::string body, const std::string& contentType,
                                const HttpOptions& options);
    explicit HttpRequest(std::shared_ptr<http::Transfer> t) : transfer_(std::move(t)) {}
    std::shared_ptr<http::Transfer> transfer_;
};

// Starts a GET of an http or https address. Without the HTTP part installed the
// request is done at once with an error.
HttpRequest httpGet(const std::string& url, const HttpOptions& options = {});
// Starts a POST of `body`, of the given content type, in the same way.
HttpRequest httpPost(const std::string& url, std::string body, const std::string& contentType,
                     const HttpOptions& options = {});
// Requests still open, for tests and diagnostics.
int httpOpenRequests();

void installHttp(Engine& engine, const AppOptions& options);
void removeHttp(Engine& engine);

}  // namespace rd
