// The main menu and the new-game panel on the real menu scene: what the first
// frames show and store, the choices reaching the run, the stored sound
// switch, and the panels played with keys and a gamepad.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include "audio/audio_players.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "support/harness.h"
#include "world/enemy_generate.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// The list is taken by value and moved into the options, so a caller can pass a braced list of key
// and value pairs, or nothing for a store with no seeded keys.
GameHarness::Options menuScene(std::vector<std::pair<std::string, int>> settings = {}) {
    GameHarness::Options o;
    o.scene = "NewGame";
    o.settings = std::move(settings);
    return o;
}

// Paths of the choices are built from this root, such as "Menu/NewGamePanel/Board" + "/Boss" +
// "/Focus".
constexpr const char* kBoard = "Menu/NewGamePanel/Board";

// An image without a sprite gives an empty name, so the comparison in expectLooks reports a
// mismatch instead of reading through null. The choice and its Picture must exist in the scene.
std::string pictureOf(GameHarness& h, const std::string& choice) {
    const rd::Sprite* s = h.find(std::string(kBoard) + "/" + choice + "/Picture")->get<rd::Image>()->sprite;
    return s ? s->name : "";
}

// The x scale stands for the whole size; y and z are not looked at.
float scaleOf(GameHarness& h, const std::string& choice) {
    return h.find(std::string(kBoard) + "/" + choice)->localScale().x;
}

// The new-game panel as the player sees it: which character and mode are drawn chosen.
struct Looks {
    // Each choice has its own flag, so a pair can also be both false, for a panel where nothing of
    // that pair is chosen.
    bool boy, girl, normal, boss;
};

// Checks size and picture together: with boy set, "Boy" must have scale 1.5 and the sprite
// "menu/choice_boy_on"; with it clear, scale 1.0 and "menu/choice_boy_off".
void expectLooks(GameHarness& h, Looks l) {
    auto expectOne = [&](const char* choice, const char* picture, bool chosen) {
        SCOPED_TRACE(choice);
        EXPECT_EQ(scaleOf(h, choice), chosen ? 1.5f : 1.0f);
        EXPECT_EQ(pictureOf(h, choice), std::string("menu/choice_") + picture + (chosen ? "_on" : "_off"));
    };
    expectOne("Boy", "boy", l.boy);
    expectOne("Girl", "girl", l.girl);
    expectOne("Normal", "normal", l.normal);
    expectOne("Boss", "boss", l.boss);
    // The background follows the mode, so with neither mode chosen there is no name to expect and
    // the check is left out.
    if (l.normal || l.boss) {
        const rd::Sprite* bg = h.find(kBoard)->get<rd::Image>()->sprite;
        // A failed ASSERT returns from this helper, not from the test that called it; here it
        // keeps the next line from reading a null sprite.
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->name, l.boss ? "menu/newgame_bg_boss" : "menu/newgame_bg_normal");
    }
}

// An object whose parent is hidden counts as hidden, and so does a path that finds nothing.
bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

}  // namespace

// Opens the panel once on each of three stores and compares the settings in memory, the store left
// on the disk, the looks and the log.
TEST(NewGamePanel, FirstOpeningChoosesWhatTheStoreHoldsAndSavesIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> stored;
        // In the damaged row the settings still read 5 and -2 while the disk has neither key.
        // Seeded settings therefore do not reach the disk by themselves, and a key found there was
        // saved by opening the panel.
        bool saved;  // both keys on the disk afterwards
        int player, mode;
        // Expected just for the fresh store, where opening the panel falls to player 0.
        bool logsBoy;
    };
    const Case cases[] = {
        {"fresh store", {}, true, 0, 0, true},
        {"girl in boss mode", {{"SelectedPlayer", 1}, {"ModeSelected", 1}}, true, 1, 1, false},
        {"damaged values", {{"SelectedPlayer", 5}, {"ModeSelected", -2}}, false, 5, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h(menuScene(c.stored));
        h.step();
        // The capture starts before the press so that it covers both the press and the panel's
        // first frame. The echo is off for just that stretch and is back on before the checks.
        rd::LogCapture log;
        rd::Log::setEcho(false);
        ASSERT_TRUE(h.press("MenuManager.NewGame"));
        h.step();  // the panel's first frame
        rd::Log::setEcho(true);
        EXPECT_TRUE(shown(h, "Menu/NewGamePanel"));
        EXPECT_FALSE(shown(h, "Menu/Main"));
        EXPECT_EQ(h.settings().getInt("SelectedPlayer"), c.player);
        EXPECT_EQ(h.settings().getInt("ModeSelected"), c.mode);
        std::map<std::string, int> disk = rdtest::storeAfterAKill(h);
        // Counted before any lookup with [], which would insert a missing key as 0, the very value
        // the fresh store expects.
        EXPECT_EQ(disk.count("SelectedPlayer"), c.saved ? 1u : 0u);
        EXPECT_EQ(disk.count("ModeSelected"), c.saved ? 1u : 0u);
        if (c.saved) {
            EXPECT_EQ(disk["SelectedPlayer"], c.player);
            EXPECT_EQ(disk["ModeSelected"], c.mode);
            // Turns the stored numbers into flags: player 1 and mode 1 give {false, true, false,
            // true}, the girl and the boss mode.
            expectLooks(h, {c.player == 0, c.player == 1, c.mode == 0, c.mode == 1});
        } else {
            // Nothing chosen: the buttons keep the scene's looks.
            EXPECT_EQ(scaleOf(h, "Boy"), 1.0f);
            EXPECT_EQ(scaleOf(h, "Boss"), 1.0f);
        }
        EXPECT_EQ(log.contains("Boy"), c.logsBoy);
    }
}

