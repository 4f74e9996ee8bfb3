// Guns won from question blocks, the timed guns' countdown and recharge, and
// flight with the flying guns, on the real play scene.
#include <gtest/gtest.h>

#include <string>

#include "pickups/spikes.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "run/game_manager.h"
#include "weapons/gun_time.h"
#include "weapons/shot_pool.h"
#include "weapons/shots.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

namespace {

// Painted by hand on the hearts of lost lives; a heart that later reads kWhole was therefore
// restored by the game, not left over from the start of the scene.
constexpr rd::Color kSpent{85, 255, 255, 85};
constexpr rd::Color kWhole{255, 255, 255, 255};

std::string textOf(const rd::Ref<rd::SceneObject>& label) {
    return label.get()->find("Text")->get<rd::WorldText>()->text;
}

rd::Color heartColour(GameHarness& h, int n) {
    return h.find("HUD/Lives/Heart" + std::to_string(n))->get<rd::Image>()->color;
}

// Compares every holder's own switch with the index, so a second holder left on fails as surely as
// the wanted one being off.
void expectOnlyHolderShown(int gun) {
    const auto& holders = GameManager::_GameManager.get()->gunObj;
    for (size_t i = 0; i < holders.size(); ++i)
        EXPECT_EQ(holders[i].get()->activeSelf(), static_cast<int>(i) == gun) << "holder " << i;
}

// Turns the top edge of the screen into a world height and goes 2.8 units below it. The camera is
// read afresh on each call, so callers must not keep the value across frames. The flight test
// compares with it exactly, so this arithmetic has to give the same float as the game's.
float ceilingNow() {
    return rd::Camera::main()->screenToWorld(rd::Vec2{0, static_cast<float>(rd::Screen::height())}).y - 2.8f;
}

}  // namespace

