// The order in which the engine calls behaviour steps.
#include <gtest/gtest.h>

#include "support/mini_world.h"

using rdtest::MiniWorld;
using rdtest::Recorder;
using Journal = std::vector<std::string>;

namespace {

// Pool and Boss show file order, Hand shows where a child falls relative to its parent, and
// Sleeper starts inactive, so it must stay out of the journal until a test activates it.
const char* kScene = R"({ "objects": [
  { "name": "Pool", "components": [ { "type": "Recorder", "label": "pool" } ] },
  { "name": "Boss", "components": [ { "type": "Recorder", "label": "boss" } ],
    "children": [ { "name": "Hand", "components": [ { "type": "Recorder", "label": "hand" } ] } ] },
  { "name": "Sleeper", "active": false, "components": [ { "type": "Recorder", "label": "sleeper" } ] }
] })";

// The two differ in the active flag: a clone of "awake" journals its creation and activation
// inside the clone call, while a clone of "asleep" journals nothing until setActive(true).
const std::map<std::string, std::string> kTemplates = {
    {"awake", R"({ "name": "Awake", "components": [ { "type": "Recorder", "label": "awake" } ] })"},
    {"asleep", R"({ "name": "Asleep", "active": false, "components": [ { "type": "Recorder", "label": "asleep" } ] })"},
};

// Clones a template in its own on-creation, as the run controller clones the
// character and the gun holders.
class Maker : public rd::Behaviour {
public:
    // Null is a case in use: the Host object in the last test has no template, and onCreate passes
    // the pointer on regardless.
    const rd::Template* make = nullptr;
    static void describe(rd::Describe<Maker>& d) { d.field("make", &Maker::make); }

protected:
    // The two entries bracket the clone, so whatever the clone journals before returning lands
    // between them.
    void onCreate() override {
        Recorder::journal().push_back("maker:create");
        rd::clone(make, {0, 0, 0});
        Recorder::journal().push_back("maker:created");
    }
    void onFirstFrame() override { Recorder::journal().push_back("maker:first"); }
};

// Drops entries containing a colon followed by the step, keeping the order of the rest. The colon
// matters: "activate" would not remove "boss:deactivate". The end is not anchored, so "create"
// would also remove "maker:created".
Journal without(const Journal& j, const std::string& step) {
    Journal out;
    for (const auto& e : j)
        if (e.find(":" + step) == std::string::npos) out.push_back(e);
    return out;
}

}  // namespace

TEST(Lifecycle, SceneObjectsAreSetUpInFileOrderParentsFirst) {
    MiniWorld w({{"Main", kScene}});
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    // Each object is created and activated before the next one begins, rather than all creations
    // running first. Hand follows its parent Boss, and Sleeper is absent because it is inactive.
    EXPECT_EQ(Recorder::journal(), (Journal{"pool:create", "pool:activate", "boss:create", "boss:activate",
                                            "hand:create", "hand:activate"}));
    Recorder::journal().clear();
    w.step();
    // All first-frame steps come before any update, even across objects.
    EXPECT_EQ(Recorder::journal(),
              (Journal{"pool:first", "boss:first", "hand:first", "pool:update", "boss:update", "hand:update"}));
}

TEST(Lifecycle, ActiveTemplateIsCreatedBeforeCloneReturns) {
    MiniWorld w({{"Main", R"({ "objects": [] })"}}, kTemplates);
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    rd::SceneObject* o = w.engine().clone(w.tmpl("awake"), {1, 2, 0});
    ASSERT_NE(o, nullptr);
    // Compared before any step, so both entries must come from the clone call itself.
    EXPECT_EQ(Recorder::journal(), (Journal{"awake:create", "awake:activate"}));
    EXPECT_EQ(o->position(), (rd::Vec3{1, 2, 0}));
    Recorder::journal().clear();
    w.step();
    EXPECT_EQ(Recorder::journal(), (Journal{"awake:first", "awake:update"}));
}

TEST(Lifecycle, InactiveObjectIsCreatedAtFirstActivationAndActivatedEveryTime) {
    MiniWorld w({{"Main", R"({ "objects": [] })"}}, kTemplates);
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    rd::SceneObject* o = w.engine().clone(w.tmpl("asleep"), {});
    w.step(3);
    EXPECT_TRUE(Recorder::journal().empty());

    o->setActive(true);
    EXPECT_EQ(Recorder::journal(), (Journal{"asleep:create", "asleep:activate"}));
    w.step();
    o->setActive(false);
    w.step();
    o->setActive(true);
    w.step();
    // Creation and first frame appear once. The second setActive(true) adds only another activate
    // entry.
    EXPECT_EQ(without(Recorder::journal(), "update"),
              (Journal{"asleep:create", "asleep:activate", "asleep:first", "asleep:deactivate", "asleep:activate"}));
}

TEST(Lifecycle, FirstFrameRunsOnceInCreationOrderBeforeTheFirstUpdate) {
    MiniWorld w({{"Main", kScene}}, kTemplates);
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    w.step();
    Recorder::journal().clear();
    // Created during a frame's updates: first-frame waits for the next frame.
    w.engine().clone(w.tmpl("awake"), {});
    // Sleeper was loaded with the scene, before the awake clone, but is only created here. Its
    // first frame therefore comes after the clone's: creation order counts, not file order.
    w.engine().findPath("Sleeper")->setActive(true);
    w.step();
    Journal j = without(Recorder::journal(), "update");
    EXPECT_EQ(j, (Journal{"awake:create", "awake:activate", "sleeper:create", "sleeper:activate", "awake:first",
                          "sleeper:first"}));
    Recorder::journal().clear();
    w.step(2);
    EXPECT_TRUE(without(Recorder::journal(), "update").empty());
}

