// The menus and panels played with keys and a gamepad on the real scenes: the
// arrows go to the nearest button that way, a switch keeps the focus when it
// shows its other state, Escape on the main menu asks before the game quits,
// and a gun just bought hands the focus to its equip button.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include <functional>
#include <string>

#include "platform/ui.h"
#include "player/player_mover.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

GameHarness::Options inScene(const std::string& scene, std::vector<std::pair<std::string, int>> settings = {}) {
    GameHarness::Options o;
    o.scene = scene;
    o.settings = std::move(settings);
    o.settings.push_back({"jumpTut", 1});
    o.settings.push_back({"fireTut", 1});
    return o;
}

bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

rd::Button* buttonAt(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o ? o->get<rd::Button>() : nullptr;
}

std::string nameOf(rd::Button* b) { return b ? b->object()->name() : "(none)"; }

rd::Rect rectOf(rd::Button* b) { return b->object()->get<rd::LayoutRect>()->currentScreenRect(); }

}  // namespace

TEST(MenuKeys, ArrowsGoToTheNearestButtonThatWayOnEveryPanel) {
    struct Move {
        const char* from;
        rd::Key key;
        const char* to;  // "" for "the focus stays"
    };
    struct Panel {
        const char* name;
        const char* scene;
        const char* root;  // the paths below are under it
        std::function<void(GameHarness&)> open;
        std::vector<Move> moves;
    };
    const Panel panels[] = {
        {"main menu", "NewGame", "Menu/Main/", [](GameHarness& h) { h.step(); },
         {{"NewGame", rd::Key::Down, "MoreCoins"},
          {"Shop", rd::Key::Up, "NewGame"},
          {"Shop", rd::Key::Left, "Runs"},
          {"Runs", rd::Key::Left, ""},
          {"Runs", rd::Key::Up, "NewGame"},
          {"FreeGold", rd::Key::Left, "MoreCoins"},
          {"MoreCoins", rd::Key::Right, "FreeGold"},
          {"SoundOn", rd::Key::Right, "MusicOn"},
          {"MusicOn", rd::Key::Down, "FreeGold"}}},
        {"new-game panel", "NewGame", "Menu/NewGamePanel/Board/",
         [](GameHarness& h) {
             h.step();
             h.press("MenuManager.NewGame");
             h.step(2);
         },
         {{"Boy", rd::Key::Right, "Girl"},
          {"Boy", rd::Key::Down, "Normal"},
          {"Girl", rd::Key::Right, "Play"},
          // The chosen boy, drawn larger, stands over the middle of the three modes.
          {"Boss", rd::Key::Up, "Boy"},
          {"Daily", rd::Key::Up, "Girl"},
          {"Boss", rd::Key::Right, "Daily"},
          {"Daily", rd::Key::Right, "Play"},
          // Of the two rows beside it, the lower one's first choice lies nearer.
          {"Back", rd::Key::Right, "Normal"},
          {"Play", rd::Key::Left, "Girl"}}},
        {"exchange", "NewGame", "Menu/Exchange/Board/",
         [](GameHarness& h) {
             h.step();
             h.press("MenuManager.MoreCoin");
             h.step(2);
         },
         {{"Offer0", rd::Key::Down, "Offer1"},
          // Above the top offer only the two corner buttons, which it reaches
          // under: the first as the eye reads.
          {"Offer0", rd::Key::Up, "Back"},
          {"Offer2", rd::Key::Up, "Offer1"},
          {"Offer1", rd::Key::Left, "Back"},
          {"Offer1", rd::Key::Right, "Play"},
          {"Offer2", rd::Key::Down, ""}}},
        {"pause", "GamePlay", "HUD/Pause/Board/",
         [](GameHarness& h) {
             h.step(30);
             h.tap(rd::Key::Escape);
         },
         {{"Retry", rd::Key::Right, "Resume"},
          {"Resume", rd::Key::Left, "Retry"},
          // The wide shop button lies under all three, but for the options
          // button beside it, which is nearer the right one.
          {"Retry", rd::Key::Down, "Shop"},
          {"Menu", rd::Key::Down, "Options"},
          {"Shop", rd::Key::Right, "Options"},
          {"Options", rd::Key::Left, "Shop"},
          {"Shop", rd::Key::Up, "Resume"},
          {"Resume", rd::Key::Up, ""}}},
        {"results", "GamePlay", "HUD/Results/Board/",
         [](GameHarness& h) {
             h.step(30);
             rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
             rd::Vec3 p = runner->position();
             runner->setPosition({p.x, p.y - 40, p.z});
             h.step();
         },
         {{"Retry", rd::Key::Right, "Menu"},
          {"Shop", rd::Key::Left, "Menu"},
          {"Menu", rd::Key::Up, ""},
          {"Menu", rd::Key::Down, ""}}},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        GameHarness h(inScene(panel.scene));
        panel.open(h);
        for (const Move& m : panel.moves) {
            const std::string from = std::string(panel.root) + m.from;
            SCOPED_TRACE(std::string(m.from) + " -> " + (*m.to ? m.to : "(stays)"));
            ASSERT_TRUE(h.focusWithArrows(from)) << "the panel is shown and " << from << " is reachable";
            h.tap(m.key);
            EXPECT_EQ(nameOf(h.focusedButton()), *m.to ? m.to : m.from);
        }
    }
}

