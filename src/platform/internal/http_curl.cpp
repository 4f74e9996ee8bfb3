// The desktop transport: libcurl's multi interface, driven without waiting
// from the frame loop. Certificate checks stay on; cancelling removes the
// handle at once and never waits for a slow name lookup or server.
#ifndef __EMSCRIPTEN__

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/internal/http_backend.h"
#include "platform/log.h"

namespace rd::http {

namespace {

#ifndef RUNDOWN_VERSION
// Used when the build defines no version; the user agent then reads "rundown/0".
#define RUNDOWN_VERSION "0"
#endif

// Seconds to whole milliseconds. libcurl reads 0 as "no limit set here", so a small positive time
// must not round down to it: 0.0004 s rounds to 0 and is raised to 1 ms, while zero and negative
// times become 0 on purpose.
long toMs(double seconds) { return seconds <= 0 ? 0L : std::max(1L, static_cast<long>(std::lround(seconds * 1000))); }

// start() configures an easy handle and hands it to the shared multi handle; poll() moves the
// data, which arrives through onData(), and turns finished handles into finished transfers. An
// entry stays in open_ exactly as long as its handle belongs to multi_, so whatever ends a
// transfer must also release and erase its entry.
class CurlBackend final : public Backend {
public:
    ~CurlBackend() override {
        // The easy handles have to leave the multi handle before it is cleaned up, and the global
        // cleanup comes last because both depend on it.
        cancelAll();
        if (multi_) curl_multi_cleanup(multi_);
        if (globalInit_) curl_global_cleanup();
    }

    void start(const std::shared_ptr<Transfer>& t) override {
        // A failure in start() finishes the transfer at once and leaves nothing in open_, so
        // poll() has no work for it.
        if (!ready()) return t->finish(false, 0, "the network library could not start");
        auto open = std::make_unique<Open>();
        open->transfer = t;
        CURL* easy = curl_easy_init();
        if (!easy) return t->finish(false, 0, "the network library could not start a request");
        open->easy = easy;
        // poll() tests the first byte to see whether libcurl wrote a message, and the array has no
        // initial value of its own.
        open->error[0] = 0;
        curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
        if (t->method == "POST") {
            // The transfer owns the body for as long as the handle reads it.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // With the size given, libcurl does not look for a terminating zero, so a body may
            // contain zero bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
            // curl_slist_append copies the text, so the temporary string may go; the list itself
            // must live until release().
            open->headers = curl_slist_append(open->headers, ("Content-Type: " + t->contentType).c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        for (const auto& [name, value] : t->options.headers)
            open->headers = curl_slist_append(open->headers, (name + ": " + value).c_str());
        if (open->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, open->headers);
#if LIBCURL_VERSION_NUM >= 0x075500
        // The second option covers redirects: a server cannot send the request on to another
        // scheme such as file.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Never switched off: a check that accepts any certificate checks nothing.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 asks that the certificate's name match the host; the option above checks the chain
        // that signed it.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Signals would disturb the game's own handlers; timeouts work without them.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, toMs(t->options.connectTimeout));
        // This limit covers the whole transfer, connecting included, so it can strike before the
        // connect limit does.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, toMs(t->options.timeout));
#if LIBCURL_VERSION_NUM >= 0x075700
        // Cancelling during a name lookup leaves the lookup behind instead of waiting for it.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "rundown/" RUNDOWN_VERSION);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, open->error);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlBackend::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        // A handle that was not added must not be removed from multi_, so it is freed here
        // directly rather than through release().
        if (CURLMcode rc = curl_multi_add_handle(multi_, easy); rc != CURLM_OK) {
            curl_easy_cleanup(easy);
            curl_slist_free_all(open->headers);
            return t->finish(false, 0, curl_multi_strerror(rc));
        }
        // From here the entry's shared pointer keeps the Transfer alive for onData(), even if the
        // caller lets go of it.
        open_.push_back(std::move(open));
    }

    void poll() override {
        if (!multi_ || open_.empty()) return;
        int running = 0;
        // Does what the sockets allow right now and returns; onData() runs inside this call.
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(open_.begin(), open_.end(),
                                   [&](const std::unique_ptr<Open>& o) { return o->easy == msg->easy_handle; });
            if (it == open_.end()) continue;
            Open& o = **it;
            long status = 0;
            // Has to be read while the handle still exists; it stays 0 if no response came.
            curl_easy_getinfo(o.easy, CURLINFO_RESPONSE_CODE, &status);
            // Copied out because msg is no longer valid once release() removes the handle.
            CURLcode result = msg->data.result;
            Transfer& t = *o.transfer;
            if (result != CURLE_OK) {
                // The size limit is tested first: libcurl sees it as a plain write error, whose
                // text would hide the real reason.
                std::string why = t.tooLarge
                                      ? "the answer is larger than " + std::to_string(t.options.maxBodyBytes) + " bytes"
                                  : o.error[0] ? std::string(o.error)
                                               : std::string(curl_easy_strerror(result));
                t.finish(false, int(status), why);
            } else if (status >= 400) {
                // For libcurl an answer such as 404 is a success. It is reported as failed here,
                // but the body received stays in the response.
                t.finish(false, int(status), "HTTP status " + std::to_string(status));
            } else {
                t.finish(true, int(status), {});
            }
            release(o);
            open_.erase(it);
        }
    }

    void cancel(Transfer& t) override {
        auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const std::unique_ptr<Open>& o) { return o->transfer.get() == &t; });
        if (it == open_.end()) return;
        // Finished before the erase, which may drop the last reference to t. A transfer that is no
        // longer open keeps its result, as the search finds nothing.
        t.finish(false, 0, "cancelled");
        release(**it);
        open_.erase(it);
    }

    void cancelAll() override {
        for (auto& o : open_) {
            o->transfer->finish(false, 0, "cancelled");
            release(*o);
        }
        open_.clear();
    }

    int openCount() const override { return static_cast<int>(open_.size()); }

private:
    // Held by unique_ptr because libcurl keeps the address of error, which must not move when
    // open_ grows or erases.
    struct Open {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::shared_ptr<Transfer> transfer;
        char error[CURL_ERROR_SIZE];
    };

    // The library and its TLS setup start with the first request, not with the game.
    bool ready() {
        // Each stage is remembered only on success, so after a failure the next start() tries
        // again from the stage that failed.
        if (multi_) return true;
        if (!globalInit_) {
            if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
            globalInit_ = true;
        }
        multi_ = curl_multi_init();
        return multi_ != nullptr;
    }

    void release(Open& o) {
        // The order matters: out of the multi handle, then cleaned up, and the header list last,
        // since the easy handle points to it until then.
        curl_multi_remove_handle(multi_, o.easy);
        curl_easy_cleanup(o.easy);
        o.easy = nullptr;
        curl_slist_free_all(o.headers);
        o.headers = nullptr;
    }

    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        // The limit itself is allowed. With a limit of 100 and 90 bytes stored, 10 more are
        // accepted; 11 are refused as a whole, leaving 90. With compressed answers the count is of
        // decoded bytes.
        if (t->response.body.size() + n > t->options.maxBodyBytes) {
            t->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        t->response.body.append(data, n);
        return n;
    }

    CURLM* multi_ = nullptr;
    // Tells the destructor whether there is a global start to undo, even when multi_ could not be
    // made.
    bool globalInit_ = false;
    std::vector<std::unique_ptr<Open>> open_;
};

}  // namespace

std::unique_ptr<Backend> makeBackend() { return std::make_unique<CurlBackend>(); }

}  // namespace rd::http

#endif  // __EMSCRIPTEN__
