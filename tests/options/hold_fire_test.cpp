// Hold to fire: a held fire control fires four times a second of the world's
// time, every shot a press of its own (its sound, the won gun's count, the
// hint); without the option a held control fires once, as ever.
#include <gtest/gtest.h>

#include "audio/audio_players.h"
#include "options/options.h"
#include "platform/audio.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/gun_time.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// One-shots of the shotgun's sound (gun 0, effects slot 1) since the log was cleared.
int shotgunShots() {
    const std::string clip = AudioEff::audioEff.get()->soundEff.at(1)->name();
    int n = 0;
    for (const rd::AudioRequest& r : rd::Audio::requests())
        n += r.clip == clip && r.kind == rd::AudioRequest::Kind::OneShot;
    return n;
}

}  // namespace

TEST(HoldFire, AHeldControlFiresFourTimesASecondOfTheWorldsTime) {
    struct Case {
        int holdFire, gameSpeed;
        bool pad;
        int shots;  // in two real seconds held
    } cases[] = {
        {0, 100, false, 1}, {1, 100, false, 9}, {1, 100, true, 9}, {1, 50, false, 5}, {0, 50, true, 1},
    };
    for (const Case& c : cases) {
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = {{options::kHoldFire, c.holdFire}, {options::kGameSpeed, c.gameSpeed}, {"jumpTut", 1}};
        GameHarness h(o);
        h.step();
        h.calm();
        h.step();
        rd::Audio::clearRequests();
        if (c.pad) rd::Input::gamepadDown(2);  // the gamepad's X
        else rd::Input::keyDown(rd::Key::X);
        h.step(121);
        EXPECT_EQ(shotgunShots(), c.shots) << c.holdFire << " " << c.gameSpeed << " " << c.pad;
        if (c.pad) rd::Input::gamepadUp(2);
        else rd::Input::keyUp(rd::Key::X);
        h.step(60);
        EXPECT_EQ(shotgunShots(), c.shots) << "after the release";
    }
}

// The repeated shots are presses: the fire hint goes with the first and a won
// gun counts every one of them down.
TEST(HoldFire, EveryRepeatedShotCountsDownAWonGunAndTheHintGoesWithTheFirst) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{options::kHoldFire, 1}, {"fireTut", 0}};
    GameHarness h(o);
    h.step();
    h.calm();
    GameManager* gm = GameManager::_GameManager.get();
    gm->obj1.get()->setActive(true);
    GunTime* counter = GunTime::thisGuntime.get();
    ASSERT_NE(counter, nullptr);
    counter->ShotTime = 35;
    ASSERT_TRUE(h.find("HUD/FireHint")->activeInHierarchy());
    rd::Input::keyDown(rd::Key::X);
    h.step(61);  // the press and four more
    EXPECT_EQ(counter->ShotTime, 30);
    EXPECT_EQ(h.settings().getInt("fireTut"), 1);
    EXPECT_FALSE(h.find("HUD/FireHint")->activeInHierarchy());
    rd::Input::keyUp(rd::Key::X);
    h.step();
}
