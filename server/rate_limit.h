// A per-address rate limit: a bucket of tokens for each caller's address that
// fills at a steady rate up to a burst. The server's threads share it.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace rundown::server {

class RateLimit {
public:
    // `perMinute` <= 0: no limit.
    RateLimit(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}
    bool allow(const std::string& address);

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at;
    };
    double perMinute_, burst_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastSweep_;
};

}  // namespace rundown::server
