/*
 * Puts the UTC time before a line and writes both to standard error under one process-wide lock,
 * so threads' lines never interleave.
 */
#include "log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace rundown::server {

void logLine(const std::string& line) {
    static std::mutex mutex;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char at[32];
    std::strftime(at, sizeof at, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s\n", at, line.c_str());
}

}  // namespace rundown::server
