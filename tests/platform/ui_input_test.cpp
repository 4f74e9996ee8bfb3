// Touch controls: fingers tracked by id hold buttons independently, mouse
// events made up from touches count for nothing, clicks need the release over
// the button, and sliding off, a focus loss or a pause lets go. Also key
// bindings, the scroll list and the checks on bindings at load.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/internal/input_system.h"
#include "platform/internal/presentation.h"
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

std::string button(const char* name, const char* anchor, const char* pos, const char* key) {
    auto bind = [&](const char* what) {
        return std::string(R"([ { "target": { "ref": "Log" }, "op": "Note", "arg": ")") + name + what + "\" } ]";
    };
    return std::string(R"({ "name": ")") + name + R"(", "components": [
        { "type": "LayoutRect", "anchor": )" +
           anchor + R"(, "pivot": )" + anchor + R"(, "anchoredPosition": )" + pos + R"(, "size": [120, 120] },
        { "type": "Image" },
        { "type": "Button", "key": )" +
           key + R"(, "onPress": )" + bind("+") + R"(, "onRelease": )" + bind("-") + R"(, "onClick": )" + bind("!") +
           " } ] }";
}

// At the 1280x720 reference one canvas unit is one pixel: A spans x 40..160,
// B x 1120..1240, both y 40..160 from the bottom.
std::string scene() {
    return R"({ "objects": [
      { "name": "Log", "components": [ { "type": "Journal" } ] },
      { "name": "HUD", "components": [ { "type": "Canvas" } ], "children": [ )" +
           button("A", "[0, 0]", "[40, 40]", "\"Up\"") + ", " + button("B", "[1, 0]", "[-40, 40]", "null") + R"(,
        { "name": "List", "components": [
            { "type": "LayoutRect", "anchor": [0.5, 0.5], "size": [200, 200] },
            { "type": "ScrollList", "content": { "ref": "HUD/List/Rows" } } ],
          "children": [ { "name": "Rows", "components": [
              { "type": "LayoutRect", "anchor": [0, 1, 1, 1], "pivot": [0.5, 1], "size": [0, 500] } ],
            "children": [ )" +
           button("R", "[0.5, 1]", "[0, -10]", "null") + R"( ] } ] } ] }
    ] })";
}

struct Ui {
    MiniWorld w{{{"Main", scene()}}};
    explicit Ui(int width = 1280, int height = 720, rd::Screen::Insets insets = {}) {
        w.engine().registry().add<Journal>("Journal");
        rd::registerPresentationTypes(w.engine().registry());
        rd::AppOptions o;
        o.headless = true;
        o.width = width;
        o.height = height;
        rd::installPresentation(w.engine(), o);
        rd::Screen::setSafeAreaInsets(insets);
        loaded = w.engine().loadSceneNow("Main");
        w.step();
    }
    ~Ui() { rd::removePresentation(w.engine()); }
    std::vector<std::string>& log() { return w.engine().findPath("Log")->get<Journal>()->lines; }
    rd::Button* button(const std::string& path) { return w.engine().findPath(path)->get<rd::Button>(); }
    bool loaded = false;
};

using Lines = std::vector<std::string>;
const rd::Vec2 kA{100, 100}, kB{1180, 100}, kNowhere{640, 600};

}  // namespace

TEST(Touch, TwoFingersHoldTwoButtonsAtOnce) {
    Ui ui;
    ASSERT_TRUE(ui.loaded);
    // Phones number their fingers as they like; ids are not 0 and 1.
    rd::Input::touchDown(7001, kA);
    rd::Input::touchDown(42, kB);
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "B+"}));
    EXPECT_TRUE(ui.button("HUD/A")->isHeld());
    EXPECT_TRUE(ui.button("HUD/B")->isHeld());
    EXPECT_EQ(rd::Input::pointers().size(), 2u);

    // Held fingers that move a little stay on their buttons.
    rd::Input::touchMove(7001, {110, 95});
    ui.w.step(10);
    EXPECT_EQ(ui.log().size(), 2u);

    rd::Input::touchUp(42, kB);
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "B+", "B-", "B!"}));
    EXPECT_TRUE(ui.button("HUD/A")->isHeld());
    rd::Input::touchUp(7001, {110, 95});
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "B+", "B-", "B!", "A-", "A!"}));
}

