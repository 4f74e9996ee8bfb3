// Every text the game shows can be read: each label drawn on each panel of
// each scene keeps a contrast of at least 4.5:1 with what is drawn behind and
// around it. The moments a player meets are played to (the menu, the new-game
// panel, the shop, the exchange and its pop-up, a run, its pause, results and
// loading screens); then every panel the scenes hold is shown in turn, so a
// panel added later is measured without being listed here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/camera.h"
#include "platform/ui.h"
#include "world/map.h"
#include "support/contrast.h"
#include "support/harness.h"

using rdtest::GameHarness;
using rdtest::TextReading;

namespace {

std::string hex(rd::Color c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    return s;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Reads the frame and fails for each shown text below the guideline, naming
// where it is. Returns the readings for further checks.
std::vector<TextReading> expectReadable(GameHarness& game, const std::string& where) {
    std::string error;
    std::vector<TextReading> readings = rdtest::readTexts(game, &error);
    EXPECT_TRUE(error.empty()) << where << ": " << error;
    const rd::Rect safe = rd::Screen::safeArea();
    // A pixel's rounding either way; and a descender (a g, a Q) may hang a
    // little below a box as tall as the line's capitals.
    auto within = [](const rd::Rect& in, const rd::Rect& out) {
        const float below = 1 + 0.12f * in.h;
        return in.x >= out.x - 1 && in.y >= out.y - below && in.right() <= out.right() + 1 && in.top() <= out.top() + 1;
    };
    for (const TextReading& r : readings) {
        if (r.hidden) continue;
        // Its letters inside its box and the safe area, whatever the text size.
        EXPECT_TRUE(within(r.ink, r.box) && within(r.ink, safe))
            << where << ": " << r.path << " \"" << r.text << "\" is drawn at " << r.ink.x << "," << r.ink.y << " "
            << r.ink.w << "x" << r.ink.h << ", outside its box " << r.box.x << "," << r.box.y << " " << r.box.w << "x"
            << r.box.h << " or the safe area";
        EXPECT_GE(r.ratio, rdtest::kReadableContrast)
            << where << ": " << r.path << " \"" << r.text << "\" has a contrast of " << r.ratio << ":1 ("
            << hex(r.textColour) << " on " << hex(r.backColour) << ", " << r.glyphPixels << " glyph pixels)";
    }
    return readings;
}

bool shows(const std::vector<TextReading>& readings, const std::string& pathEnd) {
    for (const TextReading& r : readings)
        if (!r.hidden && endsWith(r.path, pathEnd)) return true;
    return false;
}

}  // namespace

// ---- The measure itself ----

// A plate and a label on a bare stage: the measure tells readable text from
// unreadable text, looks at the whole of the background and not its best
// pixel, takes a dark outline for what the letters stand on only when it is
// bold, and leaves out text that lies under a panel drawn over it.
TEST(Readable, TheMeasureSeesTheTextAgainstWhatIsBehindIt) {
    EXPECT_NEAR(rdtest::contrastRatio({255, 255, 255, 255}, {0, 0, 0, 255}), 21.0, 1e-9);
    EXPECT_NEAR(rdtest::contrastRatio({0x77, 0x77, 0x77, 255}, {255, 255, 255, 255}), 4.48, 0.01);

    struct Case {
        const char* name;
        rd::Color text, plate;
        rd::Color patch;  // over the plate right of the middle, under the text
        bool cover;       // an opaque board drawn over the label
        bool readable, hidden;
        float outline = 0;       // canvas units of dark edge around the glyphs
        float patchWidth = 300;  // the right half; narrow: a seam of the panel
    } cases[] = {
        {"white on near-black", {255, 255, 255, 255}, {30, 24, 44, 255}, {30, 24, 44, 255}, false, true, false},
        {"brown on dark purple",
         {0x5a, 0x3c, 0x28, 255},
         {0x2b, 0x23, 0x58, 255},
         {0x2b, 0x23, 0x58, 255},
         false,
         false,
         false},
        {"grey on white, just under",
         {0x77, 0x77, 0x77, 255},
         {255, 255, 255, 255},
         {255, 255, 255, 255},
         false,
         false,
         false},
        {"white, half over a pale patch",
         {255, 255, 255, 255},
         {30, 24, 44, 255},
         {235, 235, 220, 255},
         false,
         false,
         false},
        {"white over a thin pale seam",
         {255, 255, 255, 255},
         {30, 24, 44, 255},
         {235, 235, 220, 255},
         false,
         true,
         false,
         0,
         6},
        {"faint white on near-black", {255, 255, 255, 60}, {30, 24, 44, 255}, {30, 24, 44, 255}, false, false, false},
        {"white on a bright green button",
         {255, 255, 255, 255},
         {0x3c, 0xbf, 0x5b, 255},
         {0x3c, 0xbf, 0x5b, 255},
         false,
         false,
         false},
        {"white with a bold dark outline on it",
         {255, 255, 255, 255},
         {0x3c, 0xbf, 0x5b, 255},
         {0x3c, 0xbf, 0x5b, 255},
         false,
         true,
         false,
         3},
        {"white with a hairline outline on it",
         {255, 255, 255, 255},
         {0x3c, 0xbf, 0x5b, 255},
         {0x3c, 0xbf, 0x5b, 255},
         false,
         false,
         false,
         1},
        {"under an opaque board",
         {0x5a, 0x3c, 0x28, 255},
         {0x2b, 0x23, 0x58, 255},
         {0x2b, 0x23, 0x58, 255},
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness game;
        ASSERT_TRUE(game.loaded());
        game.keepOnlyCamera();
        rd::Engine& e = game.engine();
        rd::SceneObject* canvas = e.create("Stage");
        e.addComponent<rd::Canvas>(canvas)->setSortingLayer("Canvas");
        auto box = [&](const char* name, rd::SceneObject* parent, rd::Vec2 at, rd::Vec2 size) {
            rd::SceneObject* o = e.create(name, parent);
            auto* r = e.addComponent<rd::LayoutRect>(o);
            r->anchoredPosition = at;
            r->size = size;
            return o;
        };
        e.addComponent<rd::Image>(box("Plate", canvas, {0, 0}, {600, 200}))->color = c.plate;
        e.addComponent<rd::Image>(box("Patch", canvas, {150, 0}, {c.patchWidth, 200}))->color = c.patch;
        rd::TextLabel* label = e.addComponent<rd::TextLabel>(box("Label", canvas, {0, 0}, {600, 200}));
        label->text = "READ ME 1234";
        label->fontSize = 40;
        label->color = c.text;
        label->outline = c.outline;
        label->outlineColor = {0x2a, 0x1e, 0x2c, 255};
        if (c.cover) e.addComponent<rd::Image>(box("Board", canvas, {0, 0}, {640, 240}))->color = {90, 70, 160, 255};
        game.step();

        std::string error;
        std::vector<TextReading> readings = rdtest::readTexts(game, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(readings.size(), 1u);
        const TextReading& r = readings[0];
        EXPECT_EQ(r.path, "Stage/Label");
        EXPECT_EQ(r.hidden, c.hidden);
        if (!c.hidden) {
            EXPECT_GT(r.glyphPixels, 500);
            EXPECT_EQ(r.ratio >= rdtest::kReadableContrast, c.readable) << r.ratio;
        }
    }
}

// ---- The moments a player meets ----

struct Moment {
    const char* name;
    const char* scene;
    std::vector<std::pair<std::string, int>> settings;
    // Plays to the moment; false when it cannot be reached.
    std::function<bool(GameHarness&)> reach;
    // Labels (by the end of their path) that must be among the texts read there.
    std::vector<std::string> expect;
    // Frames read, 3/4 s apart: the world behind the head-up display moves.
    int samples = 1;
};

namespace {

bool tapThen(GameHarness& g, const std::string& path, int frames = 45) {
    if (!g.tapOn(path)) return false;
    g.step(frames);
    return true;
}

bool pauseRun(GameHarness& g) {
    g.step(90);
    g.tap(rd::Key::Escape);
    g.step(20);
    rd::SceneObject* pause = g.find("HUD/Pause");
    return pause && pause->activeInHierarchy();
}

// A run in one theme, with nothing to end it.
template <int theme>
// cppcheck-suppress unusedFunction ; used as runInTheme<0> to <4>
bool runInTheme(GameHarness& g) {
    g.step(2);
    g.calm();
    rundown::Demo::indexMap1 = theme;
    g.step(60);
    return true;
}

bool runToResults(GameHarness& g) {
    // No jumps: the runner meets what comes until the results panel shows.
    rd::SceneObject* results = g.find("HUD/Results");
    if (!results || g.stepUntil([&] { return results->activeInHierarchy(); }, 60 * 60) < 0) return false;
    g.step(30);
    return true;
}

const std::vector<Moment>& moments() {
    static const std::vector<Moment> all = {
        {"Logo",
         "",
         {},
         [](GameHarness& g) {
             g.step(10);
             return true;
         },
         {}},
        {"MainMenu",
         "NewGame",
         {{"highScore", 4321}},
         [](GameHarness& g) {
             g.step(30);
             return true;
         },
         {"Main/Best/Text", "Main/FreeGold/Text"}},
        {"NewGameBoyNormal",
         "NewGame",
         {{"SelectedPlayer", 0}, {"ModeSelected", 0}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/NewGame");
         },
         {}},
        {"NewGameGirlBoss",
         "NewGame",
         {{"SelectedPlayer", 1}, {"ModeSelected", 1}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/NewGame");
         },
         {}},
        {"FreeCoins",
         "NewGame",
         {},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/FreeGold");
         },
         {}},
        {"ShopInMenu",
         "NewGame",
         {{"coinAchived", 1234}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/Shop");
         },
         {"Shop/Board/Coins/Text"}},
        // A gun not yet owned: BUY in its buyable look.
        {"ShopGunForSale",
         "NewGame",
         {{"coinAchived", 1234}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/Shop") && tapThen(g, "Menu/Shop/Board/List/Items/Item1");
         },
         {"Shop/Board/Buy/Text", "Shop/Board/Equip/Text"}},
        {"Exchange",
         "NewGame",
         {{"totalKill", 320}, {"coinAchived", 55}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/MoreCoins");
         },
         {"Board/Kills/Text", "Board/Offer0/Kills"}},
        // Too few kills for the dearest offer: the pop-up's have and need rows.
        {"ExchangeKillsMissing",
         "NewGame",
         {{"totalKill", 320}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/MoreCoins") && tapThen(g, "Menu/Exchange/Board/Offer2", 60);
         },
         {"PopUp/Current/Label", "PopUp/Current/Text", "PopUp/Need/Label", "PopUp/Need/Text", "PopUp/Ok/Text"}},
        // Enough for the first: the coins-added row.
        {"ExchangeCoinsAdded",
         "NewGame",
         {{"totalKill", 320}},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Menu/Main/MoreCoins") && tapThen(g, "Menu/Exchange/Board/Offer0", 60);
         },
         {"PopUp/Added/Label", "PopUp/Added/Text", "PopUp/FreeGold/Text"}},
        {"ShopBetween",
         "Shop",
         {{"coinAchived", 1234}},
         [](GameHarness& g) {
             g.step(30);
             return true;
         },
         {"Shop/Board/Coins/Text"}},
        {"ShopBetweenLoading",
         "Shop",
         {},
         [](GameHarness& g) {
             g.step(20);
             return tapThen(g, "Shop Canvas/Shop/Board/Play", 5);
         },
         {"Loading/Plate/Text"}},
        {"RunWithHints",
         "GamePlay",
         {{"jumpTut", 0}, {"fireTut", 0}},
         [](GameHarness& g) {
             g.step(90);
             return true;
         },
         {"HUD/Distance/Value", "HUD/Coins/Value", "HUD/Kills/Value"}},
        // The counters over each theme's world, which shows through their plates.
        {"RunCity", "GamePlay", {{"jumpTut", 1}, {"fireTut", 1}}, runInTheme<0>, {"HUD/Distance/Value"}, 6},
        {"RunDesert", "GamePlay", {{"jumpTut", 1}, {"fireTut", 1}}, runInTheme<1>, {"HUD/Distance/Value"}, 6},
        {"RunForest", "GamePlay", {{"jumpTut", 1}, {"fireTut", 1}}, runInTheme<2>, {"HUD/Distance/Value"}, 6},
        {"RunSnow", "GamePlay", {{"jumpTut", 1}, {"fireTut", 1}}, runInTheme<3>, {"HUD/Distance/Value"}, 6},
        {"RunSeaside", "GamePlay", {{"jumpTut", 1}, {"fireTut", 1}}, runInTheme<4>, {"HUD/Distance/Value"}, 6},
        {"Pause", "GamePlay", {{"jumpTut", 1}, {"fireTut", 1}}, pauseRun, {"Pause/Board/Shop/Text"}},
        {"ShopInRun",
         "GamePlay",
         {{"jumpTut", 1}, {"fireTut", 1}, {"coinAchived", 1234}},
         [](GameHarness& g) { return pauseRun(g) && tapThen(g, "HUD/Pause/Board/Shop"); },
         {"Shop/Board/Coins/Text"}},
        {"ExchangeInRun",
         "GamePlay",
         {{"jumpTut", 1}, {"fireTut", 1}, {"totalKill", 320}},
         [](GameHarness& g) {
             return pauseRun(g) && tapThen(g, "HUD/Pause/Board/Shop") && tapThen(g, "HUD/Shop/Board/MoreCoins");
         },
         {"Board/Kills/Text"}},
        {"RunLoadingScreen",
         "GamePlay",
         {{"jumpTut", 1}, {"fireTut", 1}},
         [](GameHarness& g) { return pauseRun(g) && tapThen(g, "HUD/Pause/Board/Menu", 5); },
         {"Loading/Plate/Text"}},
        {"Results",
         "GamePlay",
         {{"jumpTut", 1}, {"fireTut", 1}, {"highScore", 100000}},
         runToResults,
         {"Results/Board/DistanceLabel", "Results/Board/Distance", "Results/Board/KillsLabel", "Results/Board/Kills"}},
        {"ResultsNewRecord",
         "GamePlay",
         {{"jumpTut", 1}, {"fireTut", 1}, {"highScore", 5}},
         runToResults,
         {"Results/Board/DistanceLabel", "Results/Board/Distance"}},
    };
    return all;
}

}  // namespace

// The screens the moments are read on: the panels scale with the screen, and
// thin strokes and outlines with them.
struct Shape {
    const char* name;
    int width, height;
    int safeArea[4];
};
const Shape kShapes[] = {
    {"Wide16x9", 1280, 720, {-1, -1, -1, -1}},
    {"Square4x3", 1024, 768, {-1, -1, -1, -1}},
    {"Long21x9", 2560, 1080, {-1, -1, -1, -1}},
    {"NotchedPhone", 844, 390, {47, 0, 47, 21}},
};

// The player's text sizes: the labels grow inside their boxes.
const int kTextSizes[] = {100, 125, 150};

class ReadableMoment : public ::testing::TestWithParam<std::tuple<size_t, size_t, int>> {};

TEST_P(ReadableMoment, EveryTextShownKeepsItsContrast) {
    const Moment& m = moments()[std::get<0>(GetParam())];
    const Shape& shape = kShapes[std::get<1>(GetParam())];
    GameHarness::Options o;
    o.scene = m.scene;
    o.seed = 8;
    o.settings = m.settings;
    o.settings.push_back({"textSize", std::get<2>(GetParam())});
    o.width = shape.width;
    o.height = shape.height;
    for (int i = 0; i < 4; ++i) o.safeArea[i] = shape.safeArea[i];
    GameHarness game(o);
    ASSERT_TRUE(game.loaded());
    ASSERT_TRUE(m.reach(game)) << m.name << " was not reached";
    std::vector<TextReading> read;
    for (int i = 0; i < m.samples; ++i) {
        if (i > 0) game.step(45);
        std::vector<TextReading> readings = expectReadable(game, std::string(m.name) + " on " + shape.name);
        read.insert(read.end(), readings.begin(), readings.end());
    }
    for (const std::string& want : m.expect)
        EXPECT_TRUE(shows(read, want)) << m.name << " on " << shape.name << ": " << want << " is not read";
}

INSTANTIATE_TEST_SUITE_P(Moments, ReadableMoment,
                         ::testing::Combine(::testing::Range(size_t(0), moments().size()),
                                            ::testing::Range(size_t(0), std::size(kShapes)),
                                            ::testing::Values(100, 150)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t, int>>& info) {
                             return std::string(moments()[std::get<0>(info.param)].name) + "_" +
                                    kShapes[std::get<1>(info.param)].name + "_Text" +
                                    std::to_string(std::get<2>(info.param));
                         });

// ---- Every panel the scenes hold ----

namespace {

// The scenes of the game, as its project lists them.
std::vector<std::string> sceneNames() {
    std::vector<std::string> names;
    std::ifstream in(std::string(RUNDOWN_ASSETS_OUT) + "/project.json");
    nlohmann::json project = nlohmann::json::parse(in, nullptr, false);
    if (project.is_object() && project["scenes"].is_array())
        for (const auto& s : project["scenes"])
            if (s.is_string()) names.push_back(s.get<std::string>());
    return names;
}

bool onCanvas(const rd::SceneObject* o) {
    for (const rd::SceneObject* p = o->parent(); p; p = p->parent())
        if (p->get<rd::Canvas>()) return true;
    return false;
}

// The texts that showing `o` would show: those below it that no other hidden
// object keeps out of view (a panel inside the panel is shown on its own).
void textsShownWith(const rd::SceneObject* o, std::vector<const rd::SceneObject*>& out) {
    for (const rd::SceneObject* c : o->children()) {
        if (!c->activeSelf()) continue;
        if (const rd::TextLabel* t = c->get<rd::TextLabel>(); t && t->enabled() && !t->text.empty()) out.push_back(c);
        textsShownWith(c, out);
    }
}

}  // namespace

class ReadableScene : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

// Each hidden object of the interface that holds texts (a panel, a pop-up, a
// row of one) is shown in turn with whatever hides it, given a second to open,
// and read; the scene as it opens is read first.
TEST_P(ReadableScene, EveryPanelItHoldsKeepsItsTextsReadable) {
    const std::string scene = std::get<0>(GetParam());
    GameHarness::Options o;
    o.scene = scene;
    o.seed = 8;
    o.settings = {{"textSize", std::get<1>(GetParam())}};
    GameHarness game(o);
    ASSERT_TRUE(game.loaded());
    game.step(2);
    if (scene == "GamePlay") game.calm();  // the run goes on behind the panels: nothing ends it
    game.step(30);
    expectReadable(game, scene + " as it opens");

    std::vector<std::string> panels;
    for (rd::SceneObject* obj : game.engine().objects()) {
        std::vector<const rd::SceneObject*> texts;
        textsShownWith(obj, texts);
        if (!obj->activeSelf() && onCanvas(obj) && !texts.empty()) panels.push_back(rdtest::objectPath(obj));
    }
    for (const std::string& path : panels) {
        rd::SceneObject* panel = game.find(path);
        if (!panel) continue;  // gone with a panel shown before it
        std::vector<rd::SceneObject*> hiding;
        for (rd::SceneObject* p = panel; p; p = p->parent())
            if (!p->activeSelf()) hiding.insert(hiding.begin(), p);
        // Shown again after its first frame: a panel's controller may hide
        // parts of it as it opens, which the game shows later by play.
        for (int pass = 0; pass < 2; ++pass) {
            for (rd::SceneObject* p : hiding) p->setActive(true);
            game.step(pass == 0 ? 1 : 60);
        }
        const std::string where = scene + ", " + path;
        std::vector<TextReading> readings = expectReadable(game, where);
        // Unless the game hid it again, or every text in it (a controller
        // that shows a row only when it has something to say), something of
        // it must have been read.
        std::vector<const rd::SceneObject*> texts;
        if (panel->activeInHierarchy()) textsShownWith(panel, texts);
        bool read = texts.empty();
        for (const rd::SceneObject* t : texts) read = read || shows(readings, rdtest::objectPath(t));
        EXPECT_TRUE(read) << where << ": none of its texts could be read";
        for (auto it = hiding.rbegin(); it != hiding.rend(); ++it) (*it)->setActive(false);
        game.step(2);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReadableScene,
                         ::testing::Combine(::testing::ValuesIn(sceneNames()), ::testing::ValuesIn(kTextSizes)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
                             return std::get<0>(info.param) + "_Text" + std::to_string(std::get<1>(info.param));
                         });
