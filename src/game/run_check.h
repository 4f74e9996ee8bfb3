// Checking a run someone sends in: its recording is replayed headless by this
// build, from its first frame to its last, and what the replay reaches is
// what the run is worth, whatever the recording claims. A scoreboard ranks
// daily runs by it.
#pragma once

#include <cstdint>
#include <string>

namespace rundown {

struct RunCheck {
    // Read, recorded by this build, replayed to its last frame, and (for a
    // kept run, which says what it reached) reaching just that.
    bool sound = false;
    std::string why;  // when it is not: the reason, in a sentence
    // The build the recording names (only the same build replays it truly).
    std::string version;
    // The day's run: its day (days since 1970-01-01, UTC) and date
    // (YYYY-MM-DD), and the world's seed made from that day; otherwise day -1,
    // no date, and the program's seed the recording names.
    bool daily = false;
    int day = -1;
    std::string date;
    uint64_t seed = 0;
    // What a kept run claims it reached, and the recording's last frame.
    bool claims = false;
    int64_t claimedDistance = 0;
    int64_t frames = 0;
    // The distance the replay reached at its end (0 when it did not play).
    int64_t distance = 0;
};

// `bytes`: a kept run (a .run file's whole text, as shared). `assetsDir`: the
// game's data, "" for where the program finds its own. Each call boots the
// game afresh and takes it down again; nothing is read or written on disk.
RunCheck checkRun(const std::string& bytes, const std::string& assetsDir = "");

}  // namespace rundown