TEST(Touch, MouseEventsMadeUpFromTouchesAndTouchesFromTheMouseCountForNothing) {
    Ui ui;
    SDL_Event down{}, up{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.which = SDL_TOUCH_MOUSEID;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 720 - 100;
    up = down;
    up.type = SDL_MOUSEBUTTONUP;
    rd::Input::queue(down);
    rd::Input::queue(up);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.touchId = SDL_MOUSE_TOUCHID;
    finger.tfinger.fingerId = 1;
    finger.tfinger.x = 1180.f / 1280.f;
    finger.tfinger.y = 1.f - 100.f / 720.f;
    rd::Input::queue(finger);
    ui.w.step(2);
    EXPECT_TRUE(ui.log().empty());
    EXPECT_FALSE(ui.button("HUD/B")->isHeld());

    // The real mouse is one more finger.
    rd::Input::mouseDown(kA);
    rd::Input::mouseUp(kA);
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "A-", "A!"}));
}

TEST(Touch, AClickNeedsTheReleaseOverTheButton) {
    Ui ui;
    struct Case {
        const char* what;
        std::vector<rd::Vec2> path;  // down at the first point, moves, up at the last
        Lines expected;
    } cases[] = {
        {"tap", {kA, kA}, {"A+", "A-", "A!"}},
        {"slides off: released at once, no click", {kA, kNowhere, kNowhere}, {"A+", "A-"}},
        {"slides off and back: stays released", {kA, kNowhere, kA}, {"A+", "A-"}},
        {"lands beside it", {kNowhere, kA}, {}},
    };
    for (const Case& c : cases) {
        ui.log().clear();
        rd::Input::touchDown(5, c.path.front());
        ui.w.step();
        for (size_t i = 1; i + 1 < c.path.size(); ++i) {
            rd::Input::touchMove(5, c.path[i]);
            ui.w.step();
        }
        rd::Input::touchUp(5, c.path.back());
        ui.w.step();
        EXPECT_EQ(ui.log(), c.expected) << c.what;
    }
}

TEST(Touch, FocusLossPausesAndHiddenButtonsLetGo) {
    Ui ui;
    rd::Input::touchDown(1, kA);
    rd::Input::touchDown(2, kB);
    ui.w.step();
    rd::Input::focusLost();
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "B+", "A-", "B-"}));
    rd::Input::touchUp(1, kA);
    rd::Input::touchUp(2, kB);
    ui.w.step();
    EXPECT_EQ(ui.log().size(), 4u);  // nothing more: they were let go already

    ui.log().clear();
    rd::Input::focusGained();
    rd::Input::touchDown(3, kA);
    ui.w.step();
    ui.w.engine().setTimeScale(0);  // the game pauses
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "A-"}));
    // Buttons still work while paused (the pause panel's do).
    rd::Input::touchUp(3, kA);
    rd::Input::touchDown(4, kB);
    rd::Input::touchUp(4, kB);
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "A-", "B+", "B-", "B!"}));

    ui.log().clear();
    ui.w.engine().setTimeScale(1);
    rd::Input::touchDown(5, kA);
    ui.w.step();
    ui.w.engine().findPath("HUD/A")->setActive(false);
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"A+", "A-"}));
    // A non-interactable button takes no presses.
    ui.button("HUD/B")->setInteractable(false);
    rd::Input::touchDown(6, kB);
    ui.w.step();
    EXPECT_EQ(ui.log().size(), 2u);
}

TEST(Touch, KeysPressTheirButtonsAndAreReadEachFrame) {
    Ui ui;
    rd::Input::keyDown(rd::Key::Up);
    rd::Input::keyDown(rd::Key::Space);
    ui.w.step();
    EXPECT_TRUE(rd::Input::held(rd::Key::Space));
    EXPECT_TRUE(rd::Input::pressed(rd::Key::Space));
    EXPECT_EQ(ui.log(), (Lines{"A+"}));
    ui.w.step();
    EXPECT_TRUE(rd::Input::held(rd::Key::Space));
    EXPECT_FALSE(rd::Input::pressed(rd::Key::Space));
    rd::Input::keyUp(rd::Key::Space);
    rd::Input::keyUp(rd::Key::Up);
    ui.w.step();
    EXPECT_FALSE(rd::Input::held(rd::Key::Space));
    EXPECT_TRUE(rd::Input::released(rd::Key::Space));
    EXPECT_EQ(ui.log(), (Lines{"A+", "A-", "A!"}));
}

