// Animation controllers: events and end flags on the frame they belong to, in
// scaled time (frozen at time scale 0) or unscaled time (running on), states
// that continue when played again, followers of non-looping states, and the
// load-time checks of the files.
#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/app.h"
#include "platform/internal/presentation.h"
#include "platform/sprite.h"
#include "support/mini_world.h"
#include "support/temp_dir.h"

using rdtest::MiniWorld;

namespace {

class Flagger : public rd::Behaviour {
public:
    bool check = false;
    std::vector<int64_t> hits;  // the frame of each call
    std::vector<std::string> notes;
    void Hit() { hits.push_back(rd::Time::frameCount()); }
    void Note(std::string s) { notes.push_back(s); }
    static void describe(rd::Describe<Flagger>& d) {
        d.field("check", &Flagger::check).op("Hit", &Flagger::Hit).op("Note", &Flagger::Note);
    }
};

// 10 frames per second: frame k starts 0.1 k s after the state starts.
const char* kBlink = R"({
  "states": {
    "go": { "rate": 10, "loop": false, "next": "rest",
            "frames": [ { "scale": 1 }, { "scale": 1.1 }, { "scale": 1.2 }, { "scale": 1.3 } ],
            "events": [ { "frame": 2, "call": "Hit" }, { "frame": "end", "set": "check", "value": true } ] },
    "rest": { "rate": 10, "loop": true, "frames": [ { "scale": 0.5 }, { "scale": 0.6 } ],
              "events": [ { "frame": 1, "call": "Note", "arg": "rest1" } ] }
  }
})";

struct World {
    MiniWorld w;
    explicit World(const std::string& scene, std::map<std::string, std::string> animations) : w({{"Main", scene}}) {
        w.engine().registry().add<Flagger>("Flagger");
        rd::registerPresentationTypes(w.engine().registry());
        rd::AppOptions o;
        o.headless = true;
        rd::installPresentation(w.engine(), o);
        for (const auto& [name, text] : animations) w.assets().write("animations/" + name + ".json", text);
    }
    ~World() { rd::removePresentation(w.engine()); }
    template <class T>
    T* get(const std::string& path) {
        rd::SceneObject* o = w.engine().findPath(path);
        return o ? o->get<T>() : nullptr;
    }
};

const char* kTwoBlinkers = R"({ "objects": [
  { "name": "Scaled", "components": [ { "type": "Flagger" }, { "type": "Animator", "controller": "blink" } ] },
  { "name": "Real", "components": [ { "type": "Flagger" },
                                    { "type": "Animator", "controller": "blink", "unscaledTime": true } ] }
] })";

}  // namespace

TEST(Animation, EventsAndEndFlagsFireOnTheirFrameInScaledAndUnscaledTime) {
    // At 60 frames per second the state shows frame 0 on frame 1; frame 2 is
    // due 0.2 s later, on frame 13; the end (0.4 s) on frame 25.
    struct Case {
        const char* path;
        float timeScale;
        int64_t hitFrame;  // -1: never
        int64_t endFrame;
    } cases[] = {
        {"Scaled", 1, 13, 25},
        {"Real", 1, 13, 25},
        {"Scaled", 0, -1, -1},  // frozen with the world
        {"Real", 0, 13, 25},    // runs on while the world is frozen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at time scale " + std::to_string(c.timeScale));
        World world(kTwoBlinkers, {{"blink", kBlink}});
        ASSERT_TRUE(world.w.engine().loadSceneNow("Main"));
        world.w.engine().setTimeScale(c.timeScale);
        Flagger* f = world.get<Flagger>(c.path);
        rd::Animator* a = world.get<rd::Animator>(c.path);
        ASSERT_TRUE(f && a);
        EXPECT_EQ(a->currentState(), "go");
        int64_t endSeen = -1;
        for (int i = 0; i < 40; ++i) {
            world.w.step();
            if (f->check && endSeen < 0) endSeen = rd::Time::frameCount();
        }
        if (c.hitFrame < 0) {
            EXPECT_TRUE(f->hits.empty());
            EXPECT_EQ(a->currentFrame(), 0);
        } else {
            EXPECT_EQ(f->hits, (std::vector<int64_t>{c.hitFrame}));
        }
        EXPECT_EQ(endSeen, c.endFrame);
        // The non-looping state hands over to its follower when it ends.
        EXPECT_EQ(a->currentState(), c.endFrame < 0 ? "go" : "rest");
    }
}

