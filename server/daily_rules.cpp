#include "daily_rules.h"

#include "platform/internal/replay.h"

namespace rundown::server {

// Until the game keeps daily runs, no recording is one.
int dailyDayOf(const rd::Recording& /*recording*/) { return -1; }
uint64_t dailySeedOf(int day) { return uint64_t(day); }

}  // namespace rundown::server
