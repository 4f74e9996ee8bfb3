// References between objects, scene loading and objects kept across loads.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "support/mini_world.h"

using rdtest::MiniWorld;
using rdtest::Recorder;

namespace {

// A hub that registers itself in a static Ref, as the run controller does.
class Hub : public rd::Behaviour {
public:
    // One pointer for the whole process, shared by every test here. Nothing resets it by hand:
    // when the Hub it names is destroyed with its scene, the Ref itself reads empty.
    static inline rd::Ref<Hub> instance;
    int calls = 0;
    void Ping() { ++calls; }
    static void describe(rd::Describe<Hub>&) {}

protected:
    // The last Hub created wins, with no check for an earlier one.
    void onCreate() override { instance = this; }
};

// Reader stands before Music yet refers to it, so references can only be resolved once all the
// objects exist. The same "ref" form fills both kinds of field: `other` receives the object at the
// path, `peer` the Recorder on it.
const char* kPlay = R"({ "objects": [
  { "name": "Hub", "components": [ { "type": "Hub" } ] },
  { "name": "HUD", "children": [ { "name": "Distance" } ] },
  { "name": "Reader", "components": [ { "type": "Recorder", "label": "reader",
      "other": { "ref": "HUD/Distance" }, "peer": { "ref": "Music" } } ] },
  { "name": "Music", "keepOnLoad": true, "components": [ { "type": "Recorder", "label": "music" } ] }
] })";
const char* kMenu = R"({ "objects": [ { "name": "Menu" } ] })";

struct SceneTest : ::testing::Test {
    using Scene = std::pair<std::string, std::string>;
    // The order sets the indices: Play is 0 and Menu is 1, which loadScene(0) and activeIndex()
    // rely on below.
    MiniWorld w{{Scene{"Play", kPlay}, Scene{"Menu", kMenu}}, {}};
    void SetUp() override {
        // Must come before the load, since Play names the type "Hub". If the load then fails, the
        // fatal assertion keeps the test body from running on a missing scene.
        w.engine().registry().add<Hub>("Hub");
        ASSERT_TRUE(w.engine().loadSceneNow("Play"));
    }
};

}  // namespace

TEST_F(SceneTest, ReferencesInDataAreResolved) {
    auto* reader = w.engine().findPath("Reader")->get<Recorder>();
    // Without this check the next comparison would also pass if both the reference and the lookup
    // were null.
    ASSERT_TRUE(reader->other);
    EXPECT_EQ(reader->other.get(), w.engine().findPath("HUD/Distance"));
    EXPECT_EQ(reader->peer.get(), w.engine().findPath("Music")->get<Recorder>());
}

TEST_F(SceneTest, StaticRefReadsEmptyAfterReloadUntilTheNewInstanceRegisters) {
    Hub* first = Hub::instance.get();
    ASSERT_NE(first, nullptr);
    // True means only that the load was accepted. The switch happens during the next step, so each
    // load here is followed by one.
    ASSERT_TRUE(w.engine().loadScene("Menu"));
    w.step();
    EXPECT_EQ(w.engine().sceneName(), "Menu");
    // Menu has no Hub to register itself, so this is the old reference noticing that its target is
    // gone.
    EXPECT_FALSE(Hub::instance);
    Hub::instance.call(&Hub::Ping);  // does nothing, and does not crash
    ASSERT_TRUE(w.engine().loadScene(0));
    w.step();
    EXPECT_TRUE(Hub::instance);
    // Not compared with `first`: that object is gone, and the new Hub may well be given the same
    // address.
    EXPECT_NE(Hub::instance.get(), nullptr);
}

