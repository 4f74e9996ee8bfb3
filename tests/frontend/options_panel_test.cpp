// The Options panel on the real scenes: opened from the main menu and the
// pause panel by touch, keys and gamepad, closed by its button or by going
// back; its rows switch and step their options in the store (a switch keeps
// the focus), its key caps bind the next key or button or say why not, and
// its editor drags the touch controls to a new place.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "options/options.h"
#include "platform/camera.h"
#include "platform/ui.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

GameHarness::Options inScene(const std::string& scene) {
    GameHarness::Options o;
    o.scene = scene;
    o.settings = {{"jumpTut", 1}, {"fireTut", 1}};
    return o;
}

bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

std::string text(GameHarness& h, const std::string& path) { return h.find(path)->get<rd::TextLabel>()->text; }

// Where each scene keeps its panel and the button that opens it; in a run the
// pause panel comes first.
struct Place {
    const char* scene;
    const char* panel;
    const char* opener;
    std::function<void(GameHarness&)> reach;
};
const Place kPlaces[] = {
    {"NewGame", "Menu/Options", "Menu/Main/Options", [](GameHarness& h) { h.step(5); }},
    {"GamePlay", "HUD/Options", "HUD/Pause/Board/Options",
     [](GameHarness& h) {
         h.step(5);
         h.calm();
         h.tap(rd::Key::Escape);
         h.step(5);
     }},
};

}  // namespace

TEST(OptionsPanel, OpensFromTheMenuAndThePauseByTouchKeysAndGamepadAndClosesGoingBack) {
    enum Way { Touch, Keys, Pad };
    for (const Place& p : kPlaces)
        for (Way way : {Touch, Keys, Pad}) {
            SCOPED_TRACE(std::string(p.scene) + " by " + (way == Touch ? "touch" : way == Keys ? "keys" : "gamepad"));
            GameHarness h(inScene(p.scene));
            p.reach(h);
            ASSERT_TRUE(shown(h, p.opener));
            if (way == Touch) {
                ASSERT_TRUE(h.tapOn(p.opener));
            } else {
                ASSERT_TRUE(h.focusWithArrows(p.opener, way == Pad));
                if (way == Keys) h.tap(rd::Key::Return);
                else h.tapPad(int(rd::PadButton::A));
            }
            h.step(2);
            ASSERT_TRUE(shown(h, p.panel));
            EXPECT_TRUE(shown(h, std::string(p.panel) + "/Board/PlayPage"));
            // Keys and the gamepad move over the panel now, and go back from it.
            if (way == Touch) {
                ASSERT_TRUE(h.tapOn(std::string(p.panel) + "/Board/Close"));
            } else {
                ASSERT_TRUE(h.focusWithArrows(std::string(p.panel) + "/Board/KeysTab", way == Pad));
                if (way == Keys) h.tap(rd::Key::Return);
                else h.tapPad(int(rd::PadButton::A));
                EXPECT_TRUE(shown(h, std::string(p.panel) + "/Board/KeysPage"));
                if (way == Keys) h.tap(rd::Key::Escape);
                else h.tapPad(int(rd::PadButton::B));
            }
            h.step(2);
            EXPECT_FALSE(shown(h, p.panel));
            EXPECT_TRUE(shown(h, p.opener)) << "back where it was opened";
            if (std::string(p.scene) == "GamePlay") {
                EXPECT_EQ(rd::Time::timeScale(), 0.0f) << "still paused";
            }
        }
}

