#include "daily_rules.h"

#include "platform/internal/replay.h"
#include "run/keys.h"

namespace rundown::server {

int dailyDayOf(const rd::Recording& r, std::string& why) {
    int chosen = 0, day = -1;
    for (const auto& [k, v] : r.ints) {
        if (k == keys::kDailyRun) chosen = v;
        if (k == keys::kDailyDay) day = v;
    }
    if (chosen != 1 || day < 0) return -1;
    // The world's seed comes from the day in the store; a run that says it
    // is another day's plays a world that is not its day's.
    if (r.hasSummary && r.summary.day != day) {
        why = "the run says it is the day " + std::to_string(r.summary.day) + "'s, but plays the world of day " +
              std::to_string(day);
        return -2;
    }
    return day;
}

}  // namespace rundown::server