TEST(Animation, PlayingTheCurrentStateContinuesItAndDisablingFreezesThePicture) {
    World world(kTwoBlinkers, {{"blink", kBlink}});
    ASSERT_TRUE(world.w.engine().loadSceneNow("Main"));
    rd::Animator* a = world.get<rd::Animator>("Scaled");
    Flagger* f = world.get<Flagger>("Scaled");
    rd::SceneObject* o = a->object();
    world.w.step(8);  // frame 1 of "go"
    EXPECT_EQ(a->currentFrame(), 1);
    a->play("go");  // already playing: carries on
    world.w.step(5);
    EXPECT_EQ(f->hits.size(), 1u);
    EXPECT_FLOAT_EQ(o->localScale().x, 1.2f);

    a->setEnabled(false);
    world.w.step(30);
    EXPECT_FLOAT_EQ(o->localScale().x, 1.2f);  // frozen where it stood
    EXPECT_FALSE(f->check);

    // Re-enabled, it starts over from its first state; playing another state switches at once.
    a->setEnabled(true);
    world.w.step();
    EXPECT_EQ(a->currentState(), "go");
    EXPECT_EQ(a->currentFrame(), 0);
    a->play("rest");
    world.w.step();
    EXPECT_FLOAT_EQ(o->localScale().x, 0.5f);
    world.w.step(6);  // 0.1 s later: frame 1 and its event, each round of the loop
    EXPECT_EQ(f->notes, (std::vector<std::string>{"rest1"}));
    world.w.step(12);
    EXPECT_EQ(f->notes.size(), 2u);

    // Shown again after being hidden (a pooled effect), it starts over as well.
    o->setActive(false);
    o->setActive(true);
    EXPECT_EQ(a->currentState(), "go");
}

TEST(Animation, BadEventsAndStatesAreDataErrorsWithTheirPlace) {
    World world(R"({ "objects": [
        { "name": "A", "components": [ { "type": "Flagger" }, { "type": "Animator", "controller": "bad" } ] } ] })",
                {{"bad", R"({ "states": {
          "s": { "rate": 10, "next": "nowhere", "frames": [ {}, {} ],
                 "events": [ { "frame": 0, "call": "Explode" },
                             { "frame": 1, "call": "Note", "arg": 3 },
                             { "frame": 5, "call": "Hit" },
                             { "frame": 0, "set": "hits" },
                             { "frame": 0, "call": "Hit", "type": "Ghost" } ] } } })"}});
    std::vector<std::string> errors = world.w.engine().checkData();
    auto has = [&](const std::string& a, const std::string& b) { return rdtest::anyErrorWith(errors, a, b); };
    EXPECT_TRUE(has("animations/bad.json: /states/s/events/0/call", "operation 'Explode'"));
    EXPECT_TRUE(has("animations/bad.json: /states/s/events/1/arg", "'Note' takes a text"));
    EXPECT_TRUE(has("animations/bad.json: /states/s/events/2/frame", "frame number"));
    EXPECT_TRUE(has("animations/bad.json: /states/s/events/3/set", "true/false field 'hits'"));
    EXPECT_TRUE(has("animations/bad.json: /states/s/events/4/type", "unknown component type 'Ghost'"));
    EXPECT_TRUE(has("animations/bad.json: /states/s/next", "no state 'nowhere'"));
    EXPECT_TRUE(has("scenes/Main.json: /objects/0/components/1/controller", "animation 'bad'"));
}

TEST(TextureScroll, TurnsTheSharedMaterialWhileItsRendererIsDrawn) {
    // 0.75 turns a second for 2 s: 1.5 turns, wrapped to 0.5. The second
    // renderer names the same material and sees the same offset.
    struct Case {
        const char* what;
        float timeScale;
        bool unscaledTime;
        bool rendererOn;
        float turns;
    } cases[] = {
        {"on scaled time", 1, false, true, 0.5f},
        {"frozen with the world", 0, false, true, 0},
        {"unscaled, running on while the world is frozen", 0, true, true, 0.5f},
        {"with its renderer switched off", 1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world(std::string(R"({ "objects": [
          { "name": "Sky", "components": [ { "type": "SpriteRenderer", "material": "sky" },
              { "type": "TextureScroll", "speed": [0.75, 0], "unscaledTime": )") +
                        (c.unscaledTime ? "true" : "false") + R"( } ] },
          { "name": "Far", "components": [ { "type": "SpriteRenderer", "material": "sky" } ] } ] })",
                    {});
        ASSERT_TRUE(world.w.engine().loadSceneNow("Main"));
        world.w.engine().setTimeScale(c.timeScale);
        world.get<rd::SpriteRenderer>("Sky")->setEnabled(c.rendererOn);
        world.w.step(120);
        const rd::Material* far = world.get<rd::SpriteRenderer>("Far")->sharedMaterial();
        ASSERT_NE(far, nullptr);
        EXPECT_NEAR(far->mainOffset().x, c.turns, 1e-3);
        EXPECT_EQ(far->mainOffset().y, 0.0f);
    }
}
