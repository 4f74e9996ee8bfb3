// Gear that clears enemies by touch, on the real play scene: gun 6's area
// beside the runner and the protective circle of a shield block.
#include <gtest/gtest.h>

#include "pickups/hazards.h"
#include "platform/physics.h"
#include "run/game_manager.h"
#include "weapons/gun_time.h"
#include "weapons/clear_by_touch.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

namespace {

struct Counts {
    int kills, coins, lifetimeKills, lives;
    bool operator==(const Counts&) const = default;
};

Counts counts(GameHarness& h) {
    GameManager* gm = GameManager::_GameManager.get();
    return {gm->killNumber, h.settings().getInt("coinAchived"), h.settings().getInt("totalKill"), gm->life};
}

// A zombie whose body stands at `x`, on the runner's feet level.
rd::SceneObject* zombieAt(GameHarness& h, float x) {
    return cloneAt(h, "zombie", {x, runner()->position().y + 0.1f, 0});
}

// The blood splash shown where a zombie at `at` was removed.
bool bloodAt(GameHarness& h, rd::Vec3 at) {
    for (rd::SceneObject* o : activeCarrying<Blood>(h))
        if ((o->position() - at).length() < 0.5f) return true;
    return false;
}

rd::Vec2 centreOf(const rd::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

}  // namespace

TEST(Gun6, ItsAreaRemovesAZombieWithBloodUntilItsCountdownEndsAndShowsItsIdleLookInTheAir) {
    GameHarness h(playScene({{"GunIndex", 6}, {"coinAchived", 40}, {"totalKill", 12}}));
    settle(h);
    GameManager* gm = GameManager::_GameManager.get();
    ms07a* gear = ms07a::thisMs07.get();
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(gm->objCountDown.get()->activeSelf());  // shown by the holder's first frame

    // Ahead of the runner, inside the area and clear of the runner's own body.
    const Counts before = counts(h);
    rd::SceneObject* zombie = zombieAt(h, centreOf(gear->col.get()->bounds()).x);
    h.step();
    EXPECT_FALSE(zombie->activeSelf());
    EXPECT_TRUE(bloodAt(h, zombie->position()));
    EXPECT_EQ(counts(h), before);

    // In the air: the idle picture, no working effect, no animation.
    PlayerMover* pm = PlayerMover::playerMove.get();
    ASSERT_TRUE(gear->eff.get()->activeSelf());
    ASSERT_TRUE(h.press("GameManager.Jump", 17));
    for (int i = 0; i < 30 && pm->isGround; ++i) h.step();
    ASSERT_FALSE(pm->isGround);
    h.step();
    EXPECT_EQ(gear->spr.get()->sprite, gear->img);
    EXPECT_FALSE(gear->eff.get()->activeSelf());
    EXPECT_FALSE(gear->anim.get()->enabled());
    for (int i = 0; i < 120 && !pm->isGround; ++i) h.step();
    ASSERT_TRUE(pm->isGround);
    h.step();
    EXPECT_TRUE(gear->eff.get()->activeSelf());
    EXPECT_TRUE(gear->anim.get()->enabled());

    // Spent: while the gauge fills, enemies pass through the area.
    h.calm();
    for (int i = 0; i < 60 * 13 && gm->objCountDown.get()->activeSelf(); ++i) h.step();
    ASSERT_FALSE(gm->objCountDown.get()->activeSelf());
    ASSERT_TRUE(gm->obj3.get()->activeSelf());
    EXPECT_EQ(h.settings().getInt("GunIndex"), 6);
    zombie = zombieAt(h, centreOf(gear->col.get()->bounds()).x);
    h.step(2);
    EXPECT_TRUE(zombie->activeSelf());
}

TEST(Gun6, EquippedWhileItsHolderHasNeverBeenShownNothingBreaks) {
    GameHarness h(playScene({{"GunIndex", 0}}));
    settle(h);
    GameManager* gm = GameManager::_GameManager.get();
    ASSERT_NO_FATAL_FAILURE(winFromBlock(h, 2));
    ASSERT_EQ(ms07a::thisMs07.get(), nullptr);
    gm->equipGun = 6;  // equipped in the in-run shop
    GunTime::thisGuntime.get()->ShotTime = 1;
    ASSERT_TRUE(h.press("GameManager.StartShoot"));
    EXPECT_EQ(h.settings().getInt("GunIndex"), 6);
    EXPECT_TRUE(gm->gunObj[6].get()->activeSelf());
    EXPECT_TRUE(gm->objCountDown.get()->activeSelf());
    h.step();
    // Its first frame has come: it works.
    ms07a* gear = ms07a::thisMs07.get();
    ASSERT_NE(gear, nullptr);
    EXPECT_TRUE(gear->col.get()->enabled());
    rd::SceneObject* zombie = zombieAt(h, centreOf(gear->col.get()->bounds()).x);
    h.step();
    EXPECT_FALSE(zombie->activeSelf());
}

TEST(Shield, ItRemovesAZombieWithBloodAndIsGoneAfter15SecondsOfPlayNotCountingAPause) {
    GameHarness h(playScene({{"coinAchived", 40}, {"totalKill", 12}}));
    settle(h);
    rd::SceneObject* circle = PlayerGetGun::getGun.get()->obj.get();
    ASSERT_FALSE(circle->activeSelf());
    rd::SceneObject* block = blockOnRunner(h, "block1");
    h.step();
    int shownFor = 0;
    ASSERT_TRUE(circle->activeSelf());
    EXPECT_FALSE(block->activeSelf());
    EXPECT_EQ(h.engine().timeScale(), 1.0f);

    const Counts before = counts(h);
    rd::SceneObject* zombie = zombieAt(h, runner()->position().x + 1.0f);
    h.step();
    ++shownFor;
    EXPECT_FALSE(zombie->activeSelf());
    EXPECT_TRUE(bloodAt(h, zombie->position()));
    EXPECT_EQ(counts(h), before);

    h.calm();
    h.step(300 - shownFor);
    ASSERT_TRUE(h.press("GameManager.Pause"));
    h.step(120);
    ASSERT_TRUE(h.press("GameManager.Resume"));
    h.step(900 - 300 - 1);
    EXPECT_TRUE(circle->activeSelf());
    h.step();
    EXPECT_FALSE(circle->activeSelf());
}
