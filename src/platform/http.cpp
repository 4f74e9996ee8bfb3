/*
 * Ties HTTP requests to the frame through one system that owns the transport backend. httpGet and
 * httpPost fill a shared transfer and hand it to that backend; polling in the input phase moves it
 * along, and the HttpRequest handle reads the result from the same transfer. All paths reach the
 * backend through one static pointer, so installHttp must have run before a request can start.
 * Removing the system cancels whatever is still open.
 */
#include "http.h"

#include "engine.h"
#include "internal/http_backend.h"

namespace rd {

namespace {

class HttpSystem final : public System {
public:
    explicit HttpSystem(Engine& engine) : engine_(engine), backend_(http::makeBackend()) {}
    ~HttpSystem() override { backend_->cancelAll(); }

    static HttpSystem* current;

    Engine& engine() { return engine_; }
    http::Backend& backend() { return *backend_; }

    // First in the frame, so a routine sees a finished request in the same frame.
    void input() override { backend_->poll(); }
    void quit() override { backend_->cancelAll(); }

private:
    Engine& engine_;
    std::unique_ptr<http::Backend> backend_;
};

HttpSystem* HttpSystem::current = nullptr;

// Built once and shared, so an empty or moved-from request can hand out a reference just as a real
// one does.
const HttpResponse& noRequest() {
    static const HttpResponse r = [] {
        HttpResponse n;
        n.error = "no request";
        return n;
    }();
    return r;
}

void cancelTransfer(http::Transfer& t) {
    if (t.done) return;
    if (HttpSystem::current) HttpSystem::current->backend().cancel(t);
    // The backend may already have finished the transfer, or there may be no backend at all. The
    // second check ends it exactly once, so a routine waiting on it is not left hanging.
    if (!t.done) t.finish(false, 0, "cancelled");
}

}  // namespace

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        // The transfer being replaced loses its handle here, so it is ended first, as the
        // destructor would. The self check above keeps a request from cancelling itself.
        if (transfer_) cancelTransfer(*transfer_);
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

HttpRequest::~HttpRequest() {
    if (transfer_) cancelTransfer(*transfer_);
}

bool HttpRequest::done() const { return !transfer_ || transfer_->done; }

const HttpResponse& HttpRequest::response() const { return transfer_ ? transfer_->response : noRequest(); }

void HttpRequest::cancel() {
    if (transfer_) cancelTransfer(*transfer_);
}

void HttpRequest::await_suspend(Routine::Handle waiting) const {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    // The condition holds its own share of the transfer, so testing it doesn't depend on this
    // request staying where it is.
    std::shared_ptr<http::Transfer> t = transfer_;
    w.ready = [t] { return !t || t->done; };
    waiting.promise().wait = std::move(w);
}

HttpRequest httpGet(const std::string& url, const HttpOptions& options) {
    auto t = std::make_shared<http::Transfer>();
    t->url = url;
    t->options = options;
    if (!HttpSystem::current) t->finish(false, 0, "HTTP is not available");
    else HttpSystem::current->backend().start(t);
    return HttpRequest(std::move(t));
}

HttpRequest httpPost(const std::string& url, std::string body, const std::string& contentType,
                     const HttpOptions& options) {
    auto t = std::make_shared<http::Transfer>();
    t->url = url;
    t->method = "POST";
    t->body = std::move(body);
    t->contentType = contentType;
    t->options = options;
    if (!HttpSystem::current) t->finish(false, 0, "HTTP is not available");
    else HttpSystem::current->backend().start(t);
    return HttpRequest(std::move(t));
}

int httpOpenRequests() { return HttpSystem::current ? HttpSystem::current->backend().openCount() : 0; }

void installHttp(Engine& engine, const AppOptions& /*options*/) {
    if (HttpSystem* old = HttpSystem::current) {
        // One engine at a time; see installAudio.
        if (&old->engine() == &engine) removeHttp(engine);
        else {
            HttpSystem::current = nullptr;
            delete old;
        }
    }
    auto* sys = new HttpSystem(engine);
    HttpSystem::current = sys;
    engine.addSystem(sys);
}

void removeHttp(Engine& engine) {
    HttpSystem* sys = HttpSystem::current;
    // An engine that doesn't own the current system leaves it alone, so its teardown can't take
    // away another engine's HTTP.
    if (!sys || &sys->engine() != &engine) return;
    engine.removeSystem(sys);
    HttpSystem::current = nullptr;
    delete sys;
}

}  // namespace rd
