// Game speed: the world's time runs at the chosen share, the runner covers in
// a real second what it covers in that share of a second at full speed, and a
// run played slower keeps its best apart from the full-speed best.
#include <gtest/gtest.h>

#include "options/options.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

struct Travel {
    float runner = 0;  // world units the runner moved
    int distance = 0;  // the distance counter
    double worldSeconds = 0;
};

// A calm run at a game speed, `frames` real frames after its first.
Travel runFor(int speed, int frames) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{options::kGameSpeed, speed}, {"jumpTut", 1}, {"fireTut", 1}};
    GameHarness h(o);
    h.step();
    h.calm();
    const float x0 = PlayerMover::playerMove.get()->object()->position().x;
    const double t0 = rd::Time::time();
    h.step(frames);
    Travel t;
    t.runner = PlayerMover::playerMove.get()->object()->position().x - x0;
    t.distance = GameManager::_GameManager.get()->distanceAchived;
    t.worldSeconds = rd::Time::time() - t0;
    return t;
}

// The keeper looks at the distance before the frame's count: one more frame,
// with the world stood still, lets it catch up.
int standStill(GameHarness& h) {
    h.engine().setTimeScale(0);
    h.step();
    return GameManager::_GameManager.get()->distanceAchived;
}

}  // namespace

// Ten real seconds at each speed: the world's clock, the runner and the pace
// ramp all run at the share, so the runner is where a full-speed run is after
// that share of the time. The distance counts the world's 0.025 s steps, one a
// frame at most, as at full speed.
TEST(GameSpeed, TenRealSecondsCoverWhatTheShareOfThemCoversAtFullSpeed) {
    struct Case {
        int speed;
        int distance;  // counted in 600 frames: a step takes 2 frames down to 80%, 3 below
    } cases[] = {{100, 300}, {90, 300}, {80, 300}, {70, 200}, {60, 200}, {50, 200}};
    for (const Case& c : cases) {
        const Travel slow = runFor(c.speed, 600);
        const Travel full = runFor(100, 600 * c.speed / 100);
        EXPECT_NEAR(slow.worldSeconds, 10.0 * c.speed / 100, 1e-3) << c.speed;
        EXPECT_NEAR(slow.runner, full.runner, 0.02f * full.runner) << c.speed;
        EXPECT_NEAR(slow.distance, c.distance, 1) << c.speed;
    }
}

TEST(GameSpeed, ASlowerRunKeepsItsBestApartAndTheResultsSayItsSpeed) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{options::kGameSpeed, 60}, {"highScore", 5000}, {"jumpTut", 1}, {"fireTut", 1}};
    GameHarness h(o);
    h.step();
    h.calm();
    h.step(300);
    GameManager* gm = GameManager::_GameManager.get();
    const int reached = standStill(h);
    ASSERT_GT(reached, 50);
    EXPECT_EQ(h.settings().getInt("highScore"), 5000);
    EXPECT_EQ(h.settings().getInt("highScore60"), reached);
    // The run ends: a record at its own speed, and the note on the results.
    gm->life = 1;
    h.press("PlayerDie.OutScreenDie");
    h.step();
    EXPECT_TRUE(h.find("HUD/Results/Board/NewRecord")->activeSelf());
    EXPECT_TRUE(h.find("HUD/Results/Board/SpeedNote")->activeInHierarchy());
    EXPECT_EQ(h.find("HUD/Results/Board/SpeedNote/Text")->get<rd::TextLabel>()->text, "60% SPEED");
}

// Slowed from the pause panel part way through, a run keeps what it reached at
// full speed in the full-speed best and counts on against the slower best.
TEST(GameSpeed, SlowingARunPartWayMovesItsBestToTheSlowerSpeed) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{"jumpTut", 1}, {"fireTut", 1}};
    GameHarness h(o);
    h.step();
    h.calm();
    h.step(120);
    const int atFull = standStill(h);
    EXPECT_EQ(h.settings().getInt("highScore"), atFull);
    EXPECT_FALSE(h.find("HUD/Results/Board/SpeedNote")->activeSelf());
    options::set(options::kGameSpeed, 80);
    h.engine().setTimeScale(1);
    h.step(120);
    EXPECT_FLOAT_EQ(rd::Time::worldSpeed(), 0.8f);
    int reached = standStill(h);
    EXPECT_EQ(h.settings().getInt("highScore80"), reached);
    EXPECT_EQ(h.settings().getInt("highScore"), atFull);
    EXPECT_TRUE(h.find("HUD/Results/Board/SpeedNote")->activeSelf());
    // Back to full speed, the run is still one played slower.
    options::set(options::kGameSpeed, 100);
    h.engine().setTimeScale(1);
    h.step(60);
    reached = standStill(h);
    EXPECT_EQ(h.settings().getInt("highScore80"), reached);
    EXPECT_EQ(h.settings().getInt("highScore"), atFull);
}

TEST(GameSpeed, TheMenuAfterASlowRunPlaysAtFullSpeed) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{options::kGameSpeed, 50}};
    GameHarness h(o);
    h.step(2);
    EXPECT_FLOAT_EQ(rd::Time::worldSpeed(), 0.5f);
    rd::Scenes::load("NewGame");
    h.step(2);
    EXPECT_FLOAT_EQ(rd::Time::worldSpeed(), 1.0f);
}
