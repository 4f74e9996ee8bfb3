// Which day a submitted recording was played for and that day's seed: the
// game's own rules for its daily run.
#pragma once

#include <cstdint>

namespace rd {
struct Recording;
}

namespace rundown::server {

// The day (days since 1970-01-01) a daily run was played for; -1 when the
// recording is no daily run.
int dailyDayOf(const rd::Recording& recording);
uint64_t dailySeedOf(int day);

}  // namespace rundown::server