// Each row changes its option in steps, within its range, and shows it; a
// switch pressed with Enter keeps the focus.
TEST(OptionsPanel, RowsSwitchAndStepTheirOptionsWithinTheirRanges) {
    struct Press {
        const char* tab;
        const char* button;  // under the panel's board
        int times;
        const char* key;
        int value;
        const char* shows;
    } presses[] = {
        {"PlayTab", "PlayPage/HoldFire/Switch", 1, options::kHoldFire, 1, "ON"},
        {"PlayTab", "PlayPage/HoldFire/Switch", 2, options::kHoldFire, 1, "ON"},
        {"PlayTab", "PlayPage/GameSpeed/Less", 2, options::kGameSpeed, 80, "80%"},
        {"PlayTab", "PlayPage/GameSpeed/Less", 9, options::kGameSpeed, 50, "50%"},
        {"PlayTab", "PlayPage/GameSpeed/More", 7, options::kGameSpeed, 100, "100%"},
        {"PlayTab", "PlayPage/CalmFlashes/Switch", 1, options::kCalmFlashes, 1, "ON"},
        {"PlayTab", "PlayPage/TextSize/More", 3, options::kTextSize, 150, "150%"},
        {"SoundTab", "SoundPage/Music/Less", 3, options::kMusicVolume, 70, "70"},
        {"SoundTab", "SoundPage/Effects/Less", 12, options::kEffectsVolume, 0, "0"},
        {"SoundTab", "SoundPage/Ghost/Switch", 1, options::kGhost, 0, "OFF"},
        {"TouchTab", "TouchPage/Size/Less", 1, options::kTouchScale, 75, "75%"},
        {"TouchTab", "TouchPage/Size/More", 5, options::kTouchScale, 150, "150%"},
        {"TouchTab", "TouchPage/Opacity/Less", 8, options::kTouchOpacity, 30, "30%"},
        {"TouchTab", "TouchPage/Swap/Switch", 1, options::kTouchSwap, 1, "ON"},
    };
    GameHarness h(inScene("NewGame"));
    h.step(5);
    h.tapOn("Menu/Main/Options");
    const std::string board = "Menu/Options/Board/";
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(p.button) + " x" + std::to_string(p.times));
        ASSERT_TRUE(h.tapOn(board + p.tab));
        for (int i = 0; i < p.times; ++i) ASSERT_TRUE(h.tapOn(board + p.button));
        EXPECT_EQ(options::get(p.key), p.value);
        const std::string row = std::string(p.button).substr(0, std::string(p.button).rfind('/'));
        EXPECT_EQ(text(h, board + row + "/Value"), p.shows);
    }
    // A value stored off the panel's steps goes to the next step.
    options::set(options::kMusicVolume, 37);
    h.tapOn(board + "SoundTab");
    h.tapOn(board + "SoundPage/Music/More");
    EXPECT_EQ(options::get(options::kMusicVolume), 40);
    // With keys: a switch keeps the focus as it flips.
    ASSERT_TRUE(h.focusWithArrows(board + "PlayTab"));
    h.tap(rd::Key::Return);
    ASSERT_TRUE(h.focusWithArrows(board + "PlayPage/CalmFlashes/Switch"));
    h.tap(rd::Key::Return);
    EXPECT_EQ(options::get(options::kCalmFlashes), 0);
    ASSERT_NE(h.focusedButton(), nullptr);
    EXPECT_EQ(h.focusedButton()->object(), h.find(board + "PlayPage/CalmFlashes/Switch"));
    // And with the gamepad: the daily run's ghost comes back on.
    ASSERT_TRUE(h.focusWithArrows(board + "SoundTab", true));
    h.tapPad(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(h.focusWithArrows(board + "SoundPage/Ghost/Switch", true));
    h.tapPad(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(options::get(options::kGhost), 1);
    EXPECT_EQ(text(h, board + "SoundPage/Ghost/Value"), "ON");
}

// A key cap waits for the next press: a free key is bound and named, one
// another action or the menus have is refused with the reason, a press of the
// wrong kind is turned away; the gamepad's caps take gamepad buttons.
TEST(OptionsPanel, KeyCapsBindTheNextPressOrSayWhyNot) {
    GameHarness h(inScene("NewGame"));
    h.step(5);
    h.tapOn("Menu/Main/Options");
    const std::string keys = "Menu/Options/Board/KeysPage/";
    h.tapOn("Menu/Options/Board/KeysTab");
    EXPECT_EQ(text(h, keys + "Jump/Key/Name"), "SPACE / UP");
    struct Choice {
        const char* cap;
        bool pad;
        int code;
        const char* answer;
        const char* key;
        int stored;
    } choices[] = {
        {"Fire/Key", false, int(rd::Key::J), "FIRE is on J now", options::kBindFireKey, int(rd::Key::J)},
        {"Jump/Key", false, int(rd::Key::J), "J is FIRE already", options::kBindJumpKey, 0},
        {"Jump/Key", false, int(rd::Key::Return), "ENTER is kept for the menus", options::kBindJumpKey, 0},
        {"Jump/Key", false, int(rd::PadButton::Y), "That was a gamepad button: choose again and press a key",
         options::kBindJumpKey, 0},
        {"Pause/Pad", true, int(rd::PadButton::Back), "PAUSE is on BACK now", options::kBindPausePad,
         int(rd::PadButton::Back) + 1},
        {"Jump/Pad", true, int(rd::PadButton::Back), "BACK is PAUSE already", options::kBindJumpPad, 0},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.cap);
        ASSERT_TRUE(h.tapOn(keys + c.cap));
        EXPECT_EQ(text(h, keys + c.cap + "/Name"), "...");
        EXPECT_TRUE(rd::Input::capturing());
        const bool fromPad = std::string(c.answer).find("That was a gamepad") != std::string::npos || (c.pad);
        if (fromPad) h.tapPad(c.code);
        else h.tap(rd::Key(c.code));
        EXPECT_EQ(text(h, keys + "Message"), c.answer);
        EXPECT_EQ(h.settings().getInt(c.key), c.stored);
        EXPECT_TRUE(shown(h, "Menu/Options")) << "nothing else took the press";
    }
    EXPECT_EQ(text(h, keys + "Fire/Key/Name"), "J");
    EXPECT_EQ(text(h, keys + "Pause/Pad/Name"), "BACK");
    h.tapOn(keys + "Reset");
    EXPECT_EQ(h.settings().getInt(options::kBindFireKey), 0);
    EXPECT_EQ(text(h, keys + "Fire/Key/Name"), "X");
}

