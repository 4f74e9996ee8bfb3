// The desktop transport: libcurl's multi interface, driven without waiting
// from the frame loop. Certificate checks stay on; cancelling removes the
// handle at once and never waits for a slow name lookup or server.
//
// libcurl and the TLS and directory libraries it brings (some 8 MiB once
// started) are loaded with the first request and let go once no request is
// open: the game asks for a page now and then, not while it is played.
#ifndef __EMSCRIPTEN__

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/internal/http_backend.h"
#include "platform/log.h"

namespace rd::http {

namespace {

#ifndef RUNDOWN_VERSION
#define RUNDOWN_VERSION "0"
#endif

long toMs(double seconds) { return seconds <= 0 ? 0L : std::max(1L, static_cast<long>(std::lround(seconds * 1000))); }

// The part of libcurl the transport calls, found in the library when it is loaded.
struct Curl {
    void* handle = nullptr;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    const char* (*multi_strerror)(CURLMcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;

    // False, with the reason in `why`, when the library or one of its calls is not there.
    bool load(std::string& why) {
        // The library's own name, not a path: the system's loader finds it where it is installed.
        handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            why = e ? e : "libcurl.so.4 is not installed";
            return false;
        }
        bool all = true;
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            if (!fn && all) why = std::string("libcurl has no ") + name;
            all = all && fn;
        };
        find(global_init, "curl_global_init");
        find(global_cleanup, "curl_global_cleanup");
        find(easy_init, "curl_easy_init");
        find(easy_setopt, "curl_easy_setopt");
        find(easy_getinfo, "curl_easy_getinfo");
        find(easy_cleanup, "curl_easy_cleanup");
        find(easy_strerror, "curl_easy_strerror");
        find(multi_init, "curl_multi_init");
        find(multi_add_handle, "curl_multi_add_handle");
        find(multi_remove_handle, "curl_multi_remove_handle");
        find(multi_perform, "curl_multi_perform");
        find(multi_info_read, "curl_multi_info_read");
        find(multi_cleanup, "curl_multi_cleanup");
        find(multi_strerror, "curl_multi_strerror");
        find(slist_append, "curl_slist_append");
        find(slist_free_all, "curl_slist_free_all");
        if (!all) unload();
        return all;
    }
    void unload() {
        if (handle) dlclose(handle);
        *this = Curl{};
    }
};

class CurlBackend final : public Backend {
public:
    ~CurlBackend() override { cancelAll(); }

    void start(const std::shared_ptr<Transfer>& t) override {
        std::string why;
        if (!ready(why)) return t->finish(false, 0, "the network library could not start: " + why);
        auto open = std::make_unique<Open>();
        open->transfer = t;
        CURL* easy = curl_.easy_init();
        if (!easy) {
            letGoWhenIdle();
            return t->finish(false, 0, "the network library could not start a request");
        }
        open->easy = easy;
        open->error[0] = 0;
        curl_.easy_setopt(easy, CURLOPT_URL, t->url.c_str());
        if (t->method == "POST") {
            // The transfer owns the body for as long as the handle reads it.
            curl_.easy_setopt(easy, CURLOPT_POST, 1L);
            curl_.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
            curl_.easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
            open->headers = curl_.slist_append(open->headers, ("Content-Type: " + t->contentType).c_str());
        } else {
            curl_.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        for (const auto& [name, value] : t->options.headers)
            open->headers = curl_.slist_append(open->headers, (name + ": " + value).c_str());
        if (open->headers) curl_.easy_setopt(easy, CURLOPT_HTTPHEADER, open->headers);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_.easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_.easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Never switched off: a check that accepts any certificate checks nothing.
        curl_.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Signals would disturb the game's own handlers; timeouts work without them.
        curl_.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, toMs(t->options.connectTimeout));
        curl_.easy_setopt(easy, CURLOPT_TIMEOUT_MS, toMs(t->options.timeout));
#if LIBCURL_VERSION_NUM >= 0x075700
        // Cancelling during a name lookup leaves the lookup behind instead of waiting for it.
        curl_.easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_.easy_setopt(easy, CURLOPT_USERAGENT, "rundown/" RUNDOWN_VERSION);
        curl_.easy_setopt(easy, CURLOPT_ERRORBUFFER, open->error);
        curl_.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlBackend::onData);
        curl_.easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        if (CURLMcode rc = curl_.multi_add_handle(multi_, easy); rc != CURLM_OK) {
            curl_.easy_cleanup(easy);
            curl_.slist_free_all(open->headers);
            std::string error = curl_.multi_strerror(rc);
            letGoWhenIdle();
            return t->finish(false, 0, error);
        }
        open_.push_back(std::move(open));
    }

