// The real scenes at the screen shapes players have, from 4:3 to 21:9 and a
// notched phone held sideways: every control and panel lies inside the safe
// area, buttons are at least 9 mm with hit areas larger than their pictures
// and 1.5 mm apart, the head-up display's pieces keep clear of each other,
// backdrops cover without stretching, and a run held upright waits.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/ui_system.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"

using rdtest::GameHarness;

namespace {

struct Shape {
    const char* name;
    int w, h;
    int safe[4];  // left, top, right, bottom
    float dpi;
};
const Shape kShapes[] = {
    {"4:3 desktop", 1024, 768, {-1, -1, -1, -1}, 96},
    {"16:9 desktop", 1280, 720, {-1, -1, -1, -1}, 96},
    {"21:9 desktop", 2560, 1080, {-1, -1, -1, -1}, 96},
    {"notched phone at 1x", 844, 390, {47, 0, 47, 21}, 96},
    {"notched phone at 3x", 2532, 1170, {141, 0, 141, 63}, 288},
    {"small phone at 2x", 1136, 640, {-1, -1, -1, -1}, 192},
};

GameHarness::Options at(const Shape& s, const std::string& scene) {
    GameHarness::Options o;
    o.scene = scene;
    o.width = s.w;
    o.height = s.h;
    std::copy(std::begin(s.safe), std::end(s.safe), o.safeArea);
    o.dpi = s.dpi;
    return o;
}

std::string pathOf(const rd::SceneObject* o) {
    std::string p = o->name();
    for (const rd::SceneObject* q = o->parent(); q; q = q->parent()) p = q->name() + "/" + p;
    return p;
}

std::string show(const rd::Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f x %.1f)", r.x, r.y, r.w, r.h);
    return buf;
}

const rd::Canvas* canvasOf(const rd::SceneObject* o) {
    for (; o; o = o->parent())
        if (const rd::Canvas* c = o->get<rd::Canvas>()) return c;
    return nullptr;
}

bool inScrolledContent(const rd::SceneObject* o) {
    for (const rd::SceneObject* q = o->parent(); q; q = q->parent())
        if (const rd::ScrollList* l = q->get<rd::ScrollList>())
            if (const rd::LayoutRect* c = l->content.get(); c && o->isDescendantOf(c->object())) return true;
    return false;
}

// How far apart two rectangles are (negative: they overlap).
float apart(const rd::Rect& a, const rd::Rect& b) {
    return std::max(std::max(b.x - a.right(), a.x - b.right()), std::max(b.y - a.top(), a.y - b.top()));
}

// Everything shown on the screen canvases lies inside the safe area (or the
// screen, for a canvas that bleeds); within `scope` the buttons keep the rules
// for thumbs.
void checkScreen(GameHarness& h, const Shape& shape, const rd::SceneObject* scope, const std::string& what) {
    SCOPED_TRACE(std::string(shape.name) + ", " + what);
    const rd::Rect safe = rd::Screen::safeArea(), screen{0, 0, float(shape.w), float(shape.h)};
    const float mm = shape.dpi / 25.4f;
    std::vector<std::pair<rd::Button*, rd::Rect>> buttons;
    for (rd::SceneObject* o : h.engine().objects()) {
        if (!o->activeInHierarchy()) continue;
        rd::LayoutRect* lr = o->get<rd::LayoutRect>();
        const rd::Canvas* canvas = canvasOf(o);
        if (!lr || !canvas || canvas->mode != rd::CanvasMode::Screen || !canvasOf(o)->object()->activeInHierarchy())
            continue;
        if (!o->get<rd::Image>() && !o->get<rd::TextLabel>() && !o->get<rd::Button>()) continue;
        const rd::Rect r = lr->currentScreenRect();
        if (r.w <= 0 || r.h <= 0 || inScrolledContent(o)) continue;
        const rd::Rect& area = canvas->safeArea ? safe : screen;
        EXPECT_TRUE(r.x >= area.x - 0.5f && r.y >= area.y - 0.5f && r.right() <= area.right() + 0.5f &&
                    r.top() <= area.top() + 0.5f)
            << pathOf(o) << " at " << show(r) << " leaves " << show(area);
        if (rd::Button* b = o->get<rd::Button>(); b && b->interactable && o->isDescendantOf(scope))
            buttons.emplace_back(b, r);
    }
    EXPECT_FALSE(buttons.empty());
    for (size_t i = 0; i < buttons.size(); ++i) {
        const auto& [b, r] = buttons[i];
        const std::string name = pathOf(b->object());
        EXPECT_GE(std::min(r.w, r.h) / mm, 9.0f - 0.05f) << name << " " << show(r);
        EXPECT_GT(b->hitPadding, 0) << name << ": its hit area is no larger than its picture";
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            const auto& [c, q] = buttons[j];
            if (b->object()->isDescendantOf(c->object()) || c->object()->isDescendantOf(b->object())) continue;
            EXPECT_GE(apart(r, q) / mm, 1.5f - 0.05f)
                << name << " " << show(r) << " and " << pathOf(c->object()) << " " << show(q);
        }
    }
}

