#include "verify.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "game/game_setup.h"
#include "platform/boot.h"
#include "platform/input.h"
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
    int64_t total = 0, at = 1, us = 1000000 / 60;
    for (const auto& [frame, t] : r.frameUs) {
        if (frame > r.lastFrame) break;
        total += (frame - at) * us;
        at = frame;
        us = t;
    }
    return total + (r.lastFrame + 1 - at) * us;
}

// The distance the run's counters show.
class DistanceReader final : public rd::StateWriter {
public:
    void number(const std::string& name, int64_t value) override {
        if (name == "distance") distance = value;
    }
    int64_t distance = -1;
};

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

    played = config.dayOf ? config.dayOf(rec) : -1;
    if (played < 0) return refuse("not-daily: the run is not a daily run");
    if (played > today) return refuse("day: the run is for " + day(played) + ", after today");
    if (played < today - config.daysBack) return refuse("day: the run is for " + day(played) + ", too long ago");
    if (!config.seedOf || rec.seed != config.seedOf(played)) return refuse("seed: the run's seed is not its day's");
    return true;
}

Verdict Verifier::verify(const std::string& text, int today) {
    rd::Recording rec;
    int played = -1;
    Verdict refusal;
    if (!checkRecording(text, today, config_, rec, played, refusal)) return refusal;

    // The replay reads its recording from a file, as the program's does.
    std::filesystem::create_directories(config_.workDir);
    const std::string path = config_.workDir + "/verify-" + std::to_string(++count_) + ".run";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) throw StoreError("cannot write " + path);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    struct Remove {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } remove{path};

    rd::BootPlan plan;
    plan.options.headless = true;
    plan.options.assetsDir = config_.assetsDir;
    plan.options.replay = path;
    plan.options.keepSoundRequests = false;
    const rd::GameSetup game = rundown::gameSetup();
    rd::Boot boot(game, plan);
    if (!boot.running()) {
        std::string all;
        for (const std::string& m : boot.messages()) all += (all.empty() ? "" : "; ") + m;
        // The recording was checked above: a start that fails is this server's fault.
        if (boot.exitCode() == 2) return refused("unreadable: " + all);
        throw StoreError("the game could not start for a replay: " + all);
    }
    rd::Engine& engine = boot.engine();
    const rd::Recording& replay = *boot.replay();
    for (int64_t frame = 1; frame <= replay.lastFrame && !engine.quitRequested(); ++frame) {
        double dt = 1.0 / 60.0;
        auto it = replay.frameUs.upper_bound(frame);
        if (it != replay.frameUs.begin()) dt = double(std::prev(it)->second) * 1e-6;
        if (auto ev = replay.events.find(frame); ev != replay.events.end())
            for (const rd::InputEvent& e : ev->second) rd::Input::feed(e);
        engine.frame(dt);
    }
    DistanceReader reader;
    if (game.describeState) game.describeState(reader);
    if (reader.distance < 0) return refused("no-run: the recording never reaches a run");
    Verdict v;
    v.ranked = true;
    v.day = played;
    v.distance = reader.distance;
    return v;
}

}  // namespace rundown::server
