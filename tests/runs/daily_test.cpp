// The daily run: one world for every player each UTC day, whatever came
// before it; the third choice of the new-game panel; the menu's best of the
// day; the ghost of the day's best earlier try, which only shows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "frontend/menu.h"
#include "platform/calendar.h"
#include "platform/internal/replay.h"
#include "platform/random.h"
#include "platform/runs.h"
#include "platform/sprite.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "runs/daily.h"
#include "runs/ghost.h"
#include "support/harness.h"
#include "support/temp_dir.h"

using rdtest::runProgram;
using rdtest::TempDir;
namespace keys = rundown::keys;

namespace {

std::vector<std::string> gameArgs(std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--set",
                                     "jumpTut=1",  "--set",    "fireTut=1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> hashesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("frame ", 0) == 0) out.push_back(l);
    return out;
}

// The daily run of a day played by the program with a few jumps and shots; its hashes.
std::vector<std::string> dailyHashes(TempDir& data, const std::string& day, const std::string& store) {
    auto r = runProgram(RUNDOWN_GAME_BIN,
                        gameArgs({"--daily",
                                  day,
                                  "--frames",
                                  "900",
                                  "--print-state-hash",
                                  "30",
                                  "--data-dir",
                                  data.file(store),
                                  "--do",
                                  "100:press:X",
                                  "--do",
                                  "104:release:X",
                                  "--do",
                                  "300:press:Space",
                                  "--do",
                                  "306:release:Space",
                                  "--do",
                                  "500:press:Up",
                                  "--do",
                                  "503:release:Up"}),
                        data.file(store + ".txt"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return hashesOf(data.read(store + ".txt"));
}

// What the state hash holds, in process: where every object that takes part
// in play is, and the run's counters.
std::vector<std::string> worldOf(rd::Engine& e) {
    std::vector<std::string> out;
    for (rd::SceneObject* o : e.objects()) {
        bool only = false;
        for (rd::SceneObject* p = o; p; p = p->parent()) only = only || p->showOnly();
        if (!o->activeInHierarchy() || only) continue;
        rd::Vec3 p = o->position();
        char buf[96];
        std::snprintf(buf, sizeof buf, " %.9g %.9g", double(p.x), double(p.y));
        out.push_back(o->name() + buf);
    }
    if (rundown::GameManager* gm = rundown::GameManager::_GameManager.get())
        out.push_back("distance " + std::to_string(gm->distanceAchived) + " life " + std::to_string(gm->life));
    return out;
}

bool resultsShown() {
    rundown::GameManager* gm = rundown::GameManager::_GameManager.get();
    rd::SceneObject* results = gm ? gm->deadPdanel.get() : nullptr;
    return results && results->activeInHierarchy();
}

}  // namespace

// Two daily runs of the same day with the same inputs are the same run to the
// last state hash; another day's is another world.
TEST(DailyRun, TheSameDayAndInputsGiveTheSameStateHashAnotherDayAnotherWorld) {
    TempDir data;
    const auto a = dailyHashes(data, "2031-03-14", "a"), b = dailyHashes(data, "2031-03-14", "b");
    const auto c = dailyHashes(data, "2031-03-15", "c");
    ASSERT_EQ(a.size(), 30u);
    EXPECT_EQ(a, b);
    ASSERT_EQ(c.size(), a.size());
    EXPECT_NE(a.back(), c.back());
    // The seed is the date's: the same on every device, and apart from day to day.
    EXPECT_EQ(rundown::daily::seedOf(22353), rundown::daily::seedOf(22353));
    EXPECT_NE(rundown::daily::seedOf(22353), rundown::daily::seedOf(22354));
}

// The day's run is the same whether it is the program's first run or comes
// after other runs and scenes: it starts from the seed of its day and from the
// values a fresh program has.
TEST(DailyRun, ItIsTheSameRunWhereverItIsStartedFrom) {
    const int day = 22353;
    auto settings = std::vector<std::pair<std::string, int>>{
        {keys::kDailyRun, 1}, {keys::kDailyDay, day}, {keys::kJumpTut, 1}, {keys::kFireTut, 1}};
    std::vector<std::vector<std::string>> straight;
    {
        rdtest::GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = settings;
        rdtest::GameHarness first(o);
        for (int i = 0; i < 600; ++i) {
            first.step();
            straight.push_back(worldOf(first.engine()));
        }
    }

    // Another program: a normal run played for a while and lost, then the day's run.
    rdtest::GameHarness::Options other;
    other.scene = "GamePlay";
    other.seed = 99;
    other.settings = {{keys::kJumpTut, 1}, {keys::kFireTut, 1}};
    rdtest::GameHarness later(other);
    ASSERT_GE(later.stepUntil(resultsShown, 60 * 60), 0);
    rd::Random::range(0, 1000);
    for (const auto& [k, v] : settings) later.settings().setInt(k, v);
    rd::Time::setTimeScale(1);
    rd::Scenes::load("GamePlay");
    later.step();
    for (int i = 0; i < 600; ++i) {
        later.step();
        ASSERT_EQ(worldOf(later.engine()), straight[size_t(i)]) << "frame " << i + 1 << " of the day's run";
    }
}

// A daily run that ends is kept as the day's best and as the best daily run;
// replayed, it reaches the distance it recorded.
TEST(DailyRun, TheKeptDailyBestReplaysToTheDistanceItRecorded) {
    TempDir data;
    auto r = runProgram(RUNDOWN_GAME_BIN,
                        gameArgs({"--daily", "2031-03-14", "--frames", "1800", "--data-dir", data.file("store")}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    rd::Recording kept;
    std::string why;
    ASSERT_TRUE(rd::readRecording(data.file("store/runs/daily-2031-03-14.run"), kept, why)) << why;
    ASSERT_TRUE(kept.hasSummary);
    EXPECT_EQ(kept.summary.mode, "daily");
    EXPECT_EQ(rd::Calendar::dayText(kept.summary.day), "2031-03-14");
    EXPECT_GT(kept.summary.distance, 0);
    EXPECT_TRUE(std::filesystem::exists(data.file("store/runs/best-daily.run")));
    auto replay = runProgram(RUNDOWN_GAME_BIN,
                             {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--replay",
                              data.file("store/runs/daily-2031-03-14.run"), "--print-state"},
                             data.file("replay.txt"));
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    std::smatch m;
    const std::string out = data.read("replay.txt");
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"("distance": (\d+))"))) << out;
    EXPECT_EQ(std::stoll(m[1]), kept.summary.distance);
}

// The new-game panel's third choice: stored at once like the other two, drawn
// chosen, and its play starts the run of today.
TEST(NewGamePanel, TheDailyRunIsAThirdChoiceStoredAtOnce) {
    rdtest::GameHarness::Options o;
    o.scene = "NewGame";
    rdtest::GameHarness h(o);
    h.step(2);
    ASSERT_TRUE(h.press("MenuManager.NewGame"));
    h.step(2);
    ASSERT_TRUE(h.tapOn("Menu/NewGamePanel/Board/Daily"));
    auto saved = rdtest::storeAfterAKill(h);
    EXPECT_EQ(saved[keys::kDailyRun], 1);
    EXPECT_EQ(saved[keys::kModeSelected], 0);
    auto scale = [&](const char* name) {
        return h.find(std::string("Menu/NewGamePanel/Board/") + name)->localScale().x;
    };
    EXPECT_EQ(scale("Daily"), 1.5f);
    EXPECT_EQ(scale("Normal"), 1.f);
    EXPECT_EQ(scale("Boss"), 1.f);
    ASSERT_TRUE(h.tapOn("Menu/NewGamePanel/Board/Boss"));
    EXPECT_EQ(rdtest::storeAfterAKill(h)[keys::kDailyRun], 0);
    EXPECT_EQ(scale("Daily"), 1.f);
    ASSERT_TRUE(h.tapOn("Menu/NewGamePanel/Board/Daily"));
    ASSERT_TRUE(h.tapOn("Menu/NewGamePanel/Board/Play"));
    EXPECT_EQ(h.settings().getInt(keys::kDailyDay), rd::Calendar::today());
    EXPECT_EQ(h.settings().getInt(keys::kModeSelected), 0);
}

// The main menu shows the best distance of today's daily run, 0 before one.
TEST(MainMenu, ShowsTodaysBestDailyDistance) {
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{keys::kDailyRun, 1}, {keys::kDailyDay, rd::Calendar::today() - 1}};
    rdtest::GameHarness h(o);
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    const int yesterday = rundown::GameManager::_GameManager.get()->distanceAchived;
    ASSERT_GT(yesterday, 0);
    auto menuShows = [&] {
        h.engine().loadSceneNow("NewGame");
        h.step(3);
        return h.find("Menu/Main/Daily/Text")->get<rd::TextLabel>()->text;
    };
    EXPECT_EQ(menuShows(), "0");  // yesterday's best is not today's
    h.settings().setInt(keys::kDailyDay, rd::Calendar::today());
    rd::Time::setTimeScale(1);
    h.engine().loadSceneNow("GamePlay");
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    const int today = rundown::GameManager::_GameManager.get()->distanceAchived;
    EXPECT_EQ(menuShows(), std::to_string(today));
}

