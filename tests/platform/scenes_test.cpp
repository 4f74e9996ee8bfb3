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
    static inline rd::Ref<Hub> instance;
    int calls = 0;
    void Ping() { ++calls; }
    static void describe(rd::Describe<Hub>&) {}

protected:
    // The static Ref outlives every scene, so each newly created Hub has to put itself in here.
    void onCreate() override { instance = this; }
};

// Reader refers to a child by its path and to Music, which stands after it, so a reference may
// point forward in the data. Music alone is marked to survive a load.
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
    // The order counts: Play comes first, so loadScene(0) below means Play.
    MiniWorld w{{Scene{"Play", kPlay}, Scene{"Menu", kMenu}}, {}};
    void SetUp() override {
        // The scene data names the type "Hub", so it is registered before the load that has to
        // build one.
        w.engine().registry().add<Hub>("Hub");
        ASSERT_TRUE(w.engine().loadSceneNow("Play"));
    }
};

}  // namespace

TEST_F(SceneTest, ReferencesInDataAreResolved) {
    auto* reader = w.engine().findPath("Reader")->get<Recorder>();
    ASSERT_TRUE(reader->other);
    EXPECT_EQ(reader->other.get(), w.engine().findPath("HUD/Distance"));
    EXPECT_EQ(reader->peer.get(), w.engine().findPath("Music")->get<Recorder>());
}

// Play is left for Menu and loaded again. The Hub dies with the first Play, and the static Ref
// must then test false and not keep a stale pointer, until the second Play creates a Hub whose
// onCreate fills it again.
TEST_F(SceneTest, StaticRefReadsEmptyAfterReloadUntilTheNewInstanceRegisters) {
    Hub* first = Hub::instance.get();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(w.engine().loadScene("Menu"));
    // The scene name is checked only after a step, so the switch may wait for the frame.
    w.step();
    EXPECT_EQ(w.engine().sceneName(), "Menu");
    EXPECT_FALSE(Hub::instance);
    Hub::instance.call(&Hub::Ping);  // does nothing, and does not crash
    ASSERT_TRUE(w.engine().loadScene(0));
    w.step();
    EXPECT_TRUE(Hub::instance);
    EXPECT_NE(Hub::instance.get(), nullptr);
}

TEST_F(SceneTest, BackgroundLoadHoldsAtNineTenthsUntilAllowedThenSwitchesKeepingKeptObjects) {
    auto* music = w.engine().findPath("Music")->get<Recorder>();
    // A marker value: a Recorder built afresh would not hold 42, so finding it later proves that
    // the same object was kept.
    music->counter = 42;
    rd::Ref<rd::SceneObject> hud(w.engine().findPath("HUD"));

    auto load = w.engine().loadSceneAsync("Menu");
    load->allowActivation = false;
    // Twenty frames give the load ample time to finish, so progress standing at 0.9 comes from the
    // withheld permission. Until then the old scene stays current and its objects stay alive.
    for (int i = 0; i < 20; ++i) w.step();
    EXPECT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(w.engine().sceneName(), "Play");
    EXPECT_TRUE(hud);

    load->allowActivation = true;
    // One step after permission is enough for the whole switch: Play's own objects are gone, Menu
    // is there and Music is carried over.
    w.step();
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(w.engine().sceneName(), "Menu");
    EXPECT_FALSE(hud);
    EXPECT_EQ(w.engine().findPath("Reader"), nullptr);
    ASSERT_NE(w.engine().findPath("Menu"), nullptr);
    rd::SceneObject* kept = w.engine().findPath("Music");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->get<Recorder>()->counter, 42);
}

TEST_F(SceneTest, OperationsAreCalledByNameWithCheckedArguments) {
    auto* reader = w.engine().findPath("Reader")->get<Recorder>();
    EXPECT_TRUE(rd::Registry::call(reader, "Bump"));
    EXPECT_TRUE(rd::Registry::call(reader, "Add", 5));
    EXPECT_FALSE(rd::Registry::call(reader, "Add", std::string("five")));
    EXPECT_FALSE(rd::Registry::call(reader, "Add"));
    EXPECT_FALSE(rd::Registry::call(reader, "Nope"));
    // Bump adds 1 and Add adds 5. The wrong type, the missing argument and the unknown name must
    // leave the counter alone.
    EXPECT_EQ(reader->counter, 6);
}

TEST(Scenes, UnknownSceneIsRefused) {
    MiniWorld w({{"Main", kMenu}});
    rd::LogCapture log;
    rd::Log::setEcho(false);
    EXPECT_FALSE(w.engine().loadScene("Nowhere"));
    // Only index 0 exists in this world.
    EXPECT_FALSE(w.engine().loadScene(3));
    rd::Log::setEcho(true);
    EXPECT_TRUE(log.contains("Nowhere"));
}