TEST(GunBlock, ItPausesClearsTheFieldDrawsAnotherGunOrALifeAndResumesWhenTheRevealEnds) {
    struct Row {
        int lives, inHand, firstDraw;
        bool gun;  // a gun is handed over (else a life)
    };
    // The draws run from 1 to 9: 1 to 8 are guns and 9 is a life. Only the first draw is fixed, so
    // where it can't be granted the result is known only as a range.
    const Row rows[] = {
        {3, 3, 3, true},   // the gun in hand is drawn again
        {3, 0, 9, true},   // a life at full lives becomes a gun
        {2, 0, 9, false},  // the third life back
        {1, 0, 9, false},  // the second life back
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("lives " + std::to_string(row.lives) + ", gun " + std::to_string(row.inHand) + ", draw " +
                     std::to_string(row.firstDraw));
        GameHarness h(playScene({{"GunIndex", row.inHand}}));
        settle(h);
        h.calm(true);
        GameManager* gm = GameManager::_GameManager.get();
        PlayerMover* pm = PlayerMover::playerMove.get();
        // Must differ from the 7.5 expected at the end, or that last check would pass without the
        // speed being touched.
        pm->playerSpeed = 9.5f;  // a run that has sped up

        // In play when the block is opened: a zombie, a bird, a fireball and the spikes.
        rd::Vec3 ahead = rd::Camera::main()->screenToWorld(rd::Vec2{1150, 300});
        rd::SceneObject* zombie = cloneAt(h, "zombie", ahead);
        rd::SceneObject* bird = cloneAt(h, "bird", ahead + rd::Vec3{0, 3, 0});
        rd::SceneObject* fireball = cloneAt(h, "fireball", ahead + rd::Vec3{-6, 3, 0});
        h.step();
        std::vector<rd::SceneObject*> field = {zombie, bird, fireball};
        for (rd::SceneObject* o : spikesInPlay<Skipe>(h)) field.push_back(o);
        // Three objects were cloned, so a count above three proves that at least one spike is in
        // the list too. The loop below then proves that each was shown; without that, finding them
        // hidden later would mean nothing.
        ASSERT_GT(field.size(), 3u);
        for (rd::SceneObject* o : field) ASSERT_TRUE(o->activeSelf()) << o->name();

        // Writing the field doesn't repaint the hearts, so the loop does it: one life spends
        // hearts 2 and 3, two lives spend heart 3, and at three lives the loop doesn't run.
        gm->life = row.lives;
        for (int n = row.lives + 1; n <= 3; ++n)
            h.find("HUD/Lives/Heart" + std::to_string(n))->get<rd::Image>()->setColor(kSpent);
        rd::SceneObject* block = blockOnRunner(h, "block");
        // The draw has to be fixed before the step, because the runner opens the block within that
        // single frame.
        nextDrawWillBe(row.firstDraw, 1, 10);
        h.step();

        EXPECT_EQ(h.engine().timeScale(), 0.0f);
        EXPECT_FALSE(block->activeSelf());
        for (rd::SceneObject* o : field) EXPECT_FALSE(o->activeSelf()) << o->name();
        EXPECT_TRUE(h.find("HUD/Frozen")->activeSelf());
        int drawn = PlayerGetGun::randomGun;
        if (row.gun) {
            // For the first row this forces a second draw, since 3 is in hand. The lower bound
            // also rules out gun 0, which is not a prize.
            EXPECT_NE(drawn, row.inHand);
            EXPECT_GE(drawn, 1);
            EXPECT_LE(drawn, 8);
            EXPECT_EQ(h.settings().getInt("GunIndex"), drawn);
            expectOnlyHolderShown(drawn);
            EXPECT_EQ(gm->life, row.lives);
        } else {
            EXPECT_EQ(drawn, 9);
            EXPECT_EQ(h.settings().getInt("GunIndex"), row.inHand);
            expectOnlyHolderShown(row.inHand);
            // The heart to be whole again is the one numbered like the new life count: from two
            // lives it is heart 3, from one it is heart 2.
            EXPECT_EQ(gm->life, row.lives + 1);
            EXPECT_EQ(heartColour(h, row.lives + 1), kWhole);
        }

        // The reveal shows what was won while the world stands still.
        rd::SceneObject* reveal = h.find("Main Camera/Reveal");
        EXPECT_TRUE(reveal->activeSelf());
        h.step();
        GuneffSpr* picture = h.find("Main Camera/Reveal/Won")->get<GuneffSpr>();
        // Draws start at 1 and the pictures at 0, hence the minus one: gun 3 shows slot 2 and a
        // life, drawn as 9, shows slot 8.
        EXPECT_EQ(h.find("Main Camera/Reveal/Won")->get<rd::SpriteRenderer>()->sprite,
                  picture->gunSpr.at(static_cast<size_t>(drawn - 1)));
        rd::Vec3 frozenAt = runner()->position();
        // Starts at 1 for the step already taken above. The frame that ends the reveal has the
        // time scale back at 1 and isn't counted, and the limit of 600 keeps a reveal that hangs
        // from hanging the test.
        int frozenFrames = 1;
        while (frozenFrames < 600 && reveal->activeSelf()) {
            h.step();
            if (h.engine().timeScale() == 0) ++frozenFrames;
        }
        EXPECT_GT(frozenFrames, 30);
        EXPECT_FALSE(reveal->activeSelf());
        EXPECT_EQ(h.engine().timeScale(), 1.0f);
        EXPECT_FALSE(h.find("HUD/Frozen")->activeSelf());
        // Exact equality, so the runner may not move even on the frame that lets the world go
        // again.
        EXPECT_EQ(runner()->position().x, frozenAt.x);

        // The block is gone, so the runner has left it.
        h.step();
        EXPECT_EQ(pm->playerSpeed, 7.5f);
    }
}