TEST(NewGamePanel, AChoiceIsSavedAtOnceAndStillShownWhenThePanelOpensAgain) {
    GameHarness h(menuScene());
    h.step();
    h.press("MenuManager.NewGame");
    h.step();
    ASSERT_TRUE(h.press("NewGame.GirlSelect"));
    ASSERT_TRUE(h.press("NewGame.BossMode"));
    // Read straight after the two presses, with no step() between them, and before Back, so
    // leaving the panel cannot be what saved the choices.
    std::map<std::string, int> disk = rdtest::storeAfterAKill(h);
    EXPECT_EQ(disk["SelectedPlayer"], 1);
    EXPECT_EQ(disk["ModeSelected"], 1);
    expectLooks(h, {false, true, false, true});
    ASSERT_TRUE(h.press("NewGame.Back"));
    h.step();
    EXPECT_TRUE(shown(h, "Menu/Main"));
    EXPECT_FALSE(shown(h, "Menu/NewGamePanel"));
    h.press("MenuManager.NewGame");
    h.step(2);
    // Girl and boss are both the opposite of what a fresh store opens with, so a panel that fell
    // back to its defaults would fail here.
    expectLooks(h, {false, true, false, true});
}

TEST(NewGamePanel, PlayGoesThroughTheShopToARunOfTheChosenCharacterAndMode) {
    struct Case {
        const char* mode;
        bool boss;
    };
    for (Case c : {Case{"NormalMode", false}, Case{"BossMode", true}}) {
        SCOPED_TRACE(c.mode);
        // "enterexit" starts at 1 so that the 0 read after Play shows it was really reset on the
        // way to the shop.
        GameHarness h(menuScene({{"enterexit", 1}}));
        h.step();
        h.press("MenuManager.NewGame");
        h.step();
        h.press("NewGame.GirlSelect");
        h.press(std::string("NewGame.") + c.mode);
        ASSERT_TRUE(h.press("NewGame.Play"));
        h.step();
        ASSERT_EQ(h.engine().sceneName(), "Shop") << "the shop scene comes at once";
        EXPECT_EQ(h.settings().getInt("enterexit"), 0);
        h.step();
        ASSERT_TRUE(h.press("ShopManager.Play1"));
        // The shop must be there after one frame, but the run gets up to 120. A negative result
        // means the scene did not come in that time.
        ASSERT_GE(h.stepUntil([&] { return h.engine().sceneName() == "GamePlay"; }, 120), 0);
        h.step(2);
        ASSERT_NE(PlayerMover::playerMove.get(), nullptr);
        EXPECT_EQ(PlayerMover::playerMove.get()->whichPlayer, 1);
        EnemyGenerate* spawner = EnemyGenerate::genzb.get();
        ASSERT_NE(spawner, nullptr);
        rd::SceneObject* boss = spawner->obj1.get();
        // In normal mode a missing boss object and an inactive one are equally good; boss mode
        // needs one that is there and active.
        EXPECT_EQ(boss && boss->activeInHierarchy(), c.boss);
    }
}

