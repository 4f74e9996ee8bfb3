// How long a run lasts, and how far it gets, for players of different skill:
// one who does nothing, the newcomer bot (--autoplay newcomer: it sees what is
// on screen, reacts a quarter of a second late, misses one jump in ten and
// taps fire four times a second) and the good bot (--autoplay normal and
// boss), each over thirty seeds from the first frame of "GamePlay" to its
// first death, headless at 60 frames a second. Prints the median and range of
// survival (seconds of play, the map changes' frozen moments not counted) and
// of distance, and what hurt the runner (a fall into a pit counted once),
// beside the goals:
//   the newcomer lives a median of at least 40 s in normal mode and is past
//   the first map change in more than half its runs, and at least 20 s in
//   boss mode; the good bot lives a median of at least 3 minutes in normal
//   mode; a player who does nothing dies within 20 s in every run.
// A run still alive after 10 minutes is stopped and counted as 10 minutes.
// The exit code is 1 when a goal is missed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "goals.h"
#include "game/game_setup.h"
#include "platform/boot.h"
#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "game/autoplay.h"
#include "game/game_types.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "run/keys.h"
#include "run/scene_names.h"

namespace {

constexpr int kSeeds = 30;
constexpr int kLongestRun = 600 * 60;  // frames

struct Run {
    double seconds = 0;  // of play, in scaled time
    int distance = 0;
    bool pastFirstChange = false;
    std::map<std::string, int> hurts;
};

// What that hurts is touching the runner (or all but), by kind; empty when nothing is.
std::string touching(rd::Engine& engine) {
    const rundown::PlayerMover* pm = rundown::PlayerMover::playerMove.get();
    const rd::Collider* body = pm && pm->object() ? pm->object()->get<rd::Collider>() : nullptr;
    if (!body) return "";
    const rd::Rect r = body->bounds();
    const rd::Rect near{r.x - 0.6f, r.y - 0.6f, r.w + 1.2f, r.h + 1.2f};
    for (rd::SceneObject* o : engine.objects()) {
        if (!o->activeInHierarchy()) continue;
        const rd::Collider* c = o->get<rd::Collider>();
        if (!c || !c->enabled()) continue;
        const rd::Rect b = c->bounds();
        if (b.x > near.right() || near.x > b.right() || b.y > near.top() || near.y > b.top()) continue;
        for (const rd::SceneObject* p = o; p; p = p->parent()) {
            if (p->get<rundown::zombieMove>()) return "zombie";
            if (p->get<rundown::Bird>()) return "bird";
            if (p->get<rundown::BossBird>()) return "boss bird";
            if (p->get<rundown::SpikeBase>()) return "spikes";
            if (p->get<rundown::CauLua1>()) return "fireball";
            if (p->get<rundown::FireBall>()) return "spinning ball";
            if (p->get<rundown::CayThong>()) return "roadside obstacle";
        }
    }
    return "";
}

// One run from the first frame of the play scene to its first death, with the
// bot of `autoplay` (empty: nobody touches the controls).
Run playOnce(const std::string& autoplay, bool bossMode, uint64_t seed) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("rundown-difficulty-bench-" + std::to_string(seed));
    std::filesystem::remove_all(data);
    Run run;
    {
        rd::BootPlan plan;
        plan.options.assetsDir = RUNDOWN_ASSETS_OUT;
        plan.options.dataDir = data.string();
        plan.options.headless = true;
        plan.options.autoplay = autoplay;
        plan.options.seeded = true;
        plan.options.seed = seed;
        plan.options.scene = rundown::scenes::kGamePlay;
        plan.values = {{rundown::keys::kModeSelected, bossMode ? 1 : 0}};
        rd::Boot boot(rundown::gameSetup(), std::move(plan));
        if (!boot.running()) {
            for (const std::string& line : boot.messages())
                std::fprintf(stderr, "difficulty bench: %s\n", line.c_str());
            std::exit(1);
        }
        rd::Engine& engine = boot.engine();
        bool changing = false;
        int lives = -1;
        for (int f = 0; f < kLongestRun; ++f) {
            const std::string near = touching(engine);
            engine.frame(1.0 / 60.0);
            rundown::GameManager* gm = rundown::GameManager::_GameManager.get();
            if (!gm) continue;
            run.seconds = rd::Time::time();
            run.distance = gm->distanceAchived;
            if (lives > gm->life) ++run.hurts[!near.empty() ? near : gm->life <= 0 ? "a pit" : "something"];
            lives = gm->life;
            if (gm->life <= 0) break;
            const rundown::ScoreManager* score = rundown::ScoreManager::scoreMan.get();
            const rd::SceneObject* effect = score ? score->ChangeMapEff.get() : nullptr;
            const bool shown = effect && effect->activeInHierarchy();
            if (changing && !shown) run.pastFirstChange = true;
            changing = shown;
        }
    }
    std::filesystem::remove_all(data);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Player {
    const char* name;
    std::string autoplay;
    bool boss;
    const char* goal;
    // Whether the runs meet the goal.
    bool (*met)(const std::vector<Run>&);
};

std::vector<double> secondsOf(const std::vector<Run>& runs) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.seconds);
    return v;
}

}  // namespace

