// The interface at every screen shape: a fitted canvas keeps the whole
// reference inside the safe area, thumb controls keep their millimetres on the
// glass and grow together about their corner, overlapping hit areas go to the
// nearer picture, a dim bleeds under the notch, touch controls step aside
// while keys play, and the portrait cover's data is checked.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/app_options.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/internal/presentation.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/ui_system.h"
#include "platform/ui.h"
#include "support/mini_world.h"
#include "support/temp_dir.h"

using rdtest::MiniWorld;

namespace {

class Journal : public rd::Behaviour {
public:
    std::vector<std::string> lines;
    void Note(std::string s) { lines.push_back(s); }
    static void describe(rd::Describe<Journal>& d) { d.op("Note", &Journal::Note); }
};

// A button that notes its clicks; `extra` adds fields to its Button.
std::string button(const std::string& name, const std::string& rect, const std::string& extra = "",
                   const std::string& color = "[255, 255, 255, 255]") {
    return R"({ "name": ")" + name + R"(", "components": [ { "type": "LayoutRect", )" + rect + R"( },
        { "type": "Image", "color": )" +
           color + R"( },
        { "type": "Button", "onClick": [ { "target": { "ref": "Log" }, "op": "Note", "arg": ")" +
           name + R"(" } ])" + extra + " } ] }";
}

std::string scene(const std::string& canvas, const std::string& children) {
    return R"({ "objects": [ { "name": "Log", "components": [ { "type": "Journal" } ] },
        { "name": "HUD", "components": [ { "type": "Canvas")" +
           canvas + R"( } ], "children": [ )" + children + " ] } ] }";
}

struct Shape {
    MiniWorld w;
    bool loaded = false;
    Shape(const std::string& sceneText, int width, int height, rd::Screen::Insets insets = {}, float dpi = 96)
        : w({{"Main", sceneText}}) {
        w.engine().registry().add<Journal>("Journal");
        rd::registerPresentationTypes(w.engine().registry());
        rd::AppOptions o;
        o.headless = true;
        o.width = width;
        o.height = height;
        o.dpi = dpi;
        rd::installPresentation(w.engine(), o);
        rd::Screen::setSafeAreaInsets(insets);
        loaded = w.engine().loadSceneNow("Main");
        w.step();
    }
    ~Shape() { rd::removePresentation(w.engine()); }
    rd::Rect rect(const std::string& path) {
        rd::SceneObject* o = w.engine().findPath(path);
        return o ? o->get<rd::LayoutRect>()->currentScreenRect() : rd::Rect{};
    }
    std::vector<std::string>& log() { return w.engine().findPath("Log")->get<Journal>()->lines; }
    void tap(rd::Vec2 at) {
        rd::Input::touchDown(1, at);
        rd::Input::touchUp(1, at);
        w.step();
    }
    // Draws a frame as a screenshot does and returns what it drew.
    const std::vector<rd::internal::Blit>& draw() {
        SDL_FreeSurface(rd::RenderSystem::current()->renderToSurface());
        return rd::RenderSystem::current()->lastBlits();
    }
};

bool inside(const rd::Rect& r, const rd::Rect& area) {
    return r.x >= area.x - 0.5f && r.y >= area.y - 0.5f && r.right() <= area.right() + 0.5f &&
           r.top() <= area.top() + 0.5f;
}

std::string show(const rd::Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + ")";
}

}  // namespace

TEST(ScreenShape, AFittedCanvasKeepsTheWholeReferenceInsideTheSafeArea) {
    // A board nearly as large as the 1280x720 reference, and a corner button.
    const std::string children = R"({ "name": "Board", "components": [ { "type": "LayoutRect", "anchor": [0.5, 0.5],
        "size": [1240, 680] }, { "type": "Image" } ] }, )" +
                                 button("Corner", R"("anchor": [1, 1], "pivot": [1, 1], "anchoredPosition": [-20, -20],
                                             "size": [80, 80])");
    struct Case {
        int w, h;
        rd::Screen::Insets insets;
        float scale;  // pixels per canvas unit: the narrower of the two fits
    } cases[] = {
        {1280, 720, {}, 1.0f},
        {1024, 768, {}, 0.8f},                            // 4:3: the width rules
        {2560, 1080, {}, 1.5f},                           // 21:9: the height rules
        {2532, 1170, {141, 141, 0, 63}, 1107.f / 720.f},  // a notched phone held sideways
        {1600, 1200, {0, 0, 60, 0}, 1.25f},               // a tablet with a bar at the top
    };
    for (const Case& c : cases) {
        Shape s(scene(R"(, "fit": true)", children), c.w, c.h, c.insets);
        ASSERT_TRUE(s.loaded);
        const rd::Rect safe = rd::Screen::safeArea();
        const rd::Rect board = s.rect("HUD/Board"), corner = s.rect("HUD/Corner");
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(board.w, 1240 * c.scale, 0.5f);
        EXPECT_TRUE(inside(board, safe)) << show(board) << " in " << show(safe);
        EXPECT_NEAR(corner.right(), safe.right() - 20 * c.scale, 0.5f);
        EXPECT_NEAR(corner.top(), safe.top() - 20 * c.scale, 0.5f);
    }
    // Following the height alone, the same board leaves a 4:3 screen.
    Shape byHeight(scene("", children), 1024, 768);
    EXPECT_GT(byHeight.rect("HUD/Board").w, 1024);
}