// Shows one panel at a time over the scene and checks it.
void checkPanels(GameHarness& h, const Shape& shape, const std::string& base, const std::vector<std::string>& panels) {
    checkScreen(h, shape, h.find(base), base);
    for (const std::string& p : panels) {
        rd::SceneObject* panel = h.find(p);
        ASSERT_NE(panel, nullptr) << p;
        // A panel inside a panel is shown with the one it belongs to.
        std::vector<rd::SceneObject*> shown;
        for (rd::SceneObject* o = panel; o; o = o->parent())
            if (!o->activeSelf()) {
                o->setActive(true);
                shown.push_back(o);
            }
        h.step(60);  // pop-ups grow in
        checkScreen(h, shape, panel, p);
        for (rd::SceneObject* o : shown) o->setActive(false);
        h.step();
    }
}

}  // namespace

TEST(ScreenShapes, MenuControlsAndPanelsLieInsideTheSafeAreaWithRoomForThumbs) {
    for (const Shape& s : kShapes) {
        GameHarness h(at(s, "NewGame"));
        ASSERT_TRUE(h.loaded());
        h.step(2);
        checkPanels(h, s, "Menu/Main",
                    {"Menu/NewGamePanel", "Menu/Shop", "Menu/Exchange", "Menu/Exchange/PopUp", "Menu/Exchange/FreeGold",
                     "Menu/FreeGold", "Menu/NoInternet", "Menu/Options", "Menu/Options/Board/SoundPage",
                     "Menu/Options/Board/TouchPage", "Menu/Options/Board/KeysPage", "Menu/Options/Editor"});
    }
}

TEST(ScreenShapes, ShopControlsAndPanelsLieInsideTheSafeAreaWithRoomForThumbs) {
    for (const Shape& s : kShapes) {
        GameHarness h(at(s, "Shop"));
        ASSERT_TRUE(h.loaded());
        h.step(2);
        checkPanels(h, s, "Shop Canvas/Shop", {"Shop Canvas/Exchange", "Shop Canvas/Exchange/PopUp"});
    }
}

TEST(ScreenShapes, RunControlsAndPanelsLieInsideTheSafeAreaAndTheHudKeepsClear) {
    const char* hud[] = {"Distance", "Coins", "Kills", "Lives",    "PauseButton", "SoundOn",
                         "MusicOn",  "Jump",  "Fire",  "JumpHint", "FireHint"};
    // As the layout has it, and with the largest text and touch controls.
    for (bool large : {false, true}) {
        for (const Shape& s : kShapes) {
            GameHarness::Options o = at(s, "GamePlay");
            if (large) o.settings = {{"textSize", 150}, {"touchScale", 150}};
            GameHarness h(o);
            ASSERT_TRUE(h.loaded());
            h.step(2);
            h.find("HUD/Results/Board/NewRecord")->setActive(true);
            checkPanels(h, s, "HUD",
                        {"HUD/Pause", "HUD/Results", "HUD/Shop", "HUD/Exchange", "HUD/Exchange/PopUp", "HUD/Options",
                         "HUD/Options/Board/KeysPage", "HUD/Options/Editor"});
            SCOPED_TRACE(std::string(s.name) + (large ? ", text and touch controls at 150" : ""));
            for (size_t i = 0; i < std::size(hud); ++i)
                for (size_t j = i + 1; j < std::size(hud); ++j) {
                    rd::Rect a = h.find(std::string("HUD/") + hud[i])->get<rd::LayoutRect>()->currentScreenRect();
                    rd::Rect b = h.find(std::string("HUD/") + hud[j])->get<rd::LayoutRect>()->currentScreenRect();
                    EXPECT_GT(apart(a, b), 0) << hud[i] << " " << show(a) << " overlaps " << hud[j] << " " << show(b);
                }
        }
    }
}

TEST(ScreenShapes, BackdropsCoverTheScreenWithoutStretching) {
    for (const Shape& s : kShapes) {
        GameHarness h(at(s, "NewGame"));
        ASSERT_TRUE(h.loaded());
        h.step(2);
        SDL_FreeSurface(rd::RenderSystem::current()->renderToSurface());
        SCOPED_TRACE(s.name);
        // The first thing drawn is the backdrop: all of the screen, the picture's own shape.
        const auto& blits = rd::RenderSystem::current()->lastBlits();
        ASSERT_FALSE(blits.empty());
        const rd::internal::Blit& b = blits.front();
        EXPECT_NEAR(b.dst.x, 0, 1);
        EXPECT_NEAR(b.dst.y, 0, 1);
        EXPECT_NEAR(b.dst.w, s.w, 1);
        EXPECT_NEAR(b.dst.h, s.h, 1);
        const float shown = float(b.src.w) / float(b.src.h), drawn = b.dst.w / b.dst.h;
        EXPECT_NEAR(shown / drawn, 1, 0.02) << "src " << b.src.w << "x" << b.src.h;
    }
}

