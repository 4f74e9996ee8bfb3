/*
 * Decides whether a submitted recording is ranked, in two stages. checkRecording parses it and
 * applies the limits that need no replay, giving the day it was played for; Verifier::verify then
 * replays the same text and compares the replay's version and day with what was expected. A
 * refusal at either stage is a Verdict with ranked false and a reason starting with a short word
 * and a colon.
 */
#include "verify.h"

#include <chrono>

#include "game/run_check.h"
#include "platform/internal/replay.h"
#include "scores/rules.h"
#include "submission.h"

#ifndef RUNDOWN_VERSION
#define RUNDOWN_VERSION "0.0.0"
#endif

namespace rundown::server {

namespace {

Verdict refused(const std::string& reason) {
    Verdict v;
    v.reason = reason;
    return v;
}

// The game time a recording plays for: each frame lasts its recorded time
// (a frame without one, the fixed 1/60 s).
int64_t gameUs(const rd::Recording& r) {
    // An entry's time holds until the next entry, so each step adds the span just ended. With
    // lastFrame 10 and one entry of 20000 at frame 4, frames 1 to 3 take 16666 each and frames 4
    // to 10 take 20000 each: 189998 in all. The early break relies on entries being in frame
    // order.
    int64_t total = 0, at = 1, us = 1000000 / 60;
    for (const auto& [frame, t] : r.frameUs) {
        if (frame > r.lastFrame) break;
        total += (frame - at) * us;
        at = frame;
        us = t;
    }
    return total + (r.lastFrame + 1 - at) * us;
}

std::string day(int d) { return formatDay(d); }

}  // namespace

int utcToday() {
    using namespace std::chrono;
    return int(duration_cast<seconds>(system_clock::now().time_since_epoch()).count() / 86400);
}

bool checkRecording(const std::string& text, int today, const VerifyConfig& config, rd::Recording& rec, int& played,
                    Verdict& refusal) {
    auto refuse = [&](const std::string& reason) {
        refusal = refused(reason);
        return false;
    };
    std::string why;
    if (!rd::parseRecording(text, "the run", rec, why)) return refuse("unreadable: " + why);
    if (rec.version != RUNDOWN_VERSION)
        return refuse("version: recorded by version " + rec.version + "; this server plays version " RUNDOWN_VERSION);
    // The frame count is tested first, so gameUs only runs on recordings within that limit.
    if (rec.lastFrame > scores::kMaxFrames || gameUs(rec) > scores::kMaxGameUs)
        return refuse("too-long: the run plays longer than two hours of game time");
    int64_t events = 0;
    for (const auto& [frame, list] : rec.events) {
        if (list.size() > scores::kMaxEventsInFrame)
            return refuse("too-many-events: " + std::to_string(list.size()) + " events in frame " +
                          std::to_string(frame));
        events += int64_t(list.size());
    }
    if (events > scores::kEventsSlack + gameUs(rec) * scores::kEventsPerSecond / 1000000)
        return refuse("too-many-events: " + std::to_string(events) + " events, more than a person makes in the run");

    // Without a dayOf function every recording ends as not-daily. The -2 case must be tested
    // before the general negative one, or its reason would be lost.
    played = config.dayOf ? config.dayOf(rec, why) : -1;
    if (played == -2) return refuse("seed: " + why);
    if (played < 0) return refuse("not-daily: the run is not a daily run");
    if (played > today) return refuse("day: the run is for " + day(played) + ", after today");
    // The oldest day still taken is today minus daysBack: with 7 and today 20000, day 19993 passes
    // and 19992 is refused.
    if (played < today - config.daysBack) return refuse("day: the run is for " + day(played) + ", too long ago");
    return true;
}

Verdict Verifier::verify(const std::string& text, int today) {
    rd::Recording rec;
    int played = -1;
    Verdict refusal;
    if (!checkRecording(text, today, config_, rec, played, refusal)) return refusal;

    // Played again from its first frame to its last by this build: what the
    // replay reaches is ranked, whatever the run says it reached.
    const RunCheck check = checkRun(text, config_.assetsDir);
    if (check.version != RUNDOWN_VERSION) return refused("version: " + check.why);
    if (!check.daily || check.day != played) return refused("seed: the replay did not play the day's world");
    const bool onlyTheClaim = check.claims && check.distance != check.claimedDistance;
    if (!check.sound && !onlyTheClaim) return refused("replay: " + check.why);
    Verdict v;
    v.ranked = true;
    v.day = played;
    v.distance = check.distance;
    return v;
}

}  // namespace rundown::server
