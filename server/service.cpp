/*
 * Turns HTTP requests into calls on the store, and the store's answers into JSON, plain text or
 * one HTML page. A request first meets the pre-routing handler that install() sets, which adds the
 * common headers, answers OPTIONS and charges the caller's address, and only then its route. A
 * submitted run is parsed, given an id and stored; its verdict is made elsewhere and seen here
 * only through later store reads. Exceptions thrown by a route end in one handler that answers
 * 503. The routes keep a pointer to the Service, so it must outlive the server's use of them.
 */
#include "service.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "log.h"
#include "scores/rules.h"
#include "submission.h"
#include "verify.h"

namespace rundown::server {

namespace {

using nlohmann::json;

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& why) {
    sendJson(res, status, json{{"error", why}});
}

json entryJson(const BoardEntry& e) {
    return json{{"place", e.place}, {"name", e.name}, {"distance", e.distance}, {"run", e.runId}};
}

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A value for a link's fragment or query.
std::string encodeUri(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned char keeps both halves within the table: the byte 0xC3 gives C and 3, so %C3. A
    // slash becomes %2F.
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Each draw is padded to 8 digits, so the id has exactly the 16 lowercase hex digits that the
// routes match, plus the ending zero in buf. The mutex is there because callers on several threads
// share the one random_device.
std::string newRunId() {
    static std::mutex mutex;
    static std::random_device source;
    std::lock_guard<std::mutex> lock(mutex);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08x%08x", unsigned(source()), unsigned(source()));
    return buf;
}

// The 32 bytes of the digest become 64 hex digits. Entries are keyed by this value, so another
// hash or spelling would cut devices off from their stored entries.
std::string Service::deviceHash(const std::string& device) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(device.data(), device.size(), digest, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The limits read config_, not the moved-from parameter, and so depend on config_ being declared
// before them. With 300 requests a minute a bucket holds max(10, 150) = 150 and gains 5 a second;
// with 12 submissions it holds max(3, 6) = 6 and gains one every 5 seconds.
Service::Service(Store& store, ServiceConfig config)
    : store_(store),
      config_(std::move(config)),
      requests_(config_.requestsPerMinute, std::max(10.0, config_.requestsPerMinute / 2)),
      submits_(config_.submitsPerMinute, std::max(3.0, config_.submitsPerMinute / 2)) {
    if (!config_.today) config_.today = utcToday;
}

std::string Service::address(const httplib::Request& req) const {
    // The header counts only behind a proxy, since otherwise it is whatever the caller sent. From
    // "a, b" the part after the last comma is taken, so b; an empty result falls back to the
    // peer's address.
    if (config_.trustProxy) {
        std::string fwd = req.get_header_value("X-Forwarded-For");
        size_t comma = fwd.rfind(',');
        std::string last = comma == std::string::npos ? fwd : fwd.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.erase(0, 1);
        while (!last.empty() && last.back() == ' ') last.pop_back();
        if (!last.empty()) return last;
    }
    return req.remote_addr;
}

void Service::install(httplib::Server& server) {
    server.set_payload_max_length(scores::kMaxBodyBytes);
    // A slow caller holds a thread only so long.
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(100);

    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The browser build may be served from elsewhere; nothing here rides on cookies.
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_header("X-Content-Type-Options", "nosniff");
        // Answered before the limit, so preflight requests cost no token. Browsers send them
        // because Rundown-Device is not a header they allow across origins by default; the answer
        // may be kept for 86400 seconds, a day.
        if (req.method == "OPTIONS") {
            res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Content-Type, Rundown-Device");
            res.set_header("Access-Control-Max-Age", "86400");
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        // The headers above are already set, so a page on another origin can read this 429 too.
        if (!requests_.allow(address(req))) {
            sendError(res, 429, "too many requests from this address; try again in a minute");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // What a handler did not see coming (the database gone) is a 503, never a crash.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string why = "the server failed";
        try {
            std::rethrow_exception(ep);
        } catch (const StoreError& e) {
            why = "the scoreboard's database is not answering; try again soon";
            logLine(std::string("store: ") + e.what());
        } catch (const std::exception& e) {
            logLine(std::string("error: ") + e.what());
        } catch (...) {
        }
        sendError(res, 503, why);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib calls this for error answers from the routes too; those already have a body,
        // which must stay.
        if (!res.body.empty()) return;
        // The size in this text is written by hand and must be changed along with kMaxBodyBytes.
        if (res.status == 413) sendError(res, 413, "the body is too large: a run is sent as JSON of at most 256 KB");
        else if (res.status == 404) sendError(res, 404, "no such thing here");
    });

    server.Post("/api/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
        // A submission takes a token here as well as in the pre-routing handler, and a body that
        // fails to parse has still spent both.
        if (!submits_.allow(address(req)))
            return sendError(res, 429, "too many runs from this address; try again in a minute");
        Submission s;
        std::string why;
        if (!parseSubmission(req.body, s, why)) return sendError(res, 400, why);
        NewRun run;
        run.id = newRunId();
        run.deviceHash = deviceHash(s.device);
        run.name = s.name;
        run.recording = std::move(s.recording);
        run.submittedMs = nowMs();
        store_.addRun(run);
        // Never the device id itself: a part of its hash tells runs apart in the log.
        logLine("run " + run.id + " from device " + run.deviceHash.substr(0, 8) + " stored");
        // 202, since the run is stored but not yet verified; the caller asks for the outcome by
        // id.
        sendJson(res, 202, json{{"id", run.id}, {"status", "pending"}});
    });

    server.Get(R"(/api/v1/runs/([0-9a-f]{16}))", [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<RunStatus> s = store_.status(req.matches[1]);
        if (!s) return sendError(res, 404, "no run has that id");
        json j{{"id", s->id}, {"status", stateName(s->state)}};
        if (s->state == RunState::Refused) j["reason"] = s->reason;
        if (s->state == RunState::Ranked) {
            j["day"] = formatDay(s->day);
            j["distance"] = s->distance;
            // 0: ranked, but the player's entry on the board is a longer run.
            j["place"] = s->place;
        }
        sendJson(res, 200, j);
    });

    server.Get(R"(/api/v1/runs/([0-9a-f]{16})/recording)", [this](const httplib::Request& req, httplib::Response& res) {
        // Pending, refused and unknown runs all answer 404 here.
        std::optional<std::string> rec = store_.recording(req.matches[1]);
        if (!rec) return sendError(res, 404, "no ranked run has that id");
        res.set_content(*rec, "text/plain; charset=utf-8");
    });

    server.Get(R"(/api/v1/board/([0-9a-z-]{1,10}))", [this](const httplib::Request& req, httplib::Response& res) {
        int day = 0;
        const std::string which = req.matches[1];
        if (which == "today") day = config_.today();
        else if (!parseDay(which, day)) return sendError(res, 400, "the day must be YYYY-MM-DD or today");
        const std::string device = req.get_header_value("Rundown-Device");
        // A missing or malformed device id gives an empty hash, for which board() looks up no
        // entry, so "you" is null rather than an error.
        const std::string hash = scores::validDeviceId(device) ? deviceHash(device) : std::string();
        Board b = store_.board(day, hash, config_.boardSize);
        json top = json::array();
        for (const BoardEntry& e : b.top) top.push_back(entryJson(e));
        json j{{"day", formatDay(day)}, {"entries", b.entries}, {"top", top}};
        j["you"] = b.own ? entryJson(*b.own) : json(nullptr);
        sendJson(res, 200, j);
    });

    server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        const int day = config_.today();
        Board b = store_.board(day, {}, config_.boardSize);
        std::string base = config_.publicUrl;
        if (base.empty()) base = "http://" + req.get_header_value("Host");
        std::string html =
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>Rundown: the daily run, " +
            formatDay(day) + "</title></head>\n<body>\n<h1>The daily run, " + formatDay(day) + "</h1>\n";
        if (b.top.empty()) html += "<p>No run is ranked today yet.</p>\n";
        else {
            html += "<table>\n<tr><th>Place</th><th>Name</th><th>Distance</th><th></th></tr>\n";
            for (const BoardEntry& e : b.top) {
                html += "<tr><td>" + std::to_string(e.place) + "</td><td>" + escapeHtml(e.name) + "</td><td>" +
                        std::to_string(e.distance) + "</td><td>";
                // The recording's address is percent-encoded to stay one value in the fragment
                // ("://" becomes "%3A%2F%2F"), then the whole link is escaped for the HTML
                // attribute. The order matters: the browser undoes the HTML escaping first.
                if (!config_.gameUrl.empty())
                    html += "<a href=\"" +
                            escapeHtml(config_.gameUrl +
                                       "#watch=" + encodeUri(base + "/api/v1/runs/" + e.runId + "/recording")) +
                            "\">watch</a>";
                html += "</td></tr>\n";
            }
            html += "</table>\n";
        }
        html +=
            "<p>Every run here was played again by the server; its distance is what the replay reached.</p>\n"
            "</body></html>\n";
        // Blocks scripts, styles, images and other loads, so adding any of them to the page needs
        // a wider policy.
        res.set_header("Content-Security-Policy", "default-src 'none'");
        res.set_content(html, "text/html; charset=utf-8");
    });
}

}  // namespace rundown::server
