#include "runs/daily.h"

#include "platform/calendar.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/runs.h"
#include "platform/settings.h"
#include "run/keys.h"
#include "runs/run_state.h"

namespace rundown {

namespace daily {

uint64_t seedOf(int day) {
    // SplitMix64 of the day: every bit of the date reaches every bit of the seed.
    uint64_t z = uint64_t(int64_t(day)) + 0x9E3779B97F4A7C15ULL * 0x5244ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

bool chosen() { return rd::Settings::getInt(keys::kDailyRun) == 1; }
int dayPlayed() { return rd::Settings::getInt(keys::kDailyDay); }

std::string modeOfRun() {
    if (chosen()) return "daily";
    return rd::Settings::getInt(keys::kModeSelected) == 1 ? "boss" : "normal";
}

std::string keptName(int day) { return "daily-" + rd::Calendar::dayText(day); }
std::string bestName(const std::string& mode) { return "best-" + mode; }

void forgetOldDays(int today) {
    for (const std::string& name : rd::Runs::kept()) {
        int day = 0;
        if (name.rfind("daily-", 0) == 0 && rd::Calendar::parseDay(name.substr(6), day) && day <= today - 7)
            rd::Runs::forget(name);
    }
}

int64_t keptDistance(const std::string& name) {
    rd::RunSummary summary;
    return rd::Runs::read(name, summary) ? summary.distance : 0;
}

}  // namespace daily

void DailyRun::onCreate() {
    if (!daily::chosen()) return;
    // Normal mode's rules, from the state a fresh program has: the same run
    // wherever it is started from (the menu after other runs, or --daily).
    rd::Settings::setInt(keys::kModeSelected, 0);
    resetRunState();
    rd::Random::seed(daily::seedOf(daily::dayPlayed()));
    rd::Log::line("Daily run of " + rd::Calendar::dayText(daily::dayPlayed()));
}

}  // namespace rundown
