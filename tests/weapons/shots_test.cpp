// The three kinds of shot in flight on the real play scene.
#include <gtest/gtest.h>

#include "platform/physics.h"
#include "platform/sprite.h"
#include "run/game_manager.h"
#include "pickups/spikes.h"
#include "weapons/shots.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

namespace {

// The muzzle moves with the runner, so the result holds only for the moment of the call.
rd::Vec3 muzzleOfGun(int g) {
    return GameManager::_GameManager.get()->gunObj.at(static_cast<size_t>(g)).get()->find("GameObject")->position();
}

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. A failed
// press therefore doesn't stop the test, and callers check the pointer themselves.
rd::SceneObject* fire(GameHarness& h) {
    EXPECT_TRUE(h.press("GameManager.StartShoot"));
    return GameManager::obj2.get();
}

}  // namespace

TEST(Shots, AFlashRidesWithTheRunnerThroughAJumpUntilItsAnimationEnds) {
    GameHarness h(playScene({{"GunIndex", 0}}));
    settle(h);
    rd::SceneObject* flash = fire(h);
    ASSERT_NE(flash, nullptr);
    rd::Vec3 offset = flash->position() - runner()->position();
    float y0 = runner()->position().y;
    ASSERT_TRUE(h.press("GameManager.Jump", 17));
    int shownFrames = 0;
    // The break comes before the comparison and before the count goes up, so a flash already
    // hidden is neither measured nor counted.
    for (; shownFrames < 120; ++shownFrames) {
        h.step();
        if (!flash->activeSelf()) break;
        EXPECT_VEC3_NEAR(flash->position() - runner()->position(), offset);
    }
    // Proves that the jump took place; on level ground a flash that ignored the runner's height
    // would pass the loop above.
    EXPECT_GT(runner()->position().y - y0, 0.3f);
    // Gone with the end of its clip, a quarter of a second or so.
    EXPECT_FALSE(flash->activeSelf());
    EXPECT_GT(shownFrames, 5);
    EXPECT_LT(shownFrames, 30);
}

TEST(Shots, AFlyingShotKeepsItsCourseWhenTheRunnerJumpsAndGoesBackToTheMuzzleOutOfView) {
    GameHarness h(playScene({{"GunIndex", 1}}));
    settle(h);
    rd::SceneObject* shot = fire(h);
    ASSERT_NE(shot, nullptr);
    const float speed = static_cast<float>(shot->get<FireFly>()->speed);
    const rd::Vec3 start = shot->position();
    ASSERT_TRUE(h.press("GameManager.Jump", 17));
    int frames = 0;
    while (frames < 600 && shot->activeSelf()) {
        h.step();
        ++frames;
        if (!shot->activeSelf()) break;
        // Worked out from the start and not from the last frame, so drift adds up and shows: after
        // 30 frames the shot must be half its speed further on. The height is compared exactly, as
        // the jump may not touch it.
        EXPECT_NEAR(shot->position().x, start.x + speed * frames / 60.0f, 1e-3);
        EXPECT_EQ(shot->position().y, start.y);
    }
    ASSERT_FALSE(shot->activeSelf());
    EXPECT_GT(frames, 20);
    // The muzzle is read now, after the runner has moved on, so the shot has to return to where
    // the gun is and not to where it was fired.
    EXPECT_VEC3_NEAR(shot->position(), muzzleOfGun(1));
}

TEST(Shots, ABouncingShotHidesWhenTheGameStandsStillAndStartsAtSpeedAheadOfTheRunnerAnd8OnEveryShow) {
    GameHarness h(playScene({{"GunIndex", 5}}));
    settle(h);
    rd::SceneObject* shot = fire(h);
    ASSERT_NE(shot, nullptr);
    rd::RigidBody* body = shot->get<rd::RigidBody>();
    // The runner's speed is added to the shot's own, and 8 is the upward part. The second throw is
    // compared with the same value, so the runner's speed must not change in between.
    const rd::Vec2 thrown{shot->get<FireBound>()->speed + PlayerMover::playerMove.get()->playerSpeed, 8};
    EXPECT_EQ(body->velocity(), thrown);
    h.step(20);
    ASSERT_TRUE(shot->activeSelf());
    // Without a changed velocity here, the check after the second shot couldn't tell a new throw
    // from a leftover one.
    ASSERT_NE(body->velocity(), thrown);

    h.engine().setTimeScale(0);
    h.step();
    EXPECT_FALSE(shot->activeSelf());
    h.engine().setTimeScale(1);

    // The shot hidden by the standstill is drawn again, so this same body has to be given its
    // starting velocity anew.
    ASSERT_EQ(fire(h), shot);
    EXPECT_TRUE(shot->activeSelf());
    EXPECT_EQ(body->velocity(), thrown);
}

