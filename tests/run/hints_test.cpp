// The jump and fire hints on the real play scene: every way of jumping and of
// firing a player has clears its own hint and stores that it was learnt, and
// the hints show the controls of whatever the player pressed last.
#include <SDL2/SDL_gamecontroller.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "support/temp_dir.h"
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

// Presses that do nothing in a run but say which device the player holds.
TEST(Hints, TheFacesShowTheControlsOfWhatThePlayerPressedLast) {
    auto face = [](GameHarness& h, const char* hint) {
        std::string out;
        for (const char* f : {"Touch", "Keys", "Pad"})
            if (shown(h, std::string(hint) + "/" + f)) out += out.empty() ? f : std::string("+") + f;
        return out;
    };
    struct Step {
        const char* what;
        std::function<void(GameHarness&)> press;
        const char* desktop;      // the face on a desktop's screen
        const char* touchScreen;  // on a phone's
    };
    const Step steps[] = {
        {"the run's start, nothing pressed yet", [](GameHarness&) {}, "Keys", "Touch"},
        {"the mouse, on no button", [](GameHarness& h) { clickOn(h, "HUD/Distance"); }, "Keys", "Touch"},
        {"a gamepad's Y", [](GameHarness& h) { h.tapPad(SDL_CONTROLLER_BUTTON_Y); }, "Pad", "Pad"},
        {"the mouse again", [](GameHarness& h) { clickOn(h, "HUD/Distance"); }, "Keys", "Touch"},
        {"a finger, on no button", [](GameHarness& h) { ASSERT_TRUE(h.tapOn("HUD/Distance")); }, "Touch", "Touch"},
        {"a key", [](GameHarness& h) { h.tap(rd::Key::F1); }, "Keys", "Keys"},
    };
    for (bool touchScreen : {false, true}) {
        SCOPED_TRACE(touchScreen ? "a touch screen" : "a desktop");
        rd::Input::setTouchFirst(touchScreen);
        GameHarness h(playScene());
        // The faces are right from the first frame the hints are drawn.
        h.step();
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.press(h);
            const char* want = touchScreen ? s.touchScreen : s.desktop;
            EXPECT_EQ(face(h, "HUD/JumpHint"), want);
            EXPECT_EQ(face(h, "HUD/FireHint"), want);
        }
        EXPECT_EQ(h.settings().getInt("jumpTut"), 0) << "none of these was a jump";
        EXPECT_EQ(h.settings().getInt("fireTut"), 0);
    }
    rd::Input::setTouchFirst(false);
}

// The face a hint shows is part of the run's state: a recording holds the
// presses it follows, and its replay shows the same faces frame by frame.
TEST(Hints, ARunPlayedWithAPadAFingerAndKeysReplaysWithTheSameFaces) {
    rdtest::TempDir data, other;
    const std::string rec = data.file("run.rec");
    auto play = [&](std::vector<std::string> more, const std::string& out) {
        std::vector<std::string> args = {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--print-state-hash", "10"};
        args.insert(args.end(), more.begin(), more.end());
        return rdtest::runProgram(RUNDOWN_GAME_BIN, args, data.file(out));
    };
    auto hashes = [&](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(data.read(out));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("frame ", 0) == 0) lines.push_back(line);
        return lines;
    };
    auto recorded =
        play({"--scene", "GamePlay", "--seed", "3", "--frames", "200", "--record", rec, "--data-dir", data.path(),
              "--do", "40:pad:y", "--do", "80:tap:HUD/Distance", "--do", "120:press:F1", "--do", "122:release:F1"},
             "recorded.txt");
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    auto replayed = play({"--replay", rec, "--data-dir", other.path()}, "replayed.txt");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(data.read("run.rec").find(" paddown "), std::string::npos);
    ASSERT_EQ(hashes("recorded.txt").size(), 20u);
    EXPECT_EQ(hashes("recorded.txt"), hashes("replayed.txt"));
}