TEST(MainMenu, FirstFrameShowsOnlyTheMainPanelAndAppliesTheStoredSoundSwitch) {
    struct Case {
        int sound;
        // A stored 0 gives full volume and 1 gives silence; 3 is neither, so the volume set below
        // must survive.
        float volume;  // 0.5: left as the source had it
        bool onShown, offShown;
    };
    for (Case c : {Case{0, 1, true, false}, Case{1, 0, false, true}, Case{3, 0.5f, true, false}}) {
        SCOPED_TRACE("Sound " + std::to_string(c.sound));
        GameHarness h(menuScene({{"Sound", c.sound}}));
        ASSERT_NE(Sfx::effectsSource(), nullptr);
        // Half volume is a value neither switch position gives, so a source the menu left alone
        // can be told from one it set. It has to be set before the first step, which applies the
        // switch.
        Sfx::effectsSource()->setVolume(0.5f);
        // Whatever the scene was saved with.
        for (const char* p : {"Menu/NewGamePanel", "Menu/Shop", "Menu/Exchange"}) h.find(p)->setActive(true);
        // Every panel now stands opposite to what is expected, so the checks below pass only if
        // the first frame puts them right.
        h.find("Menu/Main")->setActive(false);
        h.step();
        EXPECT_TRUE(shown(h, "Menu/Main"));
        for (const char* p : {"Menu/NewGamePanel", "Menu/Shop", "Menu/Exchange"}) EXPECT_FALSE(shown(h, p)) << p;
        EXPECT_EQ(Sfx::effectsSource()->volume(), c.volume);
        // The music source keeps full volume in all three cases: the Sound switch must not reach
        // it.
        EXPECT_EQ(Sfx::musicSource()->volume(), 1.0f);
        // Looks at each button's own active flag, whatever its parents' state.
        EXPECT_EQ(h.find("Menu/Main/SoundOn")->activeSelf(), c.onShown);
        EXPECT_EQ(h.find("Menu/Main/SoundOff")->activeSelf(), c.offShown);
    }
}

// Arrows (or the d-pad) move the focus, Enter (or A) chooses, Escape (or B)
// goes back: the main menu, the new-game panel in it and the shop over it.
TEST(MenuKeys, KeysAndTheGamepadWorkTheMainMenuTheNewGamePanelAndTheShop) {
    // Each device gets a new harness, so choices stored in the keyboard pass cannot satisfy the
    // gamepad pass.
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "gamepad" : "keyboard");
        GameHarness h(menuScene());
        h.step();
        auto choose = [&] { pad ? h.tapPad(SDL_CONTROLLER_BUTTON_A) : h.tap(rd::Key::Return); };
        auto back = [&] { pad ? h.tapPad(SDL_CONTROLLER_BUTTON_B) : h.tap(rd::Key::Escape); };
        // The new-game button is where the focus starts.
        choose();
        ASSERT_TRUE(shown(h, "Menu/NewGamePanel"));
        EXPECT_FALSE(shown(h, "Menu/Main"));
        h.step();
        ASSERT_TRUE(h.focusWithArrows(std::string(kBoard) + "/Boss", pad));
        EXPECT_TRUE(shown(h, std::string(kBoard) + "/Boss/Focus"));
        choose();
        EXPECT_EQ(h.settings().getInt("ModeSelected"), 1);
        ASSERT_TRUE(h.focusWithArrows(std::string(kBoard) + "/Girl", pad));
        EXPECT_FALSE(shown(h, std::string(kBoard) + "/Boss/Focus")) << "one focus mark at a time";
        choose();
        EXPECT_EQ(h.settings().getInt("SelectedPlayer"), 1);
        back();
        EXPECT_FALSE(shown(h, "Menu/NewGamePanel"));
        ASSERT_TRUE(shown(h, "Menu/Main"));
        ASSERT_TRUE(h.focusWithArrows("Menu/Main/Shop", pad));
        choose();
        ASSERT_TRUE(shown(h, "Menu/Shop"));
        h.step();
        ASSERT_TRUE(h.focusWithArrows("Menu/Shop/Board/Back", pad));
        // The walk to Back just succeeded, so a failure here means the menu button is out of
        // reach, not that the arrows do nothing.
        EXPECT_FALSE(h.focusWithArrows("Menu/Main/NewGame", pad)) << "the shop over the menu keeps the focus";
        back();
        EXPECT_FALSE(shown(h, "Menu/Shop"));
        EXPECT_TRUE(shown(h, "Menu/Main"));
        // This shop is a panel inside the menu scene, unlike the "Shop" scene that Play loads, so
        // opening and closing it must not change the scene.
        EXPECT_EQ(h.engine().sceneName(), "NewGame");
        ASSERT_TRUE(h.focusWithArrows("Menu/Main/MoreCoins", pad));
        choose();
        EXPECT_TRUE(shown(h, "Menu/Exchange"));
    }
}

TEST(MenuKeys, TheSwitchesShowTheFocusAndTurnOnEnter) {
    GameHarness h(menuScene());
    h.step();
    ASSERT_TRUE(h.focusWithArrows("Menu/Main/SoundOn"));
    h.tap(rd::Key::Return);
    // A stored 1 means the switch is off, which is why the Off object is the one shown afterwards;
    // Music below works the same way.
    EXPECT_EQ(h.settings().getInt("Sound"), 1);
    EXPECT_TRUE(shown(h, "Menu/Main/SoundOff"));
    ASSERT_TRUE(h.focusWithArrows("Menu/Main/MusicOn"));
    h.tap(rd::Key::Return);
    EXPECT_EQ(h.settings().getInt("Music"), 1);
    EXPECT_TRUE(shown(h, "Menu/Main/MusicOff"));
}
