// The scoreboard's HTTP face, JSON under /api/v1, and the page at the root:
//   POST /api/v1/runs                  submit {"name", "device", "run"}: 202 {"id", "status"}
//   GET  /api/v1/runs/ID               its status: pending, ranked (day, distance, place) or refused (reason)
//   GET  /api/v1/runs/ID/recording     a ranked run's recording, to watch
//   GET  /api/v1/board/DAY             DAY as YYYY-MM-DD or "today": the top 100 and, with the
//                                      header Rundown-Device, the caller's own entry
//   GET  /                             today's board as a plain page
// Every answer is made from the store; the database failing gives 503 and the
// server carries on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rate_limit.h"
#include "store.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace rundown::server {

struct ServiceConfig {
    int boardSize = 100;
    // Per address and minute: every request, and submissions among them (0: no limit).
    double requestsPerMinute = 300;
    double submitsPerMinute = 12;
    // Behind a reverse proxy every caller comes from the proxy: the address
    // is then the last one the proxy added to X-Forwarded-For.
    bool trustProxy = false;
    // Where the browser build is served, for the page's links to watch a run
    // (empty: the page shows no links), and the address callers reach this
    // server at (empty: taken from the request's Host).
    std::string gameUrl;
    std::string publicUrl;
    std::function<int()> today;
};

class Service {
public:
    Service(Store& store, ServiceConfig config);
    void install(httplib::Server& server);

    // The device id as the store keeps it: its SHA-256, in hex.
    static std::string deviceHash(const std::string& device);

private:
    std::string address(const httplib::Request& req) const;

    Store& store_;
    ServiceConfig config_;
    RateLimit requests_, submits_;
};

// A new run id: 16 hex digits from the system's random source.
std::string newRunId();

}  // namespace rundown::server