TEST_F(SceneTest, BackgroundLoadHoldsAtNineTenthsUntilAllowedThenSwitchesKeepingKeptObjects) {
    auto* music = w.engine().findPath("Music")->get<Recorder>();
    // No scene data sets the counter, so finding 42 after the switch proves that this very object
    // survived rather than a fresh copy.
    music->counter = 42;
    rd::Ref<rd::SceneObject> hud(w.engine().findPath("HUD"));

    auto load = w.engine().loadSceneAsync("Menu");
    // Has to be set before the first step, or the load could finish and switch scenes by itself.
    load->allowActivation = false;
    for (int i = 0; i < 20; ++i) w.step();
    EXPECT_EQ(load->progress(), 0.9);  // exactly: a loading routine waits for this value
    EXPECT_TRUE(load->heldForActivation());
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(w.engine().sceneName(), "Play");
    // While the load is held the old scene stays whole, so a reference into it is still good.
    EXPECT_TRUE(hud);

    EXPECT_EQ(rd::Scenes::activeIndex(), 0);
    load->allowActivation = true;
    // A single step after the release is enough to finish the load, drop Play's objects and make
    // Menu active.
    w.step();
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(w.engine().sceneName(), "Menu");
    EXPECT_EQ(rd::Scenes::activeIndex(), 1);  // what a retry reloads
    EXPECT_FALSE(hud);
    EXPECT_EQ(w.engine().findPath("Reader"), nullptr);
    ASSERT_NE(w.engine().findPath("Menu"), nullptr);
    // The kept object is found by its old path in the new scene, beside Menu.
    rd::SceneObject* kept = w.engine().findPath("Music");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->get<Recorder>()->counter, 42);
}

TEST_F(SceneTest, OperationsAreCalledByNameWithCheckedArguments) {
    auto* reader = w.engine().findPath("Reader")->get<Recorder>();
    EXPECT_TRUE(rd::Registry::call(reader, "Bump"));
    EXPECT_TRUE(rd::Registry::call(reader, "Add", 5));
    // A wrong argument type, a missing argument and an unknown name each return false and don't
    // reach the object.
    EXPECT_FALSE(rd::Registry::call(reader, "Add", std::string("five")));
    EXPECT_FALSE(rd::Registry::call(reader, "Add"));
    EXPECT_FALSE(rd::Registry::call(reader, "Nope"));
    // One from Bump and five from Add; the three refused calls added nothing.
    EXPECT_EQ(reader->counter, 6);
}

TEST(Scenes, UnknownSceneIsRefused) {
    MiniWorld w({{"Main", kMenu}});
    rd::LogCapture log;
    // Keeps the expected complaint out of the test output while `log` still collects it. The
    // expectations up to the matching call don't return early, so echo is always turned back on.
    rd::Log::setEcho(false);
    EXPECT_FALSE(w.engine().loadScene("Nowhere"));
    // The only scene has index 0, so 3 is past the end.
    EXPECT_FALSE(w.engine().loadScene(3));
    rd::Log::setEcho(true);
    EXPECT_TRUE(log.contains("Nowhere"));
}

// ---- Template variants ----

namespace {

class Painter : public rd::Behaviour {
public:
    // The defaults differ from the values in the templates below, so a field that no layer has set
    // can be told from one that was.
    std::string colour = "grey";
    int size = 1;
    rd::Ref<rd::SceneObject> mark;
    static void describe(rd::Describe<Painter>& d) {
        // These names are the keys the JSON uses, and the path in an error message ends with them.
        d.field("colour", &Painter::colour).field("size", &Painter::size).field("mark", &Painter::mark);
    }
};

// "instance" names the base that an entry builds on. Components are matched by type and children
// by name: a match changes only the fields it lists, anything else is added. The last three
// entries are broken on purpose, one with text for an int and two that name each other; they don't
// stop a scene that doesn't use them from loading.
const std::map<std::string, std::string> kVariants = {
    {"piece", R"({ "name": "Piece", "components": [ { "type": "Painter", "colour": "red", "size": 2,
                                                     "mark": { "ref": "Spikes" } } ],
                  "children": [ { "name": "Spikes", "components": [ { "type": "Painter", "colour": "steel" } ] } ] })"},
    // A variant: another colour, the spikes grey, one more child and one more component.
    {"piece_b", R"({ "instance": "piece", "name": "Piece B",
                    "components": [ { "type": "Painter", "colour": "blue" }, { "type": "Recorder", "label": "b" } ],
                    "children": [ { "name": "Spikes", "components": [ { "type": "Painter", "size": 5 } ] },
                                  { "name": "Flag", "components": [ { "type": "Painter", "colour": "gold" } ] } ] })"},
    {"bad_variant", R"({ "instance": "piece", "components": [ { "type": "Painter", "size": "huge" } ] })"},
    {"loop_a", R"({ "instance": "loop_b" })"},
    {"loop_b", R"({ "instance": "loop_a" })"},
};

}  // namespace

