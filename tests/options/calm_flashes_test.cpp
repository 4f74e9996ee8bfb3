// Calmer flashes, measured on the drawn frames: with the option the map
// change fades rather than wipes and jumps (its brightest change from one
// frame to the next stays small), the injury overlay rises and fades softly,
// and no effect (the injury, shots of the brightest guns fired ten times a
// second, kill blasts) flashes any part of the screen more than three times a
// second. Without it the harsh changes are there to be measured.
#include <gtest/gtest.h>

#include <functional>

#include "options/options.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "support/flashes.h"
#include "support/harness.h"
#include "world/item_generate.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

struct Effect {
    const char* name;
    uint64_t seed;  // 12 starts in the desert, the brightest theme; 8 in the city at dusk
    int gun;
    std::function<void(GameHarness&, rdtest::FlashMeter&)> play;
    double harshChange;  // without the option, at least this between two frames (0: no harsh change to find)
    double calmChange;   // with it, at most this
};

void mapChange(GameHarness& h, rdtest::FlashMeter& m) {
    ScoreManager* s = ScoreManager::scoreMan.get();
    h.stepUntil([&] { return s->untilChange < 0.1; }, 60 * 40);
    m.step(150);  // the whole change and what follows it
}

void hurtThreeTimesASecond(GameHarness& h, rdtest::FlashMeter& m) {
    Demo::indexMap1 = 3;  // snow: the overlay's red shows most on white
    h.step(30);
    for (int i = 0; i < 6; ++i) {
        setActive(GameManager::_GameManager.get()->bgInjury, true);
        m.step(20);
    }
}

void fireTenTimesASecond(GameHarness& h, rdtest::FlashMeter& m) {
    for (int i = 0; i < 30; ++i) {
        h.press("GameManager.StartShoot");
        m.step(3);
        h.press("GameManager.FinishShoot");
        m.step(3);
    }
}

void blastsTenTimesASecond(GameHarness&, rdtest::FlashMeter& m) {
    const rd::Vec3 at = GameManager::_GameManager.get()->obj.get()->position() + rd::Vec3{3, 0.5f, 0};
    for (int i = 0; i < 30; ++i) {
        setActive(ItemGenerate::item.get()->GenIceBroken(at), true);
        m.step(6);
    }
}

}  // namespace

TEST(CalmFlashes, NoEffectFlashesMoreThanThreeTimesASecondAndTheMapChangeFades) {
    const Effect effects[] = {
        {"the map change in the desert", 12, 0, mapChange, 0.3, 0.06},
        {"the map change at dusk", 8, 0, mapChange, 0.15, 0.06},
        {"three hurts a second in the snow", 8, 0, hurtThreeTimesASecond, 0.15, 0.05},
        {"the ray gun ten times a second", 8, 4, fireTenTimesASecond, 0, 0.06},
        {"the laser ten times a second", 8, 8, fireTenTimesASecond, 0, 0.06},
        {"the shotgun ten times a second", 8, 0, fireTenTimesASecond, 0, 0.06},
        {"kill blasts ten times a second", 8, 2, blastsTenTimesASecond, 0, 0.06},
    };
    for (const Effect& e : effects)
        for (int calm : {0, 1}) {
            SCOPED_TRACE(std::string(e.name) + (calm ? ", calmer flashes" : ", as ever"));
            GameHarness::Options o;
            o.scene = "GamePlay";
            o.width = 640;
            o.height = 360;
            o.seed = e.seed;
            o.settings = {{options::kCalmFlashes, calm}, {"GunIndex", e.gun}, {"jumpTut", 1}, {"fireTut", 1}};
            GameHarness h(o);
            h.step(2);
            // Nothing comes to end the run; the item spawner stays for its
            // effects, but places nothing.
            ItemGenerate* items = ItemGenerate::item.get();
            ASSERT_NE(items, nullptr);
            items->cancelRepeat();
            rd::SceneObject* keep = items->object();
            keep->setName("Effects pool");
            h.calm();
            h.step(10);
            rdtest::FlashMeter meter(h);
            ASSERT_TRUE(meter.ok());
            e.play(h, meter);
            EXPECT_GT(meter.frames(), 100);
            if (calm) {
                EXPECT_LE(meter.mostFlashesInASecond(), 3);
                EXPECT_LE(meter.brightestChange(), e.calmChange);
            } else if (e.harshChange > 0) {
                EXPECT_GE(meter.brightestChange(), e.harshChange);
            }
        }
}

// The calm injury overlay is gentle enough to make no flash at all, even on snow.
TEST(CalmFlashes, TheCalmInjuryOverlayMakesNoFlash) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.width = 640;
    o.height = 360;
    o.seed = 8;
    o.settings = {{options::kCalmFlashes, 1}, {"jumpTut", 1}, {"fireTut", 1}};
    GameHarness h(o);
    h.step(2);
    h.calm();
    rdtest::FlashMeter meter(h);
    hurtThreeTimesASecond(h, meter);
    EXPECT_EQ(meter.mostFlashesInASecond(), 0);
}