TEST(TimedGuns, AWonGun2LastsExactly35PressesWhileTheEquippedGunsCountdownWaits) {
    GameHarness h(playScene({{"GunIndex", 7}}));
    settle(h);
    h.calm();
    GameManager* gm = GameManager::_GameManager.get();
    ASSERT_TRUE(gm->objCountDown.get()->activeSelf());
    ASSERT_NO_FATAL_FAILURE(winFromBlock(h, 2));
    EXPECT_TRUE(gm->obj1.get()->activeSelf());
    EXPECT_EQ(textOf(gm->obj1), "35");
    EXPECT_FALSE(gm->objCountDown.get()->activeSelf());

    // After press n the label reads 35 - n: press 34 leaves \"1\" and press 35 puts gun 7 back.
    // The shot is checked on that last press as well, since it must still come from the won gun.
    for (int press = 1; press <= 35; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        ASSERT_TRUE(h.press("GameManager.StartShoot"));
        rd::SceneObject* shot = GameManager::obj2.get();
        ASSERT_NE(shot, nullptr);
        EXPECT_NE(shot->get<FireFly>(), nullptr);
        EXPECT_EQ(FireFly::fireFlyIndex, 1);
        ASSERT_TRUE(h.press("GameManager.FinishShoot"));
        if (press < 35) {
            EXPECT_EQ(h.settings().getInt("GunIndex"), 2);
            EXPECT_EQ(textOf(gm->obj1), std::to_string(35 - press));
            EXPECT_FALSE(gm->objCountDown.get()->activeSelf());
        }
        h.step(10);
    }
    EXPECT_EQ(h.settings().getInt("GunIndex"), 7);
    expectOnlyHolderShown(7);
    EXPECT_FALSE(gm->obj1.get()->activeSelf());
    EXPECT_TRUE(gm->objCountDown.get()->activeSelf());
    // Ten frames have passed since the last press, fewer than the 30 that one count takes, so a
    // countdown started afresh still reads 25.
    EXPECT_EQ(textOf(gm->objCountDown), "25");
}

TEST(TimedGuns, AnEquippedGun7CountsDown12AndAHalfSecondsThenRechargesAndCountsAgain) {
    GameHarness h(playScene({{"GunIndex", 7}}));
    // A single step instead of settle: the countdown starts on this frame, and further frames here
    // would shift all the counts below.
    h.step();
    h.calm();
    GameManager* gm = GameManager::_GameManager.get();
    // Shown by the gun's holder on its first frame, the run's first.
    ASSERT_TRUE(gm->objCountDown.get()->activeSelf());
    EXPECT_EQ(textOf(gm->objCountDown), "25");
    // Each count lasts 30 frames, half a second. The label is read one frame before the change and
    // again on it: in round 1 it is 25 after 29 frames and 24 after the 30th, and round 24 ends at
    // 1.
    for (int step = 1; step < 25; ++step) {
        h.step(29);
        EXPECT_EQ(textOf(gm->objCountDown), std::to_string(26 - step));
        h.step();
        EXPECT_EQ(textOf(gm->objCountDown), std::to_string(25 - step)) << step;
    }
    h.step(29);
    ASSERT_TRUE(gm->objCountDown.get()->activeSelf());  // 12.5 s less a frame
    EXPECT_FALSE(gm->obj3.get()->activeSelf());
    EXPECT_EQ(h.settings().getInt("CanFly"), 0);
    // The 750th frame, 25 counts of 30, ends the countdown and shows the recharge at once. The gun
    // stays in hand, and CanFly, whatever its name suggests, is 1 for as long as the gauge
    // refills.
    h.step();
    EXPECT_FALSE(gm->objCountDown.get()->activeSelf());
    EXPECT_EQ(h.settings().getInt("GunIndex"), 7);
    EXPECT_EQ(h.settings().getInt("CanFly"), 1);
    ASSERT_TRUE(gm->obj3.get()->activeSelf());

    rd::Image* gauge = gm->obj3.get()->get<Restore>()->restore.get();
    float last = gauge->fillAmount;
    int frames = 0;
    // A gauge that gains 1/300 every three frames needs 900 to fill from empty, so 1200 leaves
    // room to end by itself. The fill is compared on the closing frame too, so it may not drop
    // back there. CanFly is read only while the gauge is shown, as both change together at the
    // end.
    while (frames < 1200 && gm->obj3.get()->activeSelf()) {
        h.step();
        ++frames;
        EXPECT_GE(gauge->fillAmount, last);
        last = gauge->fillAmount;
        if (gm->obj3.get()->activeSelf()) {
            EXPECT_EQ(h.settings().getInt("CanFly"), 1);
        }
    }
    // A fifth of a frame's time every 0.05 s: 15 s at 60 frames a second.
    EXPECT_NEAR(frames, 900, 6);
    EXPECT_FALSE(gm->obj3.get()->activeSelf());
    EXPECT_EQ(h.settings().getInt("CanFly"), 0);
    EXPECT_TRUE(gm->objCountDown.get()->activeSelf());
    EXPECT_EQ(textOf(gm->objCountDown), "25");
}