// In a daily run the day's best earlier try runs beside the runner where it
// was at each moment, in the pose it had, until it died; it takes no part in
// play, and the option turns it off.
TEST(Ghost, TheDaysBestEarlierTryRunsBesideTheRunnerUntilItDied) {
    const int day = 22353;
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{keys::kDailyRun, 1}, {keys::kDailyDay, day}, {keys::kJumpTut, 1}, {keys::kFireTut, 1}};
    rdtest::GameHarness h(o);
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    rd::RunSummary summary;
    rd::RunTrack track;
    ASSERT_TRUE(rd::Runs::read(rundown::daily::keptName(day), summary, &track));
    ASSERT_GT(track.samples.size(), 100u);

    // The next try: the same world, the same runner, with nobody pressing anything.
    std::vector<std::vector<std::string>> withGhost;
    rd::Time::setTimeScale(1);
    h.engine().loadSceneNow("GamePlay");
    auto* ghost = h.behaviour<rundown::RunGhost>();
    ASSERT_NE(ghost, nullptr);
    rd::SpriteRenderer* look = ghost->look.get();
    ASSERT_NE(look, nullptr);
    int shown = 0, near = 0;
    for (int i = 0; i < 60 * 60 && !resultsShown(); ++i) {
        h.step();
        withGhost.push_back(worldOf(h.engine()));
        if (!look->enabled()) continue;
        ++shown;
        const double now = rd::Runs::runTime() * 1000;
        // Where the kept runner was at this moment of its run.
        for (size_t k = 0; k + 1 < track.samples.size(); ++k) {
            const rd::TrackSample &a = track.samples[k], &b = track.samples[k + 1];
            if (double(a.ms) > now || double(b.ms) <= now || a.pose < 0) continue;
            const rd::Vec3 at = ghost->object()->position();
            near += std::fabs(at.x - a.x) < 0.5f && std::fabs(at.y - a.y) < 0.5f && look->sprite &&
                    look->sprite->name == track.poses[size_t(a.pose)];
        }
    }
    EXPECT_GT(shown, 100);
    EXPECT_EQ(near, shown);
    // Past the moment the kept runner died, the ghost is gone.
    EXPECT_FALSE(look->enabled());

    // Without the ghost (the option off), the same run, frame by frame: it took no part in it.
    h.settings().setInt("ghost", 0);
    rd::Time::setTimeScale(1);
    h.engine().loadSceneNow("GamePlay");
    ghost = h.behaviour<rundown::RunGhost>();
    for (size_t i = 0; i < withGhost.size(); ++i) {
        h.step();
        ASSERT_EQ(worldOf(h.engine()), withGhost[i]) << "frame " << i + 1;
    }
    EXPECT_FALSE(ghost->running());
}

// Of the daily runs, only the last seven days' bests are kept: older ones go
// when the menu shows (or a daily run is kept).
TEST(DailyRun, OnlyTheLastSevenDaysBestsAreKept) {
    const int today = rd::Calendar::today();
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{keys::kDailyRun, 1}, {keys::kDailyDay, today}};
    rdtest::GameHarness h(o);
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    const std::string dir = h.dataDir() + "/runs/", kept = dir + rundown::daily::keptName(today) + ".run";
    ASSERT_TRUE(std::filesystem::exists(kept));
    for (int back : {1, 6, 7, 30})
        std::filesystem::copy_file(kept, dir + rundown::daily::keptName(today - back) + ".run");
    h.engine().loadSceneNow("NewGame");
    h.step(3);
    std::vector<std::string> want = {"best-daily"};
    for (int back : {6, 1, 0}) want.push_back(rundown::daily::keptName(today - back));
    EXPECT_EQ(rd::Runs::kept(), want);
}
