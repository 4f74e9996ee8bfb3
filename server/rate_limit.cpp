#include "rate_limit.h"

#include <algorithm>

namespace rundown::server {

bool RateLimit::allow(const std::string& address) {
    if (perMinute_ <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Full buckets say nothing: they go now and then, so that many addresses
    // calling once each do not fill the memory.
    if (now - lastSweep_ > std::chrono::minutes(1)) {
        lastSweep_ = now;
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double t = it->second.tokens + std::chrono::duration<double>(now - it->second.at).count() * perMinute_ / 60;
            it = t >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, added] = buckets_.try_emplace(address);
    Bucket& b = it->second;
    if (added) b.tokens = burst_;
    else b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * perMinute_ / 60);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

}  // namespace rundown::server