// However fast the run has grown, a bomb lands ahead of the runner and rolls
// on ahead: thrown at a pace of the world's own, it fell behind within a minute.
TEST(Shots, ABouncingShotLandsAheadOfTheRunnerAtEveryPace) {
    for (float pace : {6.0f, 9.0f, 15.0f}) {
        SCOPED_TRACE("runner speed " + std::to_string(pace));
        GameHarness h(playScene({{"GunIndex", 5}}));
        settle(h);
        h.calm();
        PlayerMover::playerMove.get()->playerSpeed = pace;
        h.step(30);
        rd::SceneObject* shot = fire(h);
        ASSERT_NE(shot, nullptr);
        // The lead over the runner is measured, not the place in the world: a second later it must
        // have grown by more than one unit, at each of the three speeds.
        const float from = shot->position().x - runner()->position().x;
        h.step(60);
        ASSERT_TRUE(shot->activeSelf());
        EXPECT_GT(shot->position().x - runner()->position().x, from + 1);
    }
}

TEST(Shots, AFlyingShotStandsStillAndStaysShownWhileTheGameStandsStill) {
    GameHarness h(playScene({{"GunIndex", 1}}));
    settle(h);
    rd::SceneObject* shot = fire(h);
    ASSERT_NE(shot, nullptr);
    h.step(2);
    h.engine().setTimeScale(0);
    rd::Vec3 at = shot->position();
    // Frames still run at time scale 0, so this is sixty chances to move or to be hidden, as a
    // bouncing shot would be.
    h.step(60);
    EXPECT_TRUE(shot->activeSelf());
    EXPECT_EQ(shot->position(), at);
    h.engine().setTimeScale(1);
    h.step();
    EXPECT_GT(shot->position().x, at.x);
}

TEST(Shots, AFlashKillsAZombieThatItsPictureCovers) {
    // These three guns fire the three variants of the flash.
    for (int gun : {0, 4, 8}) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness h(playScene({{"GunIndex", gun}}));
        settle(h);
        h.calm();
        rd::SceneObject* flash = fire(h);
        ASSERT_NE(flash, nullptr);
        h.step();
        ASSERT_TRUE(flash->activeSelf());
        rd::Rect picture = flash->get<rd::SpriteRenderer>()->bounds();
        // Three quarters of the way along the picture, its body across the middle.
        rd::SceneObject* zombie =
            cloneAt(h, "zombie", {picture.x + 0.75f * picture.w, picture.y + picture.h / 2 - 0.55f, 0});
        // Read before the steps, so the check below counts this one kill whatever the scene
        // counted earlier.
        int kills = GameManager::_GameManager.get()->killNumber;
        h.step(2);
        EXPECT_FALSE(zombie->activeSelf());
        EXPECT_EQ(GameManager::_GameManager.get()->killNumber, kills + 1);
    }
}

// A spike broken by the laser takes the whole flash back to the pool, so the
// next flash drawn still has its hit area and kills.
TEST(Shots, AFlashThatBrokeASpikeStillKillsOnItsNextUse) {
    GameHarness h(playScene({{"GunIndex", 8}}));
    settle(h);
    h.calm(true);
    const std::vector<rd::SceneObject*> spikes = spikesInPlay<Skipe>(h);
    ASSERT_FALSE(spikes.empty()) << "the play scene has no spike to break";
    rd::SceneObject* spike = spikes.front();
    rd::SceneObject* flash = fire(h);
    ASSERT_NE(flash, nullptr);
    h.step();
    rd::Rect picture = flash->get<rd::SpriteRenderer>()->bounds();
    spike->setActive(true);
    // Set inside the picture, a little past its middle, so that the flash is what breaks it.
    spike->setPosition({picture.x + 0.6f * picture.w, picture.y + picture.h / 2, 0});
    h.step(2);
    EXPECT_FALSE(spike->activeInHierarchy());
    EXPECT_FALSE(flash->activeSelf());
    // The hit areas must still be children of the hidden flash; if the spike had taken one away,
    // the next use would have nothing to hit with.
    for (const char* area : {"Near", "Beam", "Laser"}) EXPECT_NE(flash->find(area), nullptr) << area;

    h.press("GameManager.FinishShoot");
    h.step();
    rd::SceneObject* again = fire(h);
    // Has to be the same object: a newly made flash would kill the zombie and hide the loss of a
    // hit area on the old one.
    ASSERT_EQ(again, flash) << "the pool gives back the same flash";
    h.step();
    // The runner has moved since the first shot, so the old bounds would put the zombie in the
    // wrong place.
    picture = again->get<rd::SpriteRenderer>()->bounds();
    rd::SceneObject* zombie =
        cloneAt(h, "zombie", {picture.x + 0.75f * picture.w, picture.y + picture.h / 2 - 0.55f, 0});
    h.step(2);
    EXPECT_FALSE(zombie->activeSelf());
}