// Whatever the shop's grid, left and right go along a row of tiles and down
// goes down a column: from each tile, to the nearest tile that shares its row
// (or column) that way.
TEST(MenuKeys, TheShopsTilesAreWalkedRowByRowAndColumnByColumn) {
    GameHarness h(inScene("Shop", {{"coinAchived", 1000}}));
    h.step();
    const std::string items = "Shop Canvas/Shop/Board/List/Items";
    std::vector<rd::Button*> tiles;
    for (rd::SceneObject* o : h.find(items)->children())
        if (rd::Button* b = o->get<rd::Button>()) tiles.push_back(b);
    ASSERT_GE(tiles.size(), 10u);
    int checked = 0;
    for (rd::Button* t : tiles) {
        for (rd::Key key : {rd::Key::Left, rd::Key::Right, rd::Key::Down}) {
            ASSERT_TRUE(h.focusWithArrows(items + "/" + t->object()->name()));
            // Geometry read after the walk, which may have scrolled the list.
            const rd::Rect r0 = rectOf(t);
            const bool sideways = key != rd::Key::Down;
            const float sign = key == rd::Key::Left ? -1.f : 1.f;
            rd::Button* want = nullptr;
            float wantDistance = 0;
            for (rd::Button* o : tiles) {
                if (o == t) continue;
                const rd::Rect r = rectOf(o);
                const bool shares = sideways ? (r.y < r0.top() && r0.y < r.top()) : (r.x < r0.right() && r0.x < r.right());
                const float along = sideways ? sign * (r.x - r0.x) : r0.y - r.y;
                if (shares && along > 1 && (!want || along < wantDistance)) {
                    want = o;
                    wantDistance = along;
                }
            }
            if (!want) continue;
            SCOPED_TRACE(t->object()->name() + (key == rd::Key::Left ? " left" : key == rd::Key::Right ? " right" : " down"));
            h.tap(key);
            EXPECT_EQ(nameOf(h.focusedButton()), nameOf(want));
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Pressing a switch keeps the focus on it, on the object that now stands in
// its place; the new-game choices keep it as they grow.
TEST(MenuKeys, ASwitchPressedKeepsTheFocus) {
    struct Press {
        const char* button;
        const char* focusAfter;
        const char* key;
        int value;
    };
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "gamepad" : "keyboard");
        GameHarness h(inScene("NewGame"));
        h.step();
        auto choose = [&] { pad ? h.tapPad(SDL_CONTROLLER_BUTTON_A) : h.tap(rd::Key::Return); };
        const Press main[] = {
            {"Menu/Main/SoundOn", "Menu/Main/SoundOff", "Sound", 1},
            {"Menu/Main/SoundOff", "Menu/Main/SoundOn", "Sound", 0},
            {"Menu/Main/MusicOn", "Menu/Main/MusicOff", "Music", 1},
            {"Menu/Main/MusicOff", "Menu/Main/MusicOn", "Music", 0},
        };
        for (const Press& p : main) {
            SCOPED_TRACE(p.button);
            if (h.focusedButton() != buttonAt(h, p.button)) {
                ASSERT_TRUE(h.focusWithArrows(p.button, pad));
            }
            choose();
            EXPECT_EQ(h.settings().getInt(p.key), p.value);
            EXPECT_EQ(h.focusedButton(), buttonAt(h, p.focusAfter));
        }
        h.press("MenuManager.NewGame");
        h.step(2);
        const std::string board = "Menu/NewGamePanel/Board/";
        const Press choices[] = {
            {"Girl", "Girl", "SelectedPlayer", 1},
            {"Boy", "Boy", "SelectedPlayer", 0},
            {"Boss", "Boss", "ModeSelected", 1},
            {"Normal", "Normal", "ModeSelected", 0},
        };
        for (const Press& p : choices) {
            SCOPED_TRACE(p.button);
            ASSERT_TRUE(h.focusWithArrows(board + p.button, pad));
            choose();
            EXPECT_EQ(h.settings().getInt(p.key), p.value);
            EXPECT_EQ(h.focusedButton(), buttonAt(h, board + p.focusAfter));
        }
    }
}

TEST(MainMenuQuit, EscapeAsksAndQuitQuitsWhileStayGoesBack) {
    struct Way {
        const char* name;
        bool pad, touch;
    };
    for (Way way : {Way{"keyboard", false, false}, Way{"gamepad", true, false}, Way{"touch", false, true}}) {
        SCOPED_TRACE(way.name);
        GameHarness h(inScene("NewGame"));
        h.step();
        auto back = [&] { way.pad ? h.tapPad(SDL_CONTROLLER_BUTTON_B) : h.tap(rd::Key::Escape); };
        auto choose = [&] { way.pad ? h.tapPad(SDL_CONTROLLER_BUTTON_A) : h.tap(rd::Key::Return); };
        back();
        ASSERT_TRUE(shown(h, "Menu/Quit"));
        EXPECT_TRUE(shown(h, "Menu/Main")) << "it opens over the menu";
        // Staying is where the focus starts: a stray Enter keeps the game.
        if (!way.touch) {
            EXPECT_EQ(h.focusedButton(), buttonAt(h, "Menu/Quit/Board/Stay"));
        }
        if (way.touch) {
            ASSERT_TRUE(h.tapOn("Menu/Quit/Board/Stay"));
        } else {
            choose();
        }
        EXPECT_FALSE(shown(h, "Menu/Quit"));
        EXPECT_FALSE(h.engine().quitRequested());
        if (!way.touch) {
            EXPECT_EQ(h.focusedButton(), buttonAt(h, "Menu/Main/NewGame")) << "back on the menu";
            // Escape on the panel stays too.
            back();
            ASSERT_TRUE(shown(h, "Menu/Quit"));
            back();
            EXPECT_FALSE(shown(h, "Menu/Quit"));
        }
        back();
        ASSERT_TRUE(shown(h, "Menu/Quit"));
        if (way.touch) {
            ASSERT_TRUE(h.tapOn("Menu/Quit/Board/Quit"));
        } else {
            ASSERT_TRUE(h.focusWithArrows("Menu/Quit/Board/Quit", way.pad));
            choose();
        }
        EXPECT_TRUE(h.engine().quitRequested());
    }
}

// A browser page cannot close itself: Escape there opens nothing.
TEST(MainMenuQuit, WhereTheProgramCannotQuitEscapeAsksNothing) {
    GameHarness h(inScene("NewGame"));
    h.engine().setCanQuit(false);
    h.step();
    h.tap(rd::Key::Escape);
    EXPECT_FALSE(shown(h, "Menu/Quit"));
    EXPECT_TRUE(shown(h, "Menu/Main"));
    ASSERT_TRUE(h.press("QuitGame.Quit"));
    EXPECT_FALSE(h.engine().quitRequested());
}

TEST(ShopKeys, AfterAPurchaseTheFocusGoesToTheBoughtGunsEquip) {
    struct Place {
        const char* name;
        const char* scene;
        const char* shop;
    };
    for (Place place : {Place{"between runs", "Shop", "Shop Canvas/Shop"}, Place{"in a run", "GamePlay", "HUD/Shop"}}) {
        SCOPED_TRACE(place.name);
        GameHarness h(inScene(place.scene, {{"coinAchived", 1000}}));
        h.step();
        if (std::string(place.scene) == "GamePlay") {
            h.tap(rd::Key::Escape);
            ASSERT_TRUE(h.focusWithArrows("HUD/Pause/Board/Shop"));
            h.tap(rd::Key::Return);
            ASSERT_TRUE(shown(h, place.shop));
        }
        const std::string board = std::string(place.shop) + "/Board";
        ASSERT_TRUE(h.focusWithArrows(board + "/List/Items/Item2"));
        h.tap(rd::Key::Return);
        ASSERT_TRUE(h.focusWithArrows(board + "/Buy"));
        h.tap(rd::Key::Return);
        ASSERT_EQ(h.settings().getInt("gun2"), 1) << "bought";
        EXPECT_EQ(h.focusedButton(), buttonAt(h, board + "/Equip"));
        h.tap(rd::Key::Return);
        EXPECT_EQ(h.settings().getInt("GunIndex"), 2) << "and Enter equips it";
    }
}
