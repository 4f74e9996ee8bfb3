// The results panel's coins on the real play scene: what the run brought in,
// counted on through a continue from the in-run shop, whatever the shop took
// and the exchange gave, and from nothing again in the next run.
#include <gtest/gtest.h>

#include <string>

#include "enemies/hits.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

GameHarness::Options aRun() {
    GameHarness::Options o;
    o.scene = "GamePlay";
    // Coins enough for a life, kills enough for the exchange's first offer,
    // and a best distance far off so that nothing else saves meanwhile.
    o.settings = {{"coinAchived", 130}, {"totalKill", 1000}, {"highScore", 100000}, {"jumpTut", 1}, {"fireTut", 1}};
    return o;
}

bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

std::string resultCoins(GameHarness& h) { return h.find("HUD/Results/Board/Coins")->get<rd::TextLabel>()->text; }

struct Stage {
    GameHarness h{aRun()};
    Stage() {
        h.step();
        h.calm();
        for (int i = 0; i < 120 && !PlayerMover::playerMove.get()->isGround; ++i) h.step();
        h.step(10);
    }
    rd::Vec3 at() const { return PlayerMover::playerMove.get()->object()->position(); }
    // A coin in the runner's way, picked up as a player picks it up.
    void pickACoin() {
        const int before = h.settings().getInt("coinAchived");
        h.engine().clone(h.engine().assets().find<rd::Template>("coin"), at() + rd::Vec3{0.8f, 0.9f, 0});
        for (int i = 0; i < 60 && h.settings().getInt("coinAchived") == before; ++i) h.step();
        ASSERT_EQ(h.settings().getInt("coinAchived"), before + 1);
    }
    void loseEveryLife() {
        GameManager::_GameManager.get()->life = 3;
        for (int i = 0; i < 3; ++i) hurtRunner({at()});
        ASSERT_GE(h.stepUntil([&] { return shown(h, "HUD/Results"); }, 200), 0);
    }
};

}  // namespace

TEST(ResultsCoins, TheResultsShowWhatTheRunEarnedThroughAContinueAndNotAfterARetry) {
    Stage s;
    GameHarness& h = s.h;
    s.pickACoin();
    s.pickACoin();
    s.loseEveryLife();
    EXPECT_EQ(resultCoins(h), "2");

    // A life bought in the shop costs 100 of the purse, not of the run's earnings;
    // coins from the exchange are not earned in the run either.
    ASSERT_TRUE(h.tapOn("HUD/Results/Board/Shop"));
    ASSERT_TRUE(shown(h, "HUD/Shop"));
    ASSERT_TRUE(h.press("ShopManager.Heart", 9));
    ASSERT_TRUE(h.press("ShopManager.Buy"));
    ASSERT_EQ(h.settings().getInt("coinAchived"), 32);
    ASSERT_TRUE(h.press("MoreCoin.Buy1"));
    ASSERT_GT(h.settings().getInt("coinAchived"), 32) << "the exchange gave coins";
    ASSERT_TRUE(h.press("ShopManager.Play"));
    h.step(30);
    ASSERT_FALSE(shown(h, "HUD/Results"));
    s.pickACoin();
    s.loseEveryLife();
    EXPECT_EQ(resultCoins(h), "3") << "the same run, counted on";

    ASSERT_TRUE(h.tapOn("HUD/Results/Board/Retry"));
    h.step(2);
    ASSERT_NE(GameManager::_GameManager.get(), nullptr);
    EXPECT_EQ(GameManager::_GameManager.get()->coinsEarned, 0);
    EXPECT_EQ(resultCoins(h), "0");
}
