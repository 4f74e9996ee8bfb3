// The jump and fire hints on the real play scene: every way of jumping and of
// firing a player has clears its own hint and stores that it was learnt.
#include <SDL2/SDL_gamecontroller.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/input.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;

namespace {

bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

rd::Vec2 middleOf(GameHarness& h, const std::string& path) {
    rd::Rect r = h.find(path)->get<rd::LayoutRect>()->currentScreenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

void clickOn(GameHarness& h, const std::string& path) {
    rd::Vec2 at = middleOf(h, path);
    rd::Input::mouseDown(at);
    h.step();
    rd::Input::mouseUp(at);
    h.step();
}

struct Way {
    const char* name;
    std::function<void(GameHarness&)> use;
};

// Each way of one action, on a fresh store: its own hint goes and its key is
// stored, the other hint stays as it was.
void checkWays(const std::vector<Way>& ways, const char* hint, const char* key, const char* otherHint,
               const char* otherKey) {
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        GameHarness h(playScene());
        settle(h);
        ASSERT_TRUE(shown(h, hint));
        ASSERT_EQ(h.settings().getInt(key), 0);
        w.use(h);
        EXPECT_EQ(h.settings().getInt(key), 1);
        EXPECT_FALSE(shown(h, hint));
        EXPECT_TRUE(shown(h, otherHint));
        EXPECT_EQ(h.settings().getInt(otherKey), 0);
    }
}

}  // namespace

TEST(Hints, EveryWayOfJumpingClearsTheJumpHintAndStoresJumpTut) {
    checkWays({{"a finger on the jump button", [](GameHarness& h) { ASSERT_TRUE(h.tapOn("HUD/Jump")); }},
               {"the mouse on the jump button", [](GameHarness& h) { clickOn(h, "HUD/Jump"); }},
               {"Space", [](GameHarness& h) { h.tap(rd::Key::Space); }},
               {"Space, in the air",
                [](GameHarness& h) {
                    // Off the ground without a jump press: Space jumps nothing, the hint still goes.
                    rundown::PlayerMover* pm = rundown::PlayerMover::playerMove.get();
                    pm->Jump(pm->playerJumpForce);
                    h.step(8);
                    ASSERT_FALSE(pm->isGround);
                    h.tap(rd::Key::Space);
                }},
               {"Up", [](GameHarness& h) { h.tap(rd::Key::Up); }},
               {"a gamepad's A", [](GameHarness& h) { h.tapPad(SDL_CONTROLLER_BUTTON_A); }}},
              "HUD/JumpHint", "jumpTut", "HUD/FireHint", "fireTut");
}

TEST(Hints, EveryWayOfFiringClearsTheFireHintAndStoresFireTut) {
    checkWays({{"a finger on the fire button", [](GameHarness& h) { ASSERT_TRUE(h.tapOn("HUD/Fire")); }},
               {"the mouse on the fire button", [](GameHarness& h) { clickOn(h, "HUD/Fire"); }},
               {"X", [](GameHarness& h) { h.tap(rd::Key::X); }},
               {"a gamepad's X", [](GameHarness& h) { h.tapPad(SDL_CONTROLLER_BUTTON_X); }}},
              "HUD/FireHint", "fireTut", "HUD/JumpHint", "jumpTut");
}
