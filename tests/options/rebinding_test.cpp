// Rebinding: jump, fire and pause on a key or a gamepad button of the player's
// choice, which then works while the layout's own does not; a key another
// action or the menus have is refused with the reason; the hints name what is
// bound; and a press caught for rebinding reaches nothing else.
#include <gtest/gtest.h>

#include "audio/audio_players.h"
#include "options/bindings.h"
#include "options/options.h"
#include "platform/audio.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;
using bindings::Action;

namespace {

GameHarness::Options run() {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{"jumpTut", 1}, {"fireTut", 1}};
    return o;
}

int oneShotsOf(const rd::AudioClip* clip) {
    int n = 0;
    for (const rd::AudioRequest& r : rd::Audio::requests())
        n += clip && r.clip == clip->name() && r.kind == rd::AudioRequest::Kind::OneShot;
    return n;
}

// Presses a key or a gamepad button for one frame, lets go, and says whether
// the action happened.
bool does(GameHarness& h, Action action, bool pad, int code) {
    AudioEff* eff = AudioEff::audioEff.get();
    rd::Audio::clearRequests();
    if (pad) rd::Input::gamepadDown(code);
    else rd::Input::keyDown(rd::Key(code));
    h.step();
    if (pad) rd::Input::gamepadUp(code);
    else rd::Input::keyUp(rd::Key(code));
    h.step();
    bool done = false;
    switch (action) {
        case Action::Jump: done = oneShotsOf(eff->soundEff.at(0)) > 0; break;
        case Action::Fire: done = oneShotsOf(eff->soundEff.at(1)) > 0; break;
        case Action::Pause: done = h.find("HUD/Pause")->activeSelf(); break;
    }
    if (action == Action::Pause && done) {
        h.press("GameManager.Resume");
        h.step();
    }
    h.step(30);  // back on the ground
    return done;
}

}  // namespace

TEST(Rebinding, TheChosenKeyDoesTheActionAndTheLayoutsOwnNoLonger) {
    struct Case {
        Action action;
        bool pad;
        int layout, chosen;
    } cases[] = {
        {Action::Jump, false, int(rd::Key::Up), int(rd::Key::W)},
        {Action::Jump, false, int(rd::Key::Space), int(rd::Key::W)},
        {Action::Fire, false, int(rd::Key::X), int(rd::Key::J)},
        {Action::Pause, false, int(rd::Key::Escape), int(rd::Key::P)},
        {Action::Jump, true, int(rd::PadButton::A), int(rd::PadButton::B)},
        {Action::Fire, true, int(rd::PadButton::X), int(rd::PadButton::RightShoulder)},
        {Action::Pause, true, int(rd::PadButton::Start), int(rd::PadButton::Back)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(bindings::actionName(c.action)) + (c.pad ? " pad " : " key ") +
                     std::to_string(c.chosen));
        GameHarness h(run());
        h.step();
        h.calm();
        h.step(30);
        EXPECT_TRUE(does(h, c.action, c.pad, c.layout));
        EXPECT_FALSE(does(h, c.action, c.pad, c.chosen));
        ASSERT_TRUE(c.pad ? bindings::bindPad(c.action, c.chosen) : bindings::bindKey(c.action, c.chosen));
        h.step();  // the run's buttons take it with the frame
        EXPECT_TRUE(does(h, c.action, c.pad, c.chosen));
        EXPECT_FALSE(does(h, c.action, c.pad, c.layout));
        bindings::reset();
        h.step();
        EXPECT_TRUE(does(h, c.action, c.pad, c.layout));
    }
}

// A key of the player's own jumps again on every landing while held, as Space does.
TEST(Rebinding, AHeldJumpKeyOfTheirOwnJumpsOnEveryLanding) {
    GameHarness h(run());
    h.step();
    h.calm();
    h.step(30);
    ASSERT_TRUE(bindings::bindKey(Action::Jump, int(rd::Key::W)));
    rd::Audio::clearRequests();
    rd::Input::keyDown(rd::Key::W);
    int jumps = 0;
    bool wasUp = false;
    for (int i = 0; i < 240; ++i) {
        h.step();
        const bool up = PlayerMover::playerMove.get()->body()->velocity().y > 1;
        jumps += up && !wasUp;
        wasUp = up;
    }
    rd::Input::keyUp(rd::Key::W);
    EXPECT_GE(jumps, 3);
}