    void poll() override {
        if (!multi_ || open_.empty()) return;
        int running = 0;
        curl_.multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_.multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(open_.begin(), open_.end(),
                                   [&](const std::unique_ptr<Open>& o) { return o->easy == msg->easy_handle; });
            if (it == open_.end()) continue;
            Open& o = **it;
            long status = 0;
            curl_.easy_getinfo(o.easy, CURLINFO_RESPONSE_CODE, &status);
            CURLcode result = msg->data.result;
            Transfer& t = *o.transfer;
            if (result != CURLE_OK) {
                std::string why = t.tooLarge ? "the answer is larger than " + std::to_string(t.options.maxBodyBytes) +
                                                   " bytes"
                                  : o.error[0] ? std::string(o.error)
                                               : std::string(curl_.easy_strerror(result));
                t.finish(false, int(status), why);
            } else if (status >= 400) {
                t.finish(false, int(status), "HTTP status " + std::to_string(status));
            } else {
                t.finish(true, int(status), {});
            }
            release(o, result == CURLE_COULDNT_RESOLVE_HOST);
            open_.erase(it);
        }
        letGoWhenIdle();
    }

    void cancel(Transfer& t) override {
        auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const std::unique_ptr<Open>& o) { return o->transfer.get() == &t; });
        if (it == open_.end()) return;
        t.finish(false, 0, "cancelled");
        release(**it);
        open_.erase(it);
        letGoWhenIdle();
    }

    void cancelAll() override {
        for (auto& o : open_) {
            o->transfer->finish(false, 0, "cancelled");
            release(*o);
        }
        open_.clear();
        letGoWhenIdle();
    }

    int openCount() const override { return static_cast<int>(open_.size()); }

private:
    struct Open {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::shared_ptr<Transfer> transfer;
        char error[CURL_ERROR_SIZE];
    };

    // The library and its TLS setup start with the first request, not with the game.
    bool ready(std::string& why) {
        if (multi_) return true;
        if (!curl_.handle && !curl_.load(why)) return false;
        if (!globalInit_) {
            if (curl_.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
                why = "its TLS setup failed";
                letGoWhenIdle();
                return false;
            }
            globalInit_ = true;
        }
        multi_ = curl_.multi_init();
        if (!multi_) why = "no request queue";
        return multi_ != nullptr;
    }

    // With no request open, the library goes (the next request loads it again),
    // unless a request left a name lookup running in it.
    void letGoWhenIdle() {
        if (!open_.empty() || lookupLeftBehind_) return;
        if (multi_) curl_.multi_cleanup(multi_);
        multi_ = nullptr;
        if (globalInit_) curl_.global_cleanup();
        globalInit_ = false;
        curl_.unload();
    }

    // `lookupOver`: the transfer's name lookup is known to have ended. A
    // request that ends while its name is being looked up leaves the lookup's
    // thread to finish in the library's code: from then on the library stays.
    void release(Open& o, bool lookupOver = false) {
        curl_off_t lookup = 0;
        if (!lookupOver && (curl_.easy_getinfo(o.easy, CURLINFO_NAMELOOKUP_TIME_T, &lookup) != CURLE_OK || lookup <= 0))
            lookupLeftBehind_ = true;
        curl_.multi_remove_handle(multi_, o.easy);
        curl_.easy_cleanup(o.easy);
        o.easy = nullptr;
        curl_.slist_free_all(o.headers);
        o.headers = nullptr;
    }

    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        if (t->response.body.size() + n > t->options.maxBodyBytes) {
            t->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        t->response.body.append(data, n);
        return n;
    }

    Curl curl_;
    bool lookupLeftBehind_ = false;
    CURLM* multi_ = nullptr;
    bool globalInit_ = false;
    std::vector<std::unique_ptr<Open>> open_;
};

}  // namespace

std::unique_ptr<Backend> makeBackend() { return std::make_unique<CurlBackend>(); }

}  // namespace rd::http

#endif  // __EMSCRIPTEN__