TEST(TemplateVariants, AVariantOverridesFieldsAndAddsComponentsAndChildren) {
    // Three layers meet here: piece, then piece_b over it, then this placement, which touches only
    // Flag's `mark`.
    MiniWorld w({{"Main", R"({ "objects": [
        { "instance": "piece_b", "name": "Placed", "position": [3, 0],
          "children": [ { "name": "Flag", "components": [ { "type": "Painter", "mark": { "ref": "Placed/Spikes" } } ] } ] }
    ] })"}},
                kVariants);
    w.engine().registry().add<Painter>("Painter");
    std::vector<std::string> errors;
    ASSERT_TRUE(w.engine().loadSceneNow("Main", &errors)) << ::testing::PrintToString(errors);

    rd::SceneObject* placed = w.engine().findPath("Placed");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->position().x, 3);
    auto* root = placed->get<Painter>();
    EXPECT_EQ(root->colour, "blue");                      // the variant's
    EXPECT_EQ(root->size, 2);                             // the base's, untouched
    EXPECT_EQ(root->mark.get(), placed->find("Spikes"));  // the base's reference, inside the copy
    ASSERT_NE(placed->get<Recorder>(), nullptr);
    EXPECT_EQ(placed->get<Recorder>()->label, "b");
    // The variant's Painter entry was merged into the base's Painter, not added as a second one.
    EXPECT_EQ(placed->getAll<Painter>().size(), 1u);
    auto* spikes = placed->find("Spikes")->get<Painter>();
    // Children merge field by field too: the colour comes from piece, the size from piece_b.
    EXPECT_EQ(spikes->colour, "steel");
    EXPECT_EQ(spikes->size, 5);
    auto* flag = placed->find("Flag")->get<Painter>();
    EXPECT_EQ(flag->colour, "gold");
    EXPECT_EQ(flag->mark.get(), placed->find("Spikes"));  // the scene's own override, by scene path

    // Cloned in code, the variant is the same.
    rd::SceneObject* c = w.engine().clone(w.tmpl("piece_b"), {0, 0, 0});
    // A clone goes through the template alone, so it has what piece_b says and nothing from the
    // scene's placement.
    EXPECT_EQ(c->get<Painter>()->colour, "blue");
    EXPECT_EQ(c->find("Flag")->get<Painter>()->colour, "gold");
}

TEST(TemplateVariants, ErrorsNameTheFileAndThePath) {
    MiniWorld w({{"Main", R"({ "objects": [
        { "instance": "piece", "components": [ { "type": "Painter", "colour": 7 } ] },
        { "instance": "loop_a" }
    ] })"}},
                kVariants);
    w.engine().registry().add<Painter>("Painter");
    rd::LogCapture log;
    rd::Log::setEcho(false);
    // Checks the scene and the templates without loading anything, and goes on after a problem:
    // one call has to yield all the errors looked for below.
    std::vector<std::string> errors = w.engine().checkData();
    rd::Log::setEcho(true);
    // Both parts must occur in the same message, so the right file paired with another error's
    // path doesn't count.
    auto has = [&](const std::string& a, const std::string& b) {
        for (const auto& e : errors)
            if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
        return false;
    };
    // The bad colour is reported where it was written, in the scene's override, not in the
    // template it changes.
    EXPECT_TRUE(has("scenes/Main.json", "/objects/0/components/0/colour")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("templates/bad_variant.json", "/components/0/size")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("loop", "in a loop")) << ::testing::PrintToString(errors);
}