TEST(Rebinding, AKeyAnotherActionOrTheMenusHaveIsRefusedWithTheReason) {
    GameHarness h(run());
    h.step();
    struct Case {
        Action action;
        bool pad;
        int code;
        const char* refusal;  // "" when it binds
    } cases[] = {
        {Action::Fire, false, int(rd::Key::Space), "SPACE is JUMP already"},
        {Action::Fire, false, int(rd::Key::Up), "UP is JUMP already"},
        {Action::Jump, false, int(rd::Key::X), "X is FIRE already"},
        {Action::Jump, false, int(rd::Key::Escape), "ESC is PAUSE already"},
        {Action::Fire, false, int(rd::Key::Return), "ENTER is kept for the menus"},
        {Action::Fire, false, int(rd::Key::F11), "F11 is kept for the menus"},
        {Action::Pause, false, int(rd::Key::Escape), ""},
        {Action::Fire, false, int(rd::Key::LeftCtrl), ""},
        {Action::Fire, true, int(rd::PadButton::A), "A is JUMP already"},
        {Action::Jump, true, int(rd::PadButton::Start), "START is PAUSE already"},
        {Action::Jump, true, int(rd::PadButton::Y), ""},
    };
    for (const Case& c : cases) {
        const std::string why = c.pad ? bindings::padRefusal(c.action, c.code) : bindings::keyRefusal(c.action, c.code);
        EXPECT_EQ(why, c.refusal) << bindings::actionName(c.action) << " " << c.code;
        const bool bound = c.pad ? bindings::bindPad(c.action, c.code) : bindings::bindKey(c.action, c.code);
        EXPECT_EQ(bound, why.empty());
        bindings::reset();
    }
    // The layout's own key is stored as none of the player's; once jump has a
    // key of its own, Space and Up are free for fire.
    EXPECT_TRUE(bindings::bindKey(Action::Pause, int(rd::Key::Escape)));
    EXPECT_EQ(h.settings().getInt(options::kBindPauseKey), 0);
    ASSERT_TRUE(bindings::bindKey(Action::Jump, int(rd::Key::W)));
    EXPECT_TRUE(bindings::bindKey(Action::Fire, int(rd::Key::Space)));
    EXPECT_EQ(bindings::keyRefusal(Action::Pause, int(rd::Key::Space)), "SPACE is FIRE already");
}

TEST(Rebinding, TheHintsNameTheKeysAndButtonsAsBound) {
    GameHarness::Options o;
    o.scene = "GamePlay";  // both hints showing
    GameHarness h(o);
    h.step(2);
    auto text = [&](const char* path) { return h.find(path)->get<rd::TextLabel>()->text; };
    EXPECT_TRUE(h.find("HUD/JumpHint/Keys")->activeSelf());
    EXPECT_EQ(text("HUD/FireHint/Keys/Key"), "X");
    bindings::bindKey(Action::Jump, int(rd::Key::W));
    bindings::bindKey(Action::Fire, int(rd::Key::LeftCtrl));
    bindings::bindPad(Action::Jump, int(rd::PadButton::B));
    h.step();
    EXPECT_FALSE(h.find("HUD/JumpHint/Keys")->activeSelf());
    EXPECT_TRUE(h.find("HUD/JumpHint/Key")->activeSelf());
    EXPECT_EQ(text("HUD/JumpHint/Key/Key"), "W");
    EXPECT_EQ(text("HUD/FireHint/Keys/Key"), "L CTRL");
    EXPECT_EQ(text("HUD/JumpHint/Pad/Button"), "B");
    EXPECT_EQ(text("HUD/FireHint/Pad/Button"), "X");
}

// While a key is being chosen, the press goes to the chooser only: the fire
// key fires nothing and Escape pauses nothing, and their releases neither.
TEST(Rebinding, APressCaughtForRebindingReachesNothingElse) {
    GameHarness h(run());
    h.step();
    h.calm();
    h.step(30);
    for (rd::Key k : {rd::Key::X, rd::Key::Escape}) {
        rd::Audio::clearRequests();
        rd::Input::captureNextPress();
        EXPECT_TRUE(rd::Input::capturing());
        rd::Input::keyDown(k);
        h.step();
        EXPECT_FALSE(rd::Input::capturing());
        rd::Input::Press got;
        ASSERT_TRUE(rd::Input::takeCapturedPress(got));
        EXPECT_EQ(got.device, rd::Input::Device::Keyboard);
        EXPECT_EQ(got.code, int(k));
        EXPECT_FALSE(rd::Input::takeCapturedPress(got));
        rd::Input::keyUp(k);
        h.step();
        EXPECT_EQ(oneShotsOf(AudioEff::audioEff.get()->soundEff.at(1)), 0);
        EXPECT_FALSE(h.find("HUD/Pause")->activeSelf());
        EXPECT_FALSE(h.find("HUD/Fire")->get<rd::Button>()->isHeld());
    }
    // The next press is the game's again.
    EXPECT_TRUE(does(h, Action::Fire, false, int(rd::Key::X)));
}