TEST(ScreenShape, ThumbControlsGrowAboutTheirCornerToTheirMillimetresAndKeepTheirGaps) {
    // Two 60-unit buttons 20 units apart in the top-right corner, each at least 9 mm.
    const std::string children =
        button("A", R"("anchor": [1, 1], "pivot": [1, 1], "anchoredPosition": [-20, -20], "size": [60, 60],
                       "minSizeMm": 9)") +
        ", " + button("B", R"("anchor": [1, 1], "pivot": [1, 1], "anchoredPosition": [-100, -20], "size": [60, 60],
                       "minSizeMm": 9)");
    struct Case {
        int w, h;
        float dpi;
        bool grows;
    } cases[] = {
        {1280, 720, 96, false},  // 60 px is 15.9 mm
        {640, 360, 96, true},    // 30 px is 7.9 mm
        {1280, 720, 400, true},  // a dense panel: 60 px is 3.8 mm
    };
    for (const Case& c : cases) {
        Shape s(scene(R"(, "fit": true)", children), c.w, c.h, {}, c.dpi);
        ASSERT_TRUE(s.loaded);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(int(c.dpi)) + " dpi");
        const float unit = float(c.h) / 720.f, mm = c.dpi / 25.4f;
        const float side = c.grows ? 9 * mm : 60 * unit, k = side / (60 * unit);
        const rd::Rect a = s.rect("HUD/A"), b = s.rect("HUD/B");
        EXPECT_NEAR(a.w, side, 0.5f);
        EXPECT_NEAR(b.h, side, 0.5f);
        // The corner grew as one: margins and the gap in step with the buttons.
        EXPECT_NEAR(float(c.w) - a.right(), 20 * unit * k, 0.5f);
        EXPECT_NEAR(a.x - b.right(), 20 * unit * k, 0.5f);
        EXPECT_GE((a.x - b.right()) / mm, 1.5f);
        // Touches land where it is drawn.
        s.log().clear();
        s.tap({a.right() - 2, a.top() - 2});
        s.tap({b.x + 2, b.y + 2});
        EXPECT_EQ(s.log(), (std::vector<std::string>{"A", "B"}));
    }
}

TEST(ScreenShape, WhereHitAreasOverlapTheNearerPictureTakesTheTouch) {
    // At the reference one unit is one pixel: A's picture spans x 100..200 and
    // B's 230..330, each with 40 of margin, so the margins overlap over 190..240.
    // B comes later, on top.
    const std::string children =
        button("A", R"("anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 100], "size": [100, 100])",
               R"(, "hitPadding": 40)") +
        ", " +
        button("B", R"("anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [230, 100], "size": [100, 100])",
               R"(, "hitPadding": 40)");
    Shape s(scene("", children), 1280, 720);
    ASSERT_TRUE(s.loaded);
    struct Case {
        float x;
        const char* want;
    } cases[] = {
        {195, "A"},  // on A's picture, in B's margin
        {210, "A"},  // 10 from A, 20 from B
        {220, "B"},  // 20 from A, 10 from B
        {235, "B"},  // on B's picture, in A's margin
        {75, "A"},   // A's margin alone
        {355, "B"},
    };
    for (const Case& c : cases) {
        s.log().clear();
        s.tap({c.x, 150});
        EXPECT_EQ(s.log(), std::vector<std::string>{c.want}) << "at x " << c.x;
    }
    s.log().clear();
    s.tap({375, 150});  // past every margin
    EXPECT_TRUE(s.log().empty());
}