TEST(Flight, AJumpWithAFlyingGunClimbsToTheCeilingAndTheReleasedJumpEndsIt) {
    for (int gun : {7, 8}) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness h(playScene({{"GunIndex", gun}}));
        settle(h);
        h.calm();
        rd::SceneObject* character = runner();
        ASSERT_TRUE(h.press("GameManager.Jump", 17));
        float y = character->position().y;
        int frames = 0;
        // The ceiling is worked out again for each frame, and the height may not fall on the way
        // up. Reaching 300 frames means that the runner didn't get there.
        while (frames < 300 && character->position().y < ceilingNow()) {
            h.step();
            ++frames;
            EXPECT_GE(character->position().y, y);
            y = character->position().y;
        }
        ASSERT_LT(frames, 300);
        // Half a second at the ceiling: the height must match exactly while the runner still moves
        // forward.
        for (int i = 0; i < 30; ++i) {
            float x = character->position().x;
            h.step();
            EXPECT_EQ(character->position().y, ceilingNow());
            EXPECT_EQ(character->position().z, 0.0f);
            EXPECT_GT(character->position().x, x);
        }

        ASSERT_TRUE(h.press("GameManager.PlayerDown"));
        h.step(30);
        EXPECT_FALSE(PlayerMover::playerMove.get()->body()->isKinematic());
        EXPECT_LT(character->position().y, ceilingNow() - 1);
    }
}

// A flying gun won in a run takes off on the first press of the jump button,
// as an equipped one does, and the release brings the runner down again.
TEST(Flight, TheFirstJumpPressAfterWinningAFlyingGunFlies) {
    for (int gun : {7, 8}) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        // Gun 0 is not a flying gun, so whatever lets the runner take off has to come from the gun
        // won below.
        GameHarness h(playScene({{"GunIndex", 0}}));
        settle(h);
        h.calm();
        ASSERT_NO_FATAL_FAILURE(winFromBlock(h, gun));
        settle(h);
        rd::SceneObject* character = runner();
        // The key is held down here, unlike the direct call in the test above, so the path from
        // the keyboard is covered along with the flight.
        rd::Input::keyDown(rd::Key::Up);
        // A negative result means that the condition didn't come true within 300 frames, which is
        // why the check is for zero or more.
        int frames = h.stepUntil([&] { return character->position().y >= ceilingNow(); }, 300);
        EXPECT_GE(frames, 0) << "it climbs to the ceiling while the button is held";
        EXPECT_TRUE(PlayerMover::playerMove.get()->body()->isKinematic());
        rd::Input::keyUp(rd::Key::Up);
        h.step(30);
        EXPECT_FALSE(PlayerMover::playerMove.get()->body()->isKinematic());
        EXPECT_LT(character->position().y, ceilingNow() - 1);
        EXPECT_TRUE(PlayerMover::playerMove.get()->animator.get()->enabled()) << "running again";
    }
}