// In the editor a finger drags a control; where it lets go is stored, and a
// control dragged onto the other stops short of it.
TEST(OptionsPanel, TheEditorDragsTheTouchControlsAndStoresWhereTheyAreLetGo) {
    GameHarness h(inScene("NewGame"));
    h.step(5);
    h.tapOn("Menu/Main/Options");
    h.tapOn("Menu/Options/Board/TouchTab");
    h.tapOn("Menu/Options/Board/TouchPage/Move");
    ASSERT_TRUE(shown(h, "Menu/Options/Editor"));
    EXPECT_FALSE(shown(h, "Menu/Options/Board"));
    auto rectOf = [&](const char* path) { return h.find(path)->get<rd::LayoutRect>()->currentScreenRect(); };
    auto drag = [&](const char* path, rd::Vec2 by) {
        const rd::Rect r = rectOf(path);
        rd::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
        rd::Input::touchDown(4, at);
        h.step();
        for (int i = 1; i <= 10; ++i) {
            rd::Input::touchMove(4, {at.x + by.x * float(i) / 10, at.y + by.y * float(i) / 10});
            h.step();
        }
        rd::Input::touchUp(4, {at.x + by.x, at.y + by.y});
        h.step(2);
    };
    drag("Menu/Options/Editor/Jump", {200, 100});
    EXPECT_NEAR(h.settings().getInt(options::kTouchJumpX), 200, 2);
    EXPECT_NEAR(h.settings().getInt(options::kTouchJumpY), 100, 2);
    // Fire dragged right across onto jump: it stops at jump's side.
    drag("Menu/Options/Editor/Fire", {-1200, 100});
    const rd::Rect jumpHit = h.find("Menu/Options/Editor/Jump")->get<rd::Button>()->currentHitRect();
    const rd::Rect fireHit = h.find("Menu/Options/Editor/Fire")->get<rd::Button>()->currentHitRect();
    EXPECT_GE(fireHit.x, jumpHit.right() - 1);
    EXPECT_GT(h.settings().getInt(options::kTouchFireX), 500);
    h.tapOn("Menu/Options/Editor/Reset");
    EXPECT_EQ(h.settings().getInt(options::kTouchJumpX), 0);
    EXPECT_EQ(h.settings().getInt(options::kTouchFireX), 0);
    h.tapOn("Menu/Options/Editor/Done");
    EXPECT_TRUE(shown(h, "Menu/Options/Board"));
}