TEST(ScreenShape, ADimBleedsUnderTheNotchWhileItsBoardKeepsToTheSafeArea) {
    const std::string children = R"({ "name": "Dim", "components": [
        { "type": "LayoutRect", "anchor": [0, 0, 1, 1], "size": [0, 0] },
        { "type": "Image", "color": [10, 20, 30, 128], "bleed": true } ], "children": [
          { "name": "Board", "components": [ { "type": "LayoutRect", "anchor": [0, 0, 1, 1], "size": [0, 0] },
            { "type": "Image", "color": [200, 100, 50, 255] } ] } ] })";
    Shape s(scene(R"(, "fit": true)", children), 2340, 1080, {90, 60, 0, 30});
    ASSERT_TRUE(s.loaded);
    const rd::Rect safe = rd::Screen::safeArea();
    EXPECT_TRUE(inside(s.rect("HUD/Dim/Board"), safe));
    bool dim = false, board = false;
    for (const auto& b : s.draw()) {
        if (b.color.r == 10 && b.color.b == 30) {
            dim = true;  // the whole screen, in SDL's top-left coordinates
            EXPECT_NEAR(b.dst.x, 0, 0.5f);
            EXPECT_NEAR(b.dst.y, 0, 0.5f);
            EXPECT_NEAR(b.dst.w, 2340, 0.5f);
            EXPECT_NEAR(b.dst.h, 1080, 0.5f);
        } else if (b.color.r == 200) {
            board = true;  // what it holds: the safe area only
            EXPECT_NEAR(b.dst.x, 90, 0.5f);
            EXPECT_NEAR(b.dst.w, 2340 - 150, 0.5f);
            EXPECT_NEAR(b.dst.h, 1080 - 30, 0.5f);
        }
    }
    EXPECT_TRUE(dim && board);
}

TEST(ScreenShape, TouchControlsStepAsideWhileKeysPlayAndComeBackWithATouch) {
    const std::string children =
        button("Jump", R"("anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [40, 40], "size": [120, 120])",
               R"(, "touchControl": true, "key": "Up")", "[250, 10, 10, 255]") +
        ", " +
        button("Sound", R"("anchor": [1, 1], "pivot": [1, 1], "anchoredPosition": [-40, -40], "size": [80, 80])", "",
               "[10, 250, 10, 255]");
    Shape s(scene("", children), 1280, 720);
    ASSERT_TRUE(s.loaded);
    auto drawn = [&s](uint8_t red) {
        for (const auto& b : s.draw())
            if (b.color.r == red) return true;
        return false;
    };
    EXPECT_TRUE(drawn(250));

    rd::Input::keyDown(rd::Key::Up);
    rd::Input::keyUp(rd::Key::Up);
    s.w.step();
    EXPECT_EQ(s.log(), std::vector<std::string>{"Jump"}) << "its key works";
    EXPECT_FALSE(drawn(250)) << "the touch control is put away";
    EXPECT_TRUE(drawn(10)) << "other buttons stay";
    rd::Input::keyDown(rd::Key::Up);
    rd::Input::keyUp(rd::Key::Up);
    s.w.step();
    EXPECT_EQ(s.log().size(), 2u) << "and keeps working while hidden";

    // The next touch brings it back, and a touch on its place presses it as ever.
    s.log().clear();
    s.tap({100, 100});
    EXPECT_EQ(s.log(), std::vector<std::string>{"Jump"});
    EXPECT_TRUE(drawn(250));
}

TEST(ScreenShape, ThePortraitCoversDataIsCheckedWithItsPlace) {
    MiniWorld w({{"Main", R"({ "objects": [] })"}});
    w.assets().write("project.json", R"({ "scenes": ["Main"], "presentation": {
        "portraitCover": { "sprite": "nowhere/none", "colour": "#102030" } } })");
    std::vector<std::string> errors;
    ASSERT_TRUE(w.engine().loadProject(errors));
    rd::registerPresentationTypes(w.engine().registry());
    rd::AppOptions o;
    o.headless = true;
    rd::installPresentation(w.engine(), o);
    errors = w.engine().checkData();
    rd::removePresentation(w.engine());
    auto has = [&](const std::string& a, const std::string& b) { return rdtest::anyErrorWith(errors, a, b); };
    EXPECT_TRUE(has("project.json: /presentation/portraitCover/sprite", "nowhere/none"))
        << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("project.json: /presentation/portraitCover/colour", "unknown key 'colour'"))
        << ::testing::PrintToString(errors);
}
