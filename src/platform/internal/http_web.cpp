// The browser transport: the page's fetch, polled from the frame loop like
// the desktop's libcurl. The browser checks certificates itself. An address
// on another origin that sends no CORS headers still answers a connectivity
// check: its opaque reply proves the server was reached (status 0, no body).
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/internal/http_backend.h"

namespace rd::http {

namespace {

// Starts a fetch and returns its id; its state lives in Module.rdFetches until released.
// A POST sends its body with its content type; headers come as "name\nvalue\n" pairs.
// The JavaScript inside EM_JS keeps its own layout.
// clang-format off
EM_JS(int, rd_fetch_start, (const char* urlPtr, double timeoutMs, double maxBytes, const char* methodPtr,
                            const char* bodyPtr, int bodyLength, const char* headersPtr), {
    var url = UTF8ToString(urlPtr);
    var method = UTF8ToString(methodPtr);
    var lines = UTF8ToString(headersPtr).split("\n");
    var headers = {};
    for (var i = 0; i + 1 < lines.length; i += 2) headers[lines[i]] = lines[i + 1];
    Module.rdFetches = Module.rdFetches || {};
    Module.rdFetchNext = (Module.rdFetchNext || 0) + 1;
    var id = Module.rdFetchNext;
    var f = { done: false, ok: false, status: 0, error: "", body: null, controller: new AbortController(), timer: 0 };
    Module.rdFetches[id] = f;
    var finish = function(ok, status, error, body) {
        if (f.done) return;
        f.done = true; f.ok = ok; f.status = status; f.error = error; f.body = body;
        if (f.timer) clearTimeout(f.timer);
    };
    if (timeoutMs > 0) f.timer = setTimeout(function() { finish(false, 0, "timed out"); f.controller.abort(); }, timeoutMs);
    var read = function(resp) {
        return resp.arrayBuffer().then(function(buf) {
            if (buf.byteLength > maxBytes) return finish(false, resp.status, "the answer is larger than " + maxBytes + " bytes");
            if (resp.status >= 400) return finish(false, resp.status, "HTTP status " + resp.status, new Uint8Array(buf));
            finish(true, resp.status, "", new Uint8Array(buf));
        });
    };
    var failed = function(e) { finish(false, 0, (e && e.message) ? e.message : String(e)); };
    var opts = { method: method, cache: "no-store", redirect: "follow", signal: f.controller.signal, headers: headers };
    if (method === "POST") opts.body = HEAPU8.slice(bodyPtr, bodyPtr + bodyLength);
    var sameOrigin = false;
    try { sameOrigin = new URL(url, location.href).origin === location.origin; } catch (e) {}
    fetch(url, opts).then(read).catch(function(e) {
        if (f.done || sameOrigin || method !== "GET" || (e && e.name === "AbortError")) return failed(e);
        // Refused by CORS or unreachable: only an opaque request tells the two apart.
        opts.mode = "no-cors";
        fetch(url, opts).then(function(resp) {
            if (resp.type === "opaque") finish(true, 0, "", new Uint8Array(0));
            else return read(resp);
        }).catch(failed);
    });
    return id;
});
// clang-format on

// clang-format off
EM_JS(int, rd_fetch_done, (int id), { var f = Module.rdFetches[id]; return f && f.done ? 1 : 0; });
EM_JS(int, rd_fetch_ok, (int id), { return Module.rdFetches[id].ok ? 1 : 0; });
EM_JS(int, rd_fetch_status, (int id), { return Module.rdFetches[id].status; });
EM_JS(int, rd_fetch_body_size, (int id), { var b = Module.rdFetches[id].body; return b ? b.length : 0; });
EM_JS(void, rd_fetch_body_copy, (int id, char* out), {
    var b = Module.rdFetches[id].body;
    if (b) HEAPU8.set(b, out);
});
EM_JS(int, rd_fetch_error, (int id, char* out, int cap), {
    var e = Module.rdFetches[id].error || "";
    var n = lengthBytesUTF8(e);
    if (out && n + 1 <= cap) stringToUTF8(e, out, cap);
    return n;
});
// clang-format on
// Aborts the fetch if it is still open, and forgets it.
// clang-format off
EM_JS(void, rd_fetch_release, (int id), {
    var f = Module.rdFetches[id];
    if (!f) return;
    if (!f.done) {
        f.done = true;
        if (f.timer) clearTimeout(f.timer);
        f.controller.abort();
    }
    delete Module.rdFetches[id];
});
// clang-format on

class FetchBackend final : public Backend {
public:
    ~FetchBackend() override { cancelAll(); }

    void start(const std::shared_ptr<Transfer>& t) override {
        if (t->url.rfind("http://", 0) != 0 && t->url.rfind("https://", 0) != 0)
            return t->finish(false, 0, "only http and https addresses are fetched");
        double timeoutMs = t->options.timeout > 0 ? std::ceil(t->options.timeout * 1000) : 0;
        std::string headers;
        if (t->method == "POST") headers += "Content-Type\n" + t->contentType + "\n";
        for (const auto& [name, value] : t->options.headers) headers += name + "\n" + value + "\n";
        int id = rd_fetch_start(t->url.c_str(), timeoutMs, double(t->options.maxBodyBytes), t->method.c_str(),
                                t->body.data(), int(t->body.size()), headers.c_str());
        open_.push_back({id, t});
    }

    void poll() override {
        for (auto it = open_.begin(); it != open_.end();) {
            if (!rd_fetch_done(it->id)) {
                ++it;
                continue;
            }
            Transfer& t = *it->transfer;
            int size = rd_fetch_body_size(it->id);
            t.response.body.assign(static_cast<size_t>(size), '\0');
            if (size > 0) rd_fetch_body_copy(it->id, t.response.body.data());
            int n = rd_fetch_error(it->id, nullptr, 0);
            std::string error(static_cast<size_t>(n) + 1, '\0');
            rd_fetch_error(it->id, error.data(), n + 1);
            error.resize(static_cast<size_t>(n));
            bool ok = rd_fetch_ok(it->id) != 0;
            if (!ok && error.empty()) error = "the request failed";
            t.finish(ok, rd_fetch_status(it->id), ok ? std::string() : error);
            rd_fetch_release(it->id);
            it = open_.erase(it);
        }
    }

    void cancel(Transfer& t) override {
        auto it = std::find_if(open_.begin(), open_.end(), [&](const Open& o) { return o.transfer.get() == &t; });
        if (it == open_.end()) return;
        rd_fetch_release(it->id);
        t.finish(false, 0, "cancelled");
        open_.erase(it);
    }

    void cancelAll() override {
        for (auto& o : open_) {
            rd_fetch_release(o.id);
            o.transfer->finish(false, 0, "cancelled");
        }
        open_.clear();
    }

    int openCount() const override { return static_cast<int>(open_.size()); }

private:
    struct Open {
        int id;
        std::shared_ptr<Transfer> transfer;
    };
    std::vector<Open> open_;
};

}  // namespace

std::unique_ptr<Backend> makeBackend() { return std::make_unique<FetchBackend>(); }

}  // namespace rd::http

#endif  // __EMSCRIPTEN__
