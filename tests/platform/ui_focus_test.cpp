// Keys and the gamepad over a panel of our own: the arrows go to the nearest
// button that way (rows of differing counts, a wide row, hidden and switched
// off buttons, a scroll list), a switch that swaps for its other state keeps
// the focus, code can hand the focus to a button, and Escape on a panel
// without a back button calls the panel's own binding.
#include <gtest/gtest.h>

#include <string>

#include "platform/app.h"
#include "platform/input.h"
#include "platform/internal/presentation.h"
#include "platform/internal/ui_system.h"
#include "platform/ui.h"
#include "support/mini_world.h"

using rdtest::MiniWorld;

namespace {

class FocusJournal : public rd::Behaviour {
public:
    std::vector<std::string> lines;
    void Note(std::string s) { lines.push_back(s); }
    static void describe(rd::Describe<FocusJournal>& d) { d.op("Note", &FocusJournal::Note); }
};

// A 100x100 button (or w x h) centred at (x, y) from the screen's centre, in
// canvas units (pixels at 1280x720); `extra` adds fields to its Button.
std::string button(const std::string& name, float x, float y, const std::string& extra = "", bool active = true,
                   float w = 100, float h = 100) {
    return R"({ "name": ")" + name + R"(", "active": )" + (active ? "true" : "false") + R"(, "components": [
        { "type": "LayoutRect", "anchor": [0.5, 0.5], "anchoredPosition": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + ", " +
           std::to_string(h) + R"(] },
        { "type": "Image" }, { "type": "Panel" },
        { "type": "Button", "onClick": [ { "target": { "ref": "Log" }, "op": "Note", "arg": ")" +
           name + "\" } ]" + extra + " } ] }";
}

std::string tile(int i) {
    return R"({ "name": "T)" + std::to_string(i) + R"(", "components": [
        { "type": "LayoutRect", "anchor": [0.5, 1], "pivot": [0.5, 1], "anchoredPosition": [0, )" +
           std::to_string(-10 - 120 * i) + R"(], "size": [100, 100] },
        { "type": "Image" }, { "type": "Button" } ] })";
}

// Rows of three, two and one, a wide row, a list of tiles on the right
// (its view spans y -150..150 from the centre: tiles 0 and 1 whole, 2 in
// part, 3 and 4 below it), a switch in two states and a button that hides
// itself when pressed.
std::string scene() {
    const std::string hide = R"(, { "target": { "ref": "Panel/SwOn" }, "type": "Panel", "op": "Hide" },
                                  { "target": { "ref": "Panel/SwOff" }, "type": "Panel", "op": "Show" })";
    const std::string hideSelf = R"(, { "target": { "ref": "Panel/Gone" }, "type": "Panel", "op": "Hide" })";
    std::string buttons =
        button("A", -400, 250) + "," + button("B", -250, 250) + "," + button("C", -100, 250) + "," +
        button("D", -400, 100) + "," + button("E", -250, 100) + "," + button("Hid", -100, 100, "", false) + "," +
        button("NoUse", -550, 100, R"(, "interactable": false)") + "," + button("Wide", -250, -50, "", true, 400, 80) +
        "," + button("G", -400, -280) + "," + button("Y", -420, -380) + "," + button("Gone", 50, 330) + "," +
        button("SwOn", 550, 300) + "," + button("SwOff", 550, 300, "", false);
    // The switch and the button that leaves bind their own hiding after the note.
    auto bindMore = [&](const std::string& name, const std::string& more) {
        std::string key = "\"arg\": \"" + name + "\" }";
        size_t at = buttons.find(key);
        buttons.insert(at + key.size(), more);
    };
    bindMore("SwOn", hide);
    bindMore("Gone", hideSelf);
    std::string tiles;
    for (int i = 0; i < 5; ++i) tiles += (i ? "," : "") + tile(i);
    return R"({ "objects": [
      { "name": "Log", "components": [ { "type": "FocusJournal" } ] },
      { "name": "Outside", "components": [ { "type": "Canvas" } ], "children": [ )" +
           button("Out", 0, -300) + R"( ] },
      { "name": "Panel", "components": [ { "type": "Canvas" },
          { "type": "FocusScope", "first": { "ref": "Panel/A" },
            "onBack": [ { "target": { "ref": "Log" }, "op": "Note", "arg": "back" } ] } ],
        "children": [ )" +
           buttons + R"(,
        { "name": "List", "components": [
            { "type": "LayoutRect", "anchor": [0.5, 0.5], "anchoredPosition": [300, 0], "size": [200, 300] },
            { "type": "ScrollList", "content": { "ref": "Panel/List/Rows" } } ],
          "children": [ { "name": "Rows", "components": [
              { "type": "LayoutRect", "anchor": [0, 1, 1, 1], "pivot": [0.5, 1], "size": [0, 700] } ],
            "children": [ )" +
           tiles + R"( ] } ] } ] }
    ] })";
}

struct Panel {
    MiniWorld w{{{"Main", scene()}}};
    Panel() {
        w.engine().registry().add<FocusJournal>("FocusJournal");
        rd::registerPresentationTypes(w.engine().registry());
        rd::AppOptions o;
        o.headless = true;
        o.width = 1280;
        o.height = 720;
        rd::installPresentation(w.engine(), o);
        loaded = w.engine().loadSceneNow("Main");
        w.step();
    }
    ~Panel() { rd::removePresentation(w.engine()); }
    void tap(rd::Key k) {
        rd::Input::keyDown(k);
        w.step();
        rd::Input::keyUp(k);
        w.step();
    }
    rd::Button* button(const std::string& path) { return w.engine().findPath(path)->get<rd::Button>(); }
    std::string focused() {
        rd::Button* b = rd::UiSystem::current()->focused();
        return b ? b->object()->name() : "";
    }
    // Gives the focus to a button of the panel, with the list back at its top.
    void focusOn(const std::string& name) {
        w.engine().findPath("Panel/List/Rows")->get<rd::LayoutRect>()->anchoredPosition.y = 0;
        const bool inList = name.size() == 2 && name[0] == 'T';
        ASSERT_TRUE(button((inList ? "Panel/List/Rows/" : "Panel/") + name)->moveFocusHere());
    }
    std::vector<std::string>& log() { return w.engine().findPath("Log")->get<FocusJournal>()->lines; }
    bool loaded = false;
};

}  // namespace

TEST(FocusKeys, ArrowsGoToTheNearestButtonThatWay) {
    Panel p;
    ASSERT_TRUE(p.loaded);
    p.tap(rd::Key::Down);  // the first arrow shows the focus where the panel starts it, and moves it
    EXPECT_EQ(p.focused(), "D");
    struct Move {
        const char* from;
        rd::Key key;
        const char* to;  // "" for "the focus stays"
    };
    const Move moves[] = {
        {"A", rd::Key::Right, "B"},
        {"B", rd::Key::Left, "A"},
        {"D", rd::Key::Up, "A"},
        {"B", rd::Key::Down, "E"},
        // The row below is shorter: its last button, not the wide row further down.
        {"C", rd::Key::Down, "E"},
        // Past the hidden button to the first tile of the list.
        {"E", rd::Key::Right, "T0"},
        // A wide row right below comes before the button straight below it further on.
        {"D", rd::Key::Down, "Wide"},
        {"Wide", rd::Key::Down, "G"},
        {"Wide", rd::Key::Up, "E"},
        // Nothing that way but a switched-off button and one far below: the focus stays.
        {"A", rd::Key::Left, ""},
        {"A", rd::Key::Up, ""},
        // From outside the list, a tile scrolled out of its view does not count.
        {"G", rd::Key::Right, "T2"},
        // Inside the list the next tile counts wherever it is (and the list scrolls to it).
        {"T2", rd::Key::Down, "T3"},
        {"T1", rd::Key::Left, "Wide"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string(m.from) + " -> " + m.to);
        p.focusOn(m.from);
        p.tap(m.key);
        EXPECT_EQ(p.focused(), *m.to ? m.to : m.from);
    }
    // The list moved the tile the focus went to into its view.
    rd::Rect view = p.w.engine().findPath("Panel/List")->get<rd::LayoutRect>()->currentScreenRect();
    p.focusOn("T2");
    p.tap(rd::Key::Down);
    rd::Rect t3 = p.w.engine().findPath("Panel/List/Rows/T3")->get<rd::LayoutRect>()->currentScreenRect();
    EXPECT_GE(t3.y, view.y - 0.5f);
}

TEST(FocusKeys, AButtonThatGoesHandsTheFocusToTheOneInItsPlaceOrTheNearest) {
    Panel p;
    p.tap(rd::Key::Down);
    p.focusOn("SwOn");
    p.tap(rd::Key::Return);
    ASSERT_EQ(p.log(), (std::vector<std::string>{"SwOn"}));
    EXPECT_FALSE(p.w.engine().findPath("Panel/SwOn")->activeSelf());
    EXPECT_EQ(p.focused(), "SwOff") << "the switch's other state, in the same place";
    p.tap(rd::Key::Return);
    EXPECT_EQ(p.log().back(), "SwOff");

    p.focusOn("Gone");
    p.tap(rd::Key::Return);
    EXPECT_EQ(p.focused(), "C") << "the nearest, not the panel's first";
}

TEST(FocusKeys, CodeGivesTheFocusOnlyToAUsableButtonOfThePanelInFront) {
    Panel p;
    p.tap(rd::Key::Down);
    EXPECT_TRUE(p.button("Panel/E")->moveFocusHere());
    EXPECT_EQ(p.focused(), "E");
    EXPECT_FALSE(p.button("Panel/Hid")->moveFocusHere());
    EXPECT_FALSE(p.button("Panel/NoUse")->moveFocusHere());
    EXPECT_FALSE(p.button("Outside/Out")->moveFocusHere());
    EXPECT_EQ(p.focused(), "E");
    p.tap(rd::Key::Return);
    EXPECT_EQ(p.log(), (std::vector<std::string>{"E"}));
}

TEST(FocusKeys, EscapeOnAPanelWithoutABackButtonCallsItsOwnBinding) {
    Panel p;
    p.tap(rd::Key::Escape);
    EXPECT_EQ(p.log(), (std::vector<std::string>{"back"}));
}