TEST(Lifecycle, DeactivatingAParentDeactivatesChildrenAndQuitReachesEveryone) {
    MiniWorld w({{"Main", kScene}});
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    w.step();
    Recorder::journal().clear();
    rd::SceneObject* boss = w.engine().findPath("Boss");
    boss->setActive(false);
    // Hand keeps its own active flag and is inactive only through its parent.
    EXPECT_FALSE(boss->find("Hand")->activeInHierarchy());
    EXPECT_TRUE(boss->find("Hand")->activeSelf());
    w.step();
    EXPECT_EQ(Recorder::journal(), (Journal{"boss:deactivate", "hand:deactivate", "pool:update"}));
    Recorder::journal().clear();
    w.engine().quit();
    // Boss and Hand hear the quit although they are inactive, because they were created earlier.
    // Sleeper was never activated, so it gets no entry.
    EXPECT_EQ(Recorder::journal(), (Journal{"pool:quit", "boss:quit", "hand:quit"}));
}

TEST(Lifecycle, DestroyedObjectLeavesQueriesAtOnceAndIsFreedAfterTheFrame) {
    MiniWorld w({{"Main", R"({ "objects": [ { "name": "A", "tag": "enemy",
        "components": [ { "type": "Recorder", "label": "a" } ] } ] })"}});
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    rd::SceneObject* a = w.engine().findWithTag("enemy");
    ASSERT_NE(a, nullptr);
    rd::Ref<rd::SceneObject> ref(a);
    w.engine().destroy(a);
    EXPECT_EQ(w.engine().findWithTag("enemy"), nullptr);
    // The Ref turns false at once, before any frame has run.
    EXPECT_FALSE(ref);
    EXPECT_EQ(w.engine().findObjectOfType<Recorder>(), nullptr);
    w.step(2);
    EXPECT_TRUE(w.engine().objects().empty());
}

TEST(Transform, ParentingKeepsWorldPositionOrTakesLocal) {
    MiniWorld w({{"Main", R"({ "objects": [
        { "name": "P", "position": [10, 5, 0], "scale": [2, 2, 1] },
        { "name": "C", "position": [12, 5, 0] } ] })"}});
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    rd::SceneObject* p = w.engine().findPath("P");
    rd::SceneObject* c = w.engine().findPath("C");
    c->setParent(p, true);
    // Keeping the world position makes the local x (12 - 10) / 2 = 1, because the parent's scale
    // of 2 is divided out.
    EXPECT_EQ(c->position(), (rd::Vec3{12, 5, 0}));
    EXPECT_FLOAT_EQ(c->localPosition().x, 1.0f);
    EXPECT_EQ(w.engine().findPath("P/C"), c);

    c->setParent(nullptr, true);
    c->setLocalPosition({1, 0, 0});
    // With false the local position is kept and the world position follows from the parent: 10 + 1
    // * 2 = 12.
    c->setParent(p, false);
    EXPECT_EQ(c->localPosition(), (rd::Vec3{1, 0, 0}));
    EXPECT_EQ(c->position(), (rd::Vec3{12, 5, 0}));

    // The scaled offset (2, 0) turns by 90 degrees into (0, 2), which puts the child at (10, 7).
    // The comparison allows a tolerance for rounding in the rotation.
    p->setRotation({0, 0, 90});
    EXPECT_NEAR(c->position().x, 10, 1e-5);
    EXPECT_NEAR(c->position().y, 7, 1e-5);
    // Setting a world position has to undo the parent's move, rotation and scale; here the local
    // position becomes (-2.5, 5).
    c->setPosition({0, 0, 0});
    EXPECT_NEAR(c->position().x, 0, 1e-5);
    EXPECT_NEAR(c->position().y, 0, 1e-5);
}

TEST(Lifecycle, WhatABehaviourClonesInItsCreationHasItsFirstFrameAfterIt) {
    MiniWorld w({{"Main", R"({ "objects": [
        { "name": "Maker", "components": [ { "type": "Maker", "make": "awake" } ] },
        { "name": "Later", "components": [ { "type": "Recorder", "label": "later" } ] } ] })"}},
                kTemplates);
    // Must precede the load, since the scene names this component type by string.
    w.engine().registry().add<Maker>("Maker");
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    w.step();
    // The clone is finished before Maker's own creation returns, yet maker:first still precedes
    // awake:first: the order follows whose creation began first. Later comes last, as its creation
    // starts after both.
    EXPECT_EQ(without(Recorder::journal(), "update"),
              (Journal{"maker:create", "awake:create", "awake:activate", "maker:created", "later:create",
                       "later:activate", "maker:first", "awake:first", "later:first"}));
    // Added in code to a live object: the same rule.
    Recorder::journal().clear();
    rd::SceneObject* o = w.engine().create("Host");
    w.engine().addComponent<Maker>(o)->make = nullptr;
    w.step();
    EXPECT_EQ(without(Recorder::journal(), "update"), (Journal{"maker:create", "maker:created", "maker:first"}));
}
