// Runs are data: the run scene's run in progress is recorded as it goes, and
// the game may keep it in the data folder (runs/NAME.run) with what it
// reached and the runner's track; a kept run, a file or a link can be
// watched again in the game's own scene, with a bar that pauses, speeds up
// and leaves, and never touches the player's store. The project names the run
// scene and the scene a watch leaves for (project.json "runs").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "math.h"

namespace rd {

// What a kept run says it reached.
struct RunSummary {
    std::string mode;  // a short word: "normal", "boss", "daily", ...
    int day = -1;      // the calendar day it was played for (Calendar), or -1
    int64_t distance = 0;
};

// Where the runner was and the picture it showed, by scaled time since the
// run began: what a ghost of the run shows. Pose -1: not shown.
struct TrackSample {
    int64_t ms = 0;
    float x = 0, y = 0;
    int pose = -1;
};
struct RunTrack {
    std::vector<std::string> poses;  // sprite names
    std::vector<TrackSample> samples;
};

namespace Runs {

// The game's own values that outlive a scene and change what a run does: a
// run recorded after other scenes starts from them, so its recording keeps
// them (save) and its replay gives them back before the run's scene is built (load).
using SaveState = std::function<void(std::vector<std::pair<std::string, int64_t>>& out)>;
using LoadState = std::function<void(const std::string& name, int64_t value)>;
void setGameState(SaveState save, LoadState load);

// The run scene's run since it was built is being recorded: not while a run
// is watched, nor past the longest a kept run may be.
bool recording();
// Scaled seconds since the run scene was built (0 elsewhere).
double runTime();

// Keeps the run in progress under `name` (letters, digits and '-'): written
// beside its place and renamed into it, so a kill never leaves half of one.
// False, with one log line, when it cannot (a watch, a name out of the rule,
// no data folder, a disk that refuses).
bool keep(const std::string& name, const RunSummary& summary, const RunTrack& track);
// A kept run's summary (and its track); false when there is none, or when
// it cannot be read: then it is set aside under a new name, with one log line.
bool read(const std::string& name, RunSummary& summary, RunTrack* track = nullptr);
// A kept run's whole text, as it is shared (a scoreboard is sent it); "" when there is none.
std::string keptText(const std::string& name);
// The names of the kept runs, sorted.
std::vector<std::string> kept();
void forget(const std::string& name);

// Watching: the kept run plays from the end of this frame; false (and a
// notice) when it cannot be read or was recorded by another version.
bool watch(const std::string& name);
bool watching();
// The watched run has played its last recorded frame (it stays at its end until left).
bool watchEnded();

// What a run's recording says of itself: the build that recorded it, the
// program's seed, the store's whole numbers at its start, its last frame and
// what a kept run claims to have reached. Read as warily as a replay reads
// it: false, with the reason, when it is no recording this reader takes.
struct RunFacts {
    std::string version;
    uint64_t seed = 0;
    std::vector<std::pair<std::string, int>> ints;
    int64_t lastFrame = 0;
    bool hasSummary = false;
    RunSummary summary;
};
bool readFacts(const std::string& text, RunFacts& out, std::string& why);

// Sharing. On the desktop a copy goes into the player's downloads folder (the
// notice names it); in the browser the page downloads it.
bool exportRun(const std::string& name);
// The browser only: a link to the run on the clipboard, when the run fits in
// one (the notice says whether it did).
bool canShareLinks();
bool shareLink(const std::string& name);
// The browser only: the page's file picker, whose run is watched.
bool canPickFiles();
bool pickFile();

// What the platform has to tell the player about runs since it was last
// asked (a file that is no run, where an export went), or "".
std::string takeNotice();

}  // namespace Runs

}  // namespace rd
