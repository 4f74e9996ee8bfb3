#include "game/run_check.h"

#include <utility>

#include "game/game_setup.h"
#include "platform/app.h"
#include "platform/boot.h"
#include "platform/calendar.h"
#include "platform/runs.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "runs/daily.h"

namespace rundown {

namespace {
// A replay plays its recorded frames one a frame; a few more allow for the
// scene's build before its first.
constexpr int64_t kSlackFrames = 60;

int intOf(const rd::Runs::RunFacts& facts, const char* key, int otherwise) {
    for (const auto& [k, v] : facts.ints)
        if (k == key) return v;
    return otherwise;
}
}  // namespace

RunCheck checkRun(const std::string& bytes, const std::string& assetsDir) {
    RunCheck out;
    rd::Runs::RunFacts facts;
    if (!rd::Runs::readFacts(bytes, facts, out.why)) return out;
    out.version = facts.version;
    out.frames = facts.lastFrame;
    out.seed = facts.seed;
    // The store at the run's start says whether it was the day's run, and of which day.
    const int day = intOf(facts, keys::kDailyDay, -1);
    if (intOf(facts, keys::kDailyRun, 0) == 1 && day >= 0) {
        out.daily = true;
        out.day = day;
        out.date = rd::Calendar::dayText(day);
        out.seed = daily::seedOf(day);
    }
    out.claims = facts.hasSummary;
    out.claimedDistance = facts.hasSummary ? facts.summary.distance : 0;
    if (facts.version != rd::buildVersion()) {
        out.why = "the run was recorded by version " + facts.version + "; this is version " + rd::buildVersion() +
                  ", which cannot replay it truly";
        return out;
    }

    rd::BootPlan plan;
    plan.options.headless = true;
    plan.options.keepSoundRequests = false;
    plan.options.assetsDir = assetsDir.empty() ? rd::defaultAssetsDir() : assetsDir;
    plan.replayText = bytes;
    rd::Boot boot(gameSetup(), std::move(plan));
    if (!boot.running()) {
        for (const std::string& line : boot.messages()) out.why += (out.why.empty() ? "" : "; ") + line;
        return out;
    }
    rd::Engine& engine = boot.engine();
    // The recorded frame times come from the recording; this one is never read.
    while (!rd::Runs::watchEnded() && engine.frameCount() < facts.lastFrame + kSlackFrames && !engine.quitRequested())
        engine.frame(1.0 / 60.0);
    if (const GameManager* gm = GameManager::_GameManager.get()) out.distance = gm->distanceAchived;
    if (!rd::Runs::watchEnded()) {
        out.why = "its replay stopped before its last frame";
        return out;
    }
    if (out.claims && out.distance != out.claimedDistance) {
        out.why = "the run claims " + std::to_string(out.claimedDistance) + " but its replay reaches " +
                  std::to_string(out.distance);
        return out;
    }
    out.sound = true;
    return out;
}

}  // namespace rundown