int main() {
    const Player players[] = {
        {"does nothing", "", false, "every run dies within 20 s",
         [](const std::vector<Run>& r) {
             return std::all_of(r.begin(), r.end(), [](const Run& x) { return x.seconds <= 20; });
         }},
        {"newcomer, normal mode", "newcomer", false, "median >= 40 s, past the first change in over half",
         [](const std::vector<Run>& r) {
             const auto past = std::count_if(r.begin(), r.end(), [](const Run& x) { return x.pastFirstChange; });
             return median(secondsOf(r)) >= 40 && 2 * past > long(r.size());
         }},
        {"newcomer, boss mode", "newcomer", true, "median >= 20 s",
         [](const std::vector<Run>& r) { return median(secondsOf(r)) >= 20; }},
        {"good bot, normal mode", "normal", false, "median >= 180 s",
         [](const std::vector<Run>& r) { return median(secondsOf(r)) >= 180; }},
        {"good bot, boss mode", "boss", true, "(none)", nullptr},
    };
    std::printf("%-22s %28s %26s %12s  %-50s\n", "player", "survival s: median (range)", "distance: median (range)",
                "past change", "goal");
    for (const Player& p : players) {
        std::vector<Run> runs;
        for (int seed = 1; seed <= kSeeds; ++seed) runs.push_back(playOnce(p.autoplay, p.boss, uint64_t(seed)));
        std::vector<double> s = secondsOf(runs), d;
        for (const Run& r : runs) d.push_back(r.distance);
        const auto past = std::count_if(runs.begin(), runs.end(), [](const Run& x) { return x.pastFirstChange; });
        const bool met = !p.met || p.met(runs);
        char sRange[64], dRange[64];
        std::snprintf(sRange, sizeof sRange, "%.1f (%.1f-%.1f)", median(s), *std::min_element(s.begin(), s.end()),
                      *std::max_element(s.begin(), s.end()));
        std::snprintf(dRange, sizeof dRange, "%.0f (%.0f-%.0f)", median(d), *std::min_element(d.begin(), d.end()),
                      *std::max_element(d.begin(), d.end()));
        std::printf("%-22s %28s %26s %9ld/%-2d  %-50s %s\n", p.name, sRange, dRange, long(past), kSeeds, p.goal,
                    p.met ? (met ? "met" : "NOT MET") : "");
        // What hurt, the most first.
        std::map<std::string, int> hurts;
        for (const Run& r : runs)
            for (const auto& [what, n] : r.hurts) hurts[what] += n;
        std::vector<std::pair<int, std::string>> byCount;
        for (const auto& [what, n] : hurts) byCount.push_back({n, what});
        std::sort(byCount.rbegin(), byCount.rend());
        std::string line;
        for (const auto& [n, what] : byCount) line += (line.empty() ? "" : ", ") + what + " " + std::to_string(n);
        std::printf("%-22s hurt by: %s\n", "", line.c_str());
        std::fflush(stdout);
        if (p.met)
            bench::check(std::string(p.name) + ", " + p.goal, met,
                         "median " + bench::number(median(s)) + " s, " + std::to_string(past) + " of " +
                             std::to_string(kSeeds) + " past the first change");
    }
    return bench::report("difficulty_bench");
}