TEST(ScreenShapes, ARunHeldUprightWaitsAndThePlayersOwnPauseOutlastsTheTurn) {
    GameHarness h(at(kShapes[3], "GamePlay"));
    ASSERT_TRUE(h.loaded());
    h.step();
    h.calm();
    h.step(60);
    rundown::GameManager* gm = rundown::GameManager::_GameManager.get();
    rd::RenderSystem* screen = rd::RenderSystem::current();
    auto turn = [&](bool upright) {
        screen->setScreenSize(upright ? 390 : 844, upright ? 844 : 390);
        h.step();
    };

    turn(true);
    const int held = gm->distanceAchived;
    EXPECT_TRUE(rd::UiSystem::current()->covered());
    EXPECT_EQ(rd::Time::timeScale(), 0);
    // Touches meet the cover: the pause button where it would be does nothing.
    rd::Rect pause = h.find("HUD/PauseButton")->get<rd::LayoutRect>()->currentScreenRect();
    rd::Input::touchDown(1, {pause.x + pause.w / 2, pause.y + pause.h / 2});
    rd::Input::touchUp(1, {pause.x + pause.w / 2, pause.y + pause.h / 2});
    h.step(60);
    EXPECT_EQ(gm->distanceAchived, held);
    EXPECT_FALSE(h.find("HUD/Pause")->activeSelf());

    turn(false);
    EXPECT_FALSE(rd::UiSystem::current()->covered());
    EXPECT_EQ(rd::Time::timeScale(), 1);
    h.step(60);
    EXPECT_GE(gm->distanceAchived, held + 25);  // 30 a second

    // The player pauses, turns the phone upright and back: still paused.
    ASSERT_TRUE(h.press("GameManager.Pause"));
    h.step();
    turn(true);
    turn(false);
    h.step(30);
    EXPECT_EQ(rd::Time::timeScale(), 0);
    EXPECT_TRUE(h.find("HUD/Pause")->activeSelf());
    ASSERT_TRUE(h.press("GameManager.Resume"));
    h.step();
    EXPECT_EQ(rd::Time::timeScale(), 1);
}

// The hint bubbles keep clear of where enemies come in, on every shape and in
// every face: zombies dropped in the upper fifth of the right third fall to the
// ground and walk in along it from the right, birds come in at the right edge
// half-way up, the boss hovers at the right. All of that happens above the
// ground, ahead of the runner: the bubbles stay below its surface, over their
// own controls' corners.
TEST(ScreenShapes, TheHintBubblesKeepClearOfWhereEnemiesComeIn) {
    struct Face {
        const char* name;
        std::function<void(GameHarness&)> press;
    };
    const Face faces[] = {
        {"Keys", [](GameHarness&) {}},
        {"Pad", [](GameHarness& h) { h.tapPad(SDL_CONTROLLER_BUTTON_Y); }},
        {"Touch", [](GameHarness& h) { ASSERT_TRUE(h.tapOn("HUD/Distance")); }},
    };
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        GameHarness h(at(s, "GamePlay"));
        ASSERT_TRUE(h.loaded());
        rundown::PlayerMover* pm = nullptr;
        ASSERT_GE(h.stepUntil([&] { return (pm = rundown::PlayerMover::playerMove.get()) && pm->isGround; }, 120), 0);
        h.calm();
        // The top of the ground under the runner's feet, and the runner's front, on the screen.
        rd::Camera* cam = rd::Camera::main();
        rd::Collider* ground =
            rd::Physics::overlapCircle(pm->checkGroundPos.get()->position().xy(), 0.1f, rd::LayerMask::of({"Ground"}));
        ASSERT_NE(ground, nullptr);
        const float surface = cam->worldToScreen({0, ground->bounds().top(), 0}).y;
        rd::Collider* body = pm->object()->get<rd::Collider>();
        ASSERT_NE(body, nullptr);
        const float front = cam->worldToScreen({body->bounds().right(), 0, 0}).x;
        // Everything above the ground from the runner's front to the right edge
        // (the drop column, the walk-in lane, the birds' way in, the boss).
        const rd::Rect ahead{front, surface, float(s.w) - front, float(s.h) - surface};
        for (const Face& f : faces) {
            SCOPED_TRACE(f.name);
            f.press(h);
            for (const char* hint : {"HUD/JumpHint", "HUD/FireHint"}) {
                rd::SceneObject* face = h.find(std::string(hint) + "/" + f.name);
                ASSERT_TRUE(face && face->activeInHierarchy()) << hint;
                for (const rd::SceneObject* o : {h.find(hint), face}) {
                    rd::Rect r = o->get<rd::LayoutRect>()->currentScreenRect();
                    EXPECT_GE(apart(r, ahead), 0.f) << pathOf(o) << " " << show(r) << " covers " << show(ahead);
                }
            }
        }
    }
}