TEST(Touch, DraggingTheListScrollsItWithinItsEndsAndLetsGoOfItsButton) {
    Ui ui;
    auto* rows = ui.w.engine().findPath("HUD/List/Rows")->get<rd::LayoutRect>();
    // The viewport spans y 260..460; row R sits at the top of the rows (y 330..450).
    rd::Input::touchDown(9, {640, 400});
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"R+"}));
    rd::Input::touchMove(9, {640, 460});  // a drag up by 60 px
    ui.w.step();
    EXPECT_EQ(ui.log(), (Lines{"R+", "R-"}));
    EXPECT_NEAR(rows->anchoredPosition.y, 60, 1e-3);
    rd::Input::touchMove(9, {640, 1000});  // far beyond the end: 500 - 200 is as far as it goes
    ui.w.step();
    EXPECT_NEAR(rows->anchoredPosition.y, 300, 1e-3);
    rd::Input::touchMove(9, {640, -1000});  // and back past the top
    ui.w.step();
    EXPECT_NEAR(rows->anchoredPosition.y, 0, 1e-3);
    rd::Input::touchUp(9, {640, -1000});
    ui.w.step();
    EXPECT_EQ(ui.log().size(), 2u);
}

TEST(Touch, ControlsScaleFromTheReferenceAndStayInsideTheSafeArea) {
    // 19.5:9 at 2340x1080: one canvas unit is 1.5 pixels (the height rules);
    // a notch takes 90 pixels on the left and the system bar 30 at the bottom.
    Ui ui(2340, 1080, {90, 60, 0, 30});
    struct Case {
        rd::Vec2 at;
        bool onA, onB;
    } cases[] = {
        {{90 + 60 + 2, 30 + 60 + 2}, true, false},      // A's bottom-left corner, just inside
        {{90 + 60 - 2, 30 + 60 + 2}, false, false},     // just left of it
        {{90 + 240 - 2, 30 + 240 - 2}, true, false},    // its top-right corner
        {{2340 - 60 - 60 - 2, 30 + 100}, false, true},  // B's right edge, inside the right inset
        {{2340 - 60 - 60 + 2, 30 + 100}, false, false},
    };
    for (const Case& c : cases) {
        ui.log().clear();
        rd::Input::touchDown(1, c.at);
        rd::Input::touchUp(1, c.at);
        ui.w.step();
        const Lines expected = c.onA ? Lines{"A+", "A-", "A!"} : c.onB ? Lines{"B+", "B-", "B!"} : Lines{};
        EXPECT_EQ(ui.log(), expected) << c.at.x << ", " << c.at.y;
    }
}

TEST(Touch, BadBindingsAreDataErrorsWithTheirPlace) {
    MiniWorld w({{"Main", R"({ "objects": [
        { "name": "Log", "components": [ { "type": "Journal" } ] },
        { "name": "B", "components": [ { "type": "LayoutRect" }, { "type": "Button", "key": "NoSuchKey",
            "onPress": [ { "target": { "ref": "Log" }, "op": "Shout" } ],
            "onRelease": [ { "target": { "ref": "Log" }, "op": "Note", "arg": 5 } ],
            "onClick": [ { "target": { "ref": "Nobody" }, "op": "Note", "arg": "x" },
                         { "target": { "ref": "Log" }, "type": "Button", "op": "Note", "arg": "x" } ] } ] } ] })"}});
    w.engine().registry().add<Journal>("Journal");
    rd::registerPresentationTypes(w.engine().registry());
    std::vector<std::string> errors = w.engine().checkData();
    auto has = [&](const std::string& a, const std::string& b) { return rdtest::anyErrorWith(errors, a, b); };
    const std::string at = "scenes/Main.json: /objects/1/components/1/";
    EXPECT_TRUE(has(at + "key", "unknown key 'NoSuchKey'"));
    EXPECT_TRUE(has(at + "onPress/0/target/ref", "operation 'Shout'"));
    EXPECT_TRUE(has(at + "onRelease/0/target/ref", "'Note' takes a text"));
    EXPECT_TRUE(has(at + "onClick/0/target/ref", "no object at 'Nobody'"));
    EXPECT_TRUE(has(at + "onClick/1/target/ref", "no Button with an operation 'Note'"));
    EXPECT_EQ(errors.size(), 5u) << ::testing::PrintToString(errors);
}
