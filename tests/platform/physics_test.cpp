// The physics layer: which pairs report trigger and collision events, the
// queries, falling and bouncing bodies, and the sync between transforms and bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/app.h"
#include "platform/data.h"
#include "platform/internal/physics_world.h"
#include "platform/physics.h"
#include "support/mini_world.h"

using rd::BodyType;
using rd::LayerMask;
using rd::Vec2;
using Journal = std::vector<std::string>;

namespace {

// Writes down every contact its object hears, as "self enter other".
class ContactLog : public rd::Behaviour {
public:
    // One journal serves all ContactLog objects and outlives each world, so PhysicsWorld clears it
    // on construction and tests clear it between phases. Without that, lines from an earlier phase
    // would fail the exact comparisons.
    static Journal& log() {
        static Journal j;
        return j;
    }
    // One-shot switch: the first trigger partner to enter is hidden and the switch drops back to
    // false, so later partners in the same step are left alone.
    bool hideOtherOnEnter = false;
    static void describe(rd::Describe<ContactLog>&) {}

protected:
    // The line is noted first, so the journal holds the entry even though the partner is then
    // hidden in the middle of event delivery.
    void onTriggerEnter(rd::Collider* other) override {
        note("enter", other);
        if (hideOtherOnEnter) {
            hideOtherOnEnter = false;
            other->object()->setActive(false);
        }
    }
    void onTriggerExit(rd::Collider* other) override { note("exit", other); }
    void onCollisionEnter(rd::Collider* other) override { note("hit", other); }
    void onCollisionExit(rd::Collider* other) override { note("leave", other); }

private:
    // Names are read when the event arrives, so both objects must still exist then. The journal
    // order is the order of delivery, and most tests compare that order exactly.
    void note(const char* what, rd::Collider* other) {
        log().push_back(object()->name() + " " + what + " " + other->object()->name());
    }
};

// A component with a single LayerMask field, there to show how masks written as layer names in
// scene data are read and how bad ones are reported.
class MaskHolder : public rd::Behaviour {
public:
    LayerMask mask;
    static void describe(rd::Describe<MaskHolder>& d) { d.field("mask", &MaskHolder::mask); }
};

// The position in this list is the layer's index and its bit in a mask: Ground is 1, Zombie 2,
// Pickup 3, Player 4. Tests use these numbers directly, so reordering the names breaks them.
const char* kLayers = R"(["Default", "Ground", "Zombie", "Pickup", "Player"])";

// A mini world with the physics part installed over its own project settings.
class PhysicsWorld {
public:
    // The order here matters: settings are written before the project is loaded, and the component
    // types and physics are in place before the scene that uses them. The physics argument
    // replaces the whole settings section, so a test that passes its own must also state gravity
    // if it wants none.
    explicit PhysicsWorld(const std::string& physics = R"({ "gravity": [0, 0] })",
                          std::map<std::string, std::string> templates = {},
                          const std::string& scene = R"({ "objects": [] })")
        : w_({{"Main", scene}}, std::move(templates)) {
        w_.assets().write("project.json",
                          std::string("{ \"scenes\": [\"Main\"], \"tags\": [\"Player\"], \"layers\": ") + kLayers +
                              ", \"physics\": " + physics + " }");
        std::vector<std::string> errors;
        loaded_ = engine().loadProject(errors);
        rd::registerPhysicsTypes(engine().registry());
        engine().registry().add<ContactLog>("ContactLog");
        engine().registry().add<MaskHolder>("MaskHolder");
        rd::installPhysics(engine(), rd::AppOptions{});
        // Cleared before the scene loads, so whatever the scene's own objects report is kept while
        // lines from an earlier world are dropped.
        ContactLog::log().clear();
        // A failed project load short-circuits this, so the scene is not tried and loaded() stays
        // false. The constructor does not assert, which lets a test load faulty data on purpose.
        loaded_ = loaded_ && engine().loadSceneNow("Main", &sceneErrors);
    }
    // The destructor body runs before the members are destroyed, so physics is taken out while the
    // engine inside w_ still exists.
    ~PhysicsWorld() { rd::removePhysics(engine()); }

    rd::Engine& engine() { return w_.engine(); }
    bool loaded() const { return loaded_; }
    void step(int frames = 1) { w_.step(frames); }
    const rd::Template* tmpl(const std::string& name) { return w_.tmpl(name); }

    // The position is set after the parent and is a world position: feet made at y 9.3 under a
    // hero at y 10 end up 0.7 below it. Every object made here carries a ContactLog, so an
    // unexpected contact shows up in the journal too.
    rd::SceneObject* make(const std::string& name, Vec2 at, const std::string& layer = "Default",
                          rd::SceneObject* parent = nullptr) {
        rd::SceneObject* o = engine().create(name, parent);
        o->setPosition(at);
        o->setLayer(engine().project().layerIndex(layer));
        engine().addComponent<ContactLog>(o);
        return o;
    }
    // The collider joins the object first and is sized and made a trigger afterwards, so the
    // setters have to work on a live collider. No step runs in between, so the default shape
    // reports nothing.
    rd::BoxCollider* box(rd::SceneObject* o, Vec2 size, bool trigger = false) {
        auto* b = engine().addComponent<rd::BoxCollider>(o);
        b->setSize(size);
        b->setTrigger(trigger);
        return b;
    }
    rd::CircleCollider* circle(rd::SceneObject* o, float radius, bool trigger = false) {
        auto* c = engine().addComponent<rd::CircleCollider>(o);
        c->setRadius(radius);
        c->setTrigger(trigger);
        return c;
    }
    // Without a call to this, an object's collider stands as a static one, which is how the ground
    // and most trigger areas are made.
    rd::RigidBody* body(rd::SceneObject* o, BodyType type = BodyType::Dynamic) {
        auto* rb = engine().addComponent<rd::RigidBody>(o);
        rb->setBodyType(type);
        return rb;
    }
    // Static ground with its top at y = top.
    rd::SceneObject* ground(float top, float width = 40, float thickness = 1, float x = 0) {
        // The object sits at the centre of its box, half a thickness below the top: top 0.5 with
        // thickness 1 gives centre 0 and a span from -0.5 to 0.5.
        rd::SceneObject* g = make("Ground", {x, top - thickness / 2}, "Ground");
        box(g, {width, thickness});
        return g;
    }

    // Filled by the scene load in the constructor, so a test can show the first message when
    // loaded() is false.
    std::vector<std::string> sceneErrors;

private:
    rdtest::MiniWorld w_;
    bool loaded_ = false;
};

Vec2 at(const rd::SceneObject* o) { return o->position().xy(); }

}  // namespace

// ---- Contacts ----

TEST(PhysicsContacts, EveryPairingOfBodyTypesReportsTheEventsItShould) {
    // None means a collider with no RigidBody at all, as distinct from a body of type Static. The
    // order must match names below, which is indexed by the enum value.
    enum class Kind { None, Static, Kinematic, Dynamic };
    const Kind kinds[] = {Kind::None, Kind::Static, Kind::Kinematic, Kind::Dynamic};
    const char* names[] = {"none", "static", "kinematic", "dynamic"};
    // Four kinds for A, four for B and four trigger combinations make 64 cases, each in a fresh
    // world so no contact carries over.
    for (Kind ka : kinds)
        for (Kind kb : kinds)
            for (int t = 0; t < 4; ++t) {
                // Bit 0 makes A a trigger and bit 1 makes B one: t = 2 is a solid A with a trigger
                // B.
                bool ta = (t & 1) != 0, tb = (t & 2) != 0;
                SCOPED_TRACE(std::string("A ") + names[int(ka)] + (ta ? " trigger" : " solid") + ", B " +
                             names[int(kb)] + (tb ? " trigger" : " solid"));
                PhysicsWorld w;
                // The collider is added before the body, so a body that arrives later has to take
                // over a collider that is already there.
                auto setUp = [&](rd::SceneObject* o, Kind k, bool trigger) {
                    w.box(o, {1, 1}, trigger);
                    if (k == Kind::Static) w.body(o, BodyType::Static);
                    if (k == Kind::Kinematic) w.body(o, BodyType::Kinematic);
                    if (k == Kind::Dynamic) w.body(o, BodyType::Dynamic);
                };
                // A is made before B and its line is expected first in every pair. At 5 apart, the
                // unit boxes start well clear of each other.
                rd::SceneObject* a = w.make("A", {0, 0});
                setUp(a, ka, ta);
                rd::SceneObject* b = w.make("B", {5, 0});
                setUp(b, kb, tb);

                // Triggers report every overlap whatever the bodies; solid
                // colliders hit only when Box2D moves one of them.
                Journal entry;
                // When neither branch applies, entry stays empty: a solid kinematic B moved into a
                // solid static A is expected to report nothing.
                if (ta || tb) entry = {"A enter B", "B enter A"};
                else if (ka == Kind::Dynamic || kb == Kind::Dynamic) entry = {"A hit B", "B hit A"};
                Journal exit, leftBehind;
                // leftBehind covers the later case where B is hidden: only A's line is expected,
                // whereas a plain parting gives one line to each side.
                if (ta || tb) exit = {"A exit B", "B exit A"}, leftBehind = {"A exit B"};
                else if (!entry.empty()) exit = {"A leave B", "B leave A"}, leftBehind = {"A leave B"};

                w.step(2);
                EXPECT_EQ(ContactLog::log(), Journal{});
                // The centres are now 0.5 apart, so the unit boxes overlap by half. Solid dynamic
                // boxes start to push apart, but within these steps no leave event may appear.
                b->setPosition({0.5f, 0, 0});
                w.step(5);  // one entry for the whole overlap, not one per step
                EXPECT_EQ(ContactLog::log(), entry);
                ContactLog::log().clear();
                b->setPosition({5, 0, 0});
                w.step(3);
                EXPECT_EQ(ContactLog::log(), exit);
                ContactLog::log().clear();
                // Coming back has to count as a new contact, which shows that the exit really
                // cleared the earlier pair.
                b->setPosition({0.5f, 0, 0});
                w.step(3);
                EXPECT_EQ(ContactLog::log(), entry);
                ContactLog::log().clear();
                // Hidden while touching: the one that stays hears it once, the one that left nothing.
                b->setActive(false);
                // Events are delivered by the step, not by the call that causes them, so game code
                // calling setActive is not re-entered by handlers.
                EXPECT_EQ(ContactLog::log(), Journal{});  // not from inside setActive
                w.step(3);
                EXPECT_EQ(ContactLog::log(), leftBehind);
            }
}

// Covers a trigger area with one partner of each sort: a static coin, a kinematic bird and a
// dynamic crate. The three are placed so that they don't touch one another: the bird's top is at
// 0.25 and the crate's bottom at 0.3, so each line in the journal involves the area.
TEST(PhysicsContacts, PartnersThatLeaveAreHeardLeavingOnceAndEnterAgainWhenBack) {
    PhysicsWorld w;
    rd::SceneObject* area = w.make("Area", {0, 0});
    w.box(area, {2, 2}, true);
    rd::SceneObject* coin = w.make("Coin", {0.5f, 0});
    w.circle(coin, 0.3f);
    rd::SceneObject* bird = w.make("Bird", {-0.5f, 0});
    w.body(bird, BodyType::Kinematic);
    w.box(bird, {0.5f, 0.5f});
    rd::SceneObject* crate = w.make("Crate", {0, 0.5f});
    w.body(crate, BodyType::Dynamic);
    w.box(crate, {0.4f, 0.4f});
    w.step();
    EXPECT_EQ(ContactLog::log(), (Journal{"Area enter Coin", "Coin enter Area", "Area enter Bird", "Bird enter Area",
                                          "Area enter Crate", "Crate enter Area"}));
    ContactLog::log().clear();

    // Three different ways to leave the world: the object is hidden, its collider disabled, or its
    // body taken out of the simulation. The bird and crate objects stay active, yet they too are
    // expected to hear nothing about leaving.
    coin->setActive(false);
    bird->get<rd::BoxCollider>()->setEnabled(false);
    crate->get<rd::RigidBody>()->setSimulated(false);
    w.step(3);
    EXPECT_EQ(ContactLog::log(), (Journal{"Area exit Coin", "Area exit Bird", "Area exit Crate"}));
    ContactLog::log().clear();

    // The crate's body stays out of the simulation, so only the coin and the bird are expected to
    // enter again.
    coin->setActive(true);
    bird->get<rd::BoxCollider>()->setEnabled(true);
    w.step();
    EXPECT_EQ(ContactLog::log(), (Journal{"Area enter Coin", "Coin enter Area", "Area enter Bird", "Bird enter Area"}));
    ContactLog::log().clear();

    // Destroyed while inside: heard once, before it is freed, and nothing breaks.
    w.engine().destroy(coin);
    // The journal line contains the coin's name, so the exit must be delivered while the destroyed
    // coin can still be read.
    w.step(3);
    EXPECT_EQ(ContactLog::log(), (Journal{"Area exit Coin"}));
}

TEST(PhysicsContacts, ASceneLoadedAgainStartsWithFreshEntries) {
    PhysicsWorld w(R"({ "gravity": [0, 0] })", {}, R"({ "objects": [
      { "name": "Block", "components": [ { "type": "BoxCollider", "size": [2, 2], "isTrigger": true },
                                         { "type": "ContactLog" } ] },
      { "name": "Hero", "components": [ { "type": "RigidBody" }, { "type": "BoxCollider" },
                                        { "type": "ContactLog" } ] } ] })");
    ASSERT_TRUE(w.loaded());
    w.step(3);
    EXPECT_EQ(ContactLog::log(), (Journal{"Block enter Hero", "Hero enter Block"}));
    ContactLog::log().clear();
    // Loading the same scene again replaces touching objects with new ones. The journal then holds
    // just the new entries: no exits for the old pair, and no entry withheld because an equal pair
    // touched before.
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    w.step(3);
    EXPECT_EQ(ContactLog::log(), (Journal{"Block enter Hero", "Hero enter Block"}));
}

// All three triggers overlap in pairs: the shots are 0.3 apart with radii adding up to 0.4, and
// both lie inside the zombie's box. Hiding one from a handler therefore affects a pair already
// being reported and one still to come.
TEST(PhysicsContacts, APartnerHiddenByAHandlerHearsNothingMoreFromThatStep) {
    PhysicsWorld w;
    rd::SceneObject* zombie = w.make("Zombie", {0, 0});
    w.box(zombie, {1, 2}, true);
    zombie->get<ContactLog>()->hideOtherOnEnter = true;
    rd::SceneObject* shot = w.make("Shot", {0, 0});
    w.circle(shot, 0.2f, true);
    rd::SceneObject* other = w.make("Other", {0.3f, 0});
    w.circle(other, 0.2f, true);
    w.step();
    // The zombie hides the shot on entry: the shot hears no entry, and its
    // pair with the other shot is skipped too.
    Journal log = ContactLog::log();
    // Single lines are counted instead of comparing the whole journal, so the test fixes who hears
    // what but not the order between pairs.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Shot enter Zombie"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Other enter Shot"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Zombie enter Shot"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Zombie enter Other"), 1);
    // The zombie, which heard the shot come, hears it go, in the same step;
    // the other shot never heard it come and hears nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Zombie exit Shot"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Other exit Shot"), 0);
    ContactLog::log().clear();
    // Further steps must add nothing: the exit has been delivered already, and the two that remain
    // are still in the same contact.
    w.step(3);
    EXPECT_EQ(ContactLog::log(), Journal{});
}

// Box2D updates no contact unless one of its bodies is awake and not static. A static trigger
// placed on a sleeping crate meets neither condition by itself, so the entry depends on the
// physics layer noticing the move.
TEST(PhysicsContacts, StaticTriggerMovedOntoASleepingBodyReportsEntryOnTheNextStep) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    w.ground(0);
    rd::SceneObject* crate = w.make("Crate", {0, 0.5f});
    w.body(crate);
    w.box(crate, {1, 1});
    rd::SceneObject* spike = w.make("Spike", {10, 3});
    w.box(spike, {0.5f, 0.5f}, true);
    // Sixty steps make one second, so this is two seconds at rest, well past the half second Box2D
    // needs before it lets a body sleep.
    w.step(120);
    bool anyAwake = false;
    // Looks at Box2D's own body list, since the test proves nothing unless the crate is really
    // asleep. Static bodies are left out of the check.
    for (b2Body* b = rd::physics_internal::World::current()->box2d().GetBodyList(); b; b = b->GetNext())
        anyAwake = anyAwake || (b->GetType() == b2_dynamicBody && b->IsAwake());
    ASSERT_FALSE(anyAwake) << "the crate should have gone to sleep on the ground";
    // Drops the lines from the crate meeting the ground, so that only the spike's arrival is
    // compared.
    ContactLog::log().clear();

    // The spike now spans y 0.55 to 1.05: it overlaps the crate, which reaches up to 1, but stays
    // clear of the ground at 0.
    spike->setPosition({0, 0.8f, 0});
    w.step();
    EXPECT_EQ(ContactLog::log(), (Journal{"Crate enter Spike", "Spike enter Crate"}));
}

TEST(PhysicsContacts, IgnoredLayerPairsNeitherCollideNorTrigger) {
    PhysicsWorld w(R"({ "gravity": [0, 0], "ignoreCollisions": [["Zombie", "Pickup"], ["Zombie", "Zombie"]] })");
    rd::SceneObject* coin = w.make("Coin", {0, 0}, "Pickup");
    w.circle(coin, 1, true);
    rd::SceneObject* zombie = w.make("Zombie", {0, 0}, "Zombie");
    w.body(zombie);
    w.box(zombie, {1, 1});
    rd::SceneObject* other = w.make("Other", {0.4f, 0}, "Zombie");
    w.body(other);
    w.box(other, {1, 1});
    // The player spans x -0.9 to -0.7, inside the coin's radius of 1 but left of the zombies,
    // whose boxes begin at -0.5. Its layer is in no ignored pair, so coin and player are the one
    // contact expected.
    rd::SceneObject* player = w.make("Player", {-0.8f, 0}, "Player");
    w.body(player, BodyType::Kinematic);
    w.box(player, {0.2f, 0.2f});
    w.step(3);
    EXPECT_EQ(ContactLog::log(), (Journal{"Coin enter Player", "Player enter Coin"}));
    // Two solid dynamic boxes overlapping by 0.6 would be pushed apart if they collided, so an
    // unchanged x shows that no contact was solved.
    EXPECT_FLOAT_EQ(at(other).x, 0.4f) << "zombies pass through each other";
    EXPECT_FALSE(rd::Physics::layersInteract(2, 3));
    EXPECT_TRUE(rd::Physics::layersInteract(3, 4));
}

// ---- Queries ----

TEST(PhysicsQueries, CircleOverlapAndLineCastHonourMasksAndSkipWhatIsOutOfTheWorld) {
    PhysicsWorld w;
    const LayerMask ground = LayerMask::of({"Ground"}), zombie = LayerMask::of({"Zombie"});
    w.ground(0.5f, 10);  // x from -5 to 5, y from -0.5 to 0.5
    rd::SceneObject* walker = w.make("Walker", {20, 0}, "Zombie");
    w.box(walker, {1, 1});
    rd::SceneObject* hidden = w.make("Hidden", {40, 0}, "Ground");
    w.box(hidden, {1, 1});
    hidden->setActive(false);
    rd::SceneObject* disabled = w.make("Disabled", {50, 0}, "Ground");
    w.box(disabled, {1, 1})->setEnabled(false);
    rd::SceneObject* parked = w.make("Parked", {60, 0}, "Ground");
    rd::RigidBody* parkedBody = w.body(parked);
    w.box(parked, {1, 1});
    parkedBody->setSimulated(false);
    rd::SceneObject* area = w.make("Area", {70, 0}, "Ground");
    w.circle(area, 0.5f, true);

    // A null collider becomes "none", so a miss prints readably instead of crashing the test.
    auto name = [](rd::Collider* c) { return c ? c->object()->name() : std::string("none"); };
    // The circle reaches down to 0.4, which is 0.1 below the ground's top at 0.5.
    EXPECT_EQ(name(rd::Physics::overlapCircle({0, 0.6f}, 0.2f, ground)), "Ground");
    EXPECT_EQ(name(rd::Physics::overlapCircle({0, 0.75f}, 0.2f, ground)), "none");  // 0.05 above the top
    EXPECT_EQ(name(rd::Physics::overlapCircle({0, 0.6f}, 0.2f, zombie)), "none");
    EXPECT_EQ(name(rd::Physics::overlapCircle({20, 0}, 0.1f, ground)), "none");
    EXPECT_EQ(name(rd::Physics::overlapCircle({20, 0}, 0.1f, ground | zombie)), "Walker");
    // With no mask given, layers don't filter anything, so the next three misses come from the
    // hidden object, the disabled collider and the unsimulated body.
    EXPECT_EQ(name(rd::Physics::overlapCircle({40, 0}, 0.1f)), "none");
    EXPECT_EQ(name(rd::Physics::overlapCircle({50, 0}, 0.1f)), "none");
    EXPECT_EQ(name(rd::Physics::overlapCircle({60, 0}, 0.1f)), "none");
    EXPECT_EQ(name(rd::Physics::overlapCircle({70, 0}, 0.1f, ground)), "Area");

    // The line is 50 long and meets the ground's left edge at x = -5 after 15, so the fraction is
    // 15 / 50 = 0.3. The normal points back towards the start.
    rd::LineHit hit = rd::Physics::lineCast({-20, 0}, {30, 0}, ground);
    ASSERT_TRUE(hit);
    EXPECT_EQ(name(hit.collider), "Ground");
    EXPECT_NEAR(hit.point.x, -5, 1e-4);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4);
    EXPECT_NEAR(hit.distance, 15, 1e-3);
    EXPECT_NEAR(hit.fraction, 0.3, 1e-5);
    // The walker's left edge is at 19.5, which is 39.5 from the start.
    hit = rd::Physics::lineCast({-20, 0}, {30, 0}, zombie);  // the ground is looked through
    EXPECT_EQ(name(hit.collider), "Walker");
    EXPECT_NEAR(hit.distance, 39.5, 1e-3);
    // Box2D's own ray cast does not report a shape that contains the starting point, so this case
    // needs its own handling: the collider at the start is the hit, at distance 0.
    hit = rd::Physics::lineCast({0, 0}, {30, 0}, ground);  // starts inside the ground
    EXPECT_EQ(name(hit.collider), "Ground");
    EXPECT_EQ(hit.distance, 0);
    // This line passes through the places of the hidden, disabled and parked objects, so a miss
    // means all three are out of line casts too.
    EXPECT_FALSE(rd::Physics::lineCast({35, 0}, {65, 0}, ground));
    EXPECT_FALSE(rd::Physics::lineCast({35, 3}, {35, 3}, ground));  // no length, nothing there
    // A line without length acts as a point test: it hits the collider around the point, and
    // reports nothing where there is none.
    EXPECT_EQ(name(rd::Physics::lineCast({0, 0}, {0, 0}, ground).collider), "Ground");

    // Back in the world, each is found again.
    hidden->setActive(true);
    disabled->get<rd::BoxCollider>()->setEnabled(true);
    parkedBody->setSimulated(true);
    EXPECT_EQ(name(rd::Physics::overlapCircle({40, 0}, 0.1f)), "Hidden");
    EXPECT_EQ(name(rd::Physics::overlapCircle({50, 0}, 0.1f)), "Disabled");
    EXPECT_EQ(name(rd::Physics::overlapCircle({60, 0}, 0.1f)), "Parked");
    // All three boxes are on the line again; the one at 40 is nearest to the start at 35, so it
    // wins.
    EXPECT_EQ(name(rd::Physics::lineCast({35, 0}, {65, 0}, ground).collider), "Hidden");

    // Several under the circle: the one that entered the world first.
    EXPECT_EQ(rd::Physics::overlapCircleAll({0, 0.5f}, 30, ground).size(), 1u);
    // The centre is 5 from both the box at 40 and the one at 50, so distance cannot decide between
    // them. Hidden was switched back on first.
    EXPECT_EQ(name(rd::Physics::overlapCircle({45, 0}, 10)), "Hidden");
}

TEST(PhysicsQueries, TriggersCanBeLeftOutOfQueries) {
    PhysicsWorld w(R"({ "gravity": [0, 0], "queriesHitTriggers": false })");
    rd::SceneObject* area = w.make("Area", {0, 0}, "Ground");
    w.circle(area, 1, true);
    EXPECT_EQ(rd::Physics::overlapCircle({0, 0}, 0.1f), nullptr);
    EXPECT_FALSE(rd::Physics::lineCast({-5, 0}, {5, 0}));
    // The same collider is found as soon as it turns solid, with no step in between, so the
    // setting is about triggers and not about this object.
    area->get<rd::CircleCollider>()->setTrigger(false);
    EXPECT_NE(rd::Physics::overlapCircle({0, 0}, 0.1f), nullptr);
}

// ---- Bodies ----

TEST(PhysicsBodies, ABouncyBallDroppedOnTheGroundBouncesBackUp) {
    // The ball's centre falls from 5 to 0.5, a drop of 4.5. At 0.8 of the speed it regains 0.8 *
    // 0.8 = 0.64 of that, about 2.9, for a peak near 3.4.
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    w.ground(0);
    rd::SceneObject* ball = w.make("Ball", {0, 5});
    w.body(ball);
    w.circle(ball, 0.5f)->setBounciness(0.8f);
    float lowest = 5, highestAfter = 0;
    bool bounced = false;
    // 150 steps are 2.5 seconds. The fall takes just under one second and the rise about 0.77, so
    // the first peak is well inside the loop.
    for (int i = 0; i < 150; ++i) {
        float before = at(ball).y;
        w.step();
        float y = at(ball).y;
        lowest = std::min(lowest, y);
        // Rising counts as a bounce only after the centre has been below 0.6, near the resting
        // height of 0.5. Heights from before that must not enter highestAfter, since the start at
        // 5 would exceed its upper bound.
        if (y > before && lowest < 0.6f) bounced = true;
        if (bounced) highestAfter = std::max(highestAfter, y);
    }
    EXPECT_TRUE(bounced);
    EXPECT_GT(lowest, 0.4f);        // never sank into the ground
    EXPECT_GT(highestAfter, 2.5f);  // 0.8 of the speed back: about 0.64 of the 4.5 drop
    EXPECT_LT(highestAfter, 4.5f);
    EXPECT_EQ(ContactLog::log().front(), "Ground hit Ball");
}

TEST(PhysicsBodies, HeavyGravityBringsABoxToTheGroundWithoutTunnelling) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    w.ground(0, 40, 0.5f);  // thinner than the 2 units a body may cover in one step
    rd::SceneObject* box = w.make("Box", {0, 6});
    rd::RigidBody* rb = w.body(box);
    // Gravity becomes 4905 units per second squared, so the first step alone covers about 1.36
    // units. With later steps held to 2 units, the 5.5 drop is 1.36 + 2 + 2 and a remainder, four
    // steps in all.
    rb->setGravityScale(500);
    // Without rotation the box cannot land on a corner, so its centre must rest half its height
    // above the ground and the narrow height band below is valid.
    rb->setFixedRotation(true);
    w.box(box, {1, 1});
    int steps = 0;
    // The step limit ends the loop if the box hangs in the air; the check after it then fails
    // instead of the test running forever.
    while (at(box).y > 0.55f && steps < 10) {
        w.step();
        ++steps;
    }
    EXPECT_LE(steps, 5);
    // Landing once is not enough: the heavy pull goes on every step, and the box must neither sink
    // in nor be thrown up.
    for (int i = 0; i < 30; ++i) {
        w.step();
        EXPECT_GT(at(box).y, 0.45f) << "fell through after " << i << " steps";
        EXPECT_LT(at(box).y, 0.56f);
    }
}

TEST(PhysicsBodies, AKinematicBodyMovesExactlyByItsVelocityUntilMadeDynamic) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    rd::SceneObject* jet = w.make("Jet", {1, 2});
    rd::RigidBody* rb = w.body(jet, BodyType::Kinematic);
    w.box(jet, {1, 1});
    rb->setVelocity({3, 1});
    // Sixty steps are one second, so (1, 2) plus (3, 1) gives (4, 3). Gravity is on in this world
    // but must not touch a kinematic body.
    w.step(60);
    EXPECT_NEAR(at(jet).x, 4, 1e-3);
    EXPECT_NEAR(at(jet).y, 3, 1e-3);
    EXPECT_EQ(rb->velocity(), (Vec2{3, 1}));

    rb->setKinematic(false);
    w.step(30);
    // The velocity starts at y = 1, and half a second of gravity takes off about 4.9, leaving
    // roughly -3.9.
    EXPECT_LT(rb->velocity().y, -3);  // gravity acts again
}

TEST(PhysicsBodies, ABodyOutOfTheSimulationStaysPutAndIsNotFoundUntilBack) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    rd::SceneObject* hero = w.make("Hero", {0, 10});
    rd::RigidBody* rb = w.body(hero);
    w.box(hero, {1, 1});
    w.step(10);
    Vec2 held = at(hero);
    EXPECT_LT(held.y, 10);
    rb->setSimulated(false);
    w.step(30);
    // Compared exactly, not with a tolerance: a body out of the simulation must not drift at all.
    EXPECT_EQ(at(hero), held);
    EXPECT_EQ(rd::Physics::overlapCircle(held, 0.1f), nullptr);
    EXPECT_FALSE(rb->inWorld());

    rb->setSimulated(true);
    // The body is back for queries as soon as it is switched on, before the next step.
    EXPECT_NE(rd::Physics::overlapCircle(held, 0.1f), nullptr);
    w.step(5);
    EXPECT_LT(at(hero).y, held.y);  // falls on with the speed it had
}

// Two boxes of equal size would get equal masses if Box2D worked them out from the shapes. The gap
// between them is 2, which the light box crosses in 0.2 seconds, so 40 steps leave time for the
// hit.
TEST(PhysicsBodies, MassComesFromTheDataNotFromTheShapes) {
    PhysicsWorld w;
    rd::SceneObject* light = w.make("Light", {0, 0});
    rd::RigidBody* a = w.body(light);
    w.box(light, {1, 1})->setFriction(0);
    rd::SceneObject* heavy = w.make("Heavy", {3, 0});
    rd::RigidBody* b = w.body(heavy);
    b->setMass(4);
    w.box(heavy, {1, 1})->setFriction(0);
    a->setVelocity({10, 0});
    w.step(40);
    // Same-sized boxes: only the masses decide how the push is shared.
    EXPECT_NEAR(1 * a->velocity().x + 4 * b->velocity().x, 10, 0.2);
    // Momentum 1 * 10 is shared by a total mass of 5, so without a bounce both move on at 10 / 5 =
    // 2. Equal masses would give 5.
    EXPECT_NEAR(b->velocity().x, 2, 0.2);
}

TEST(PhysicsBodies, MakingAColliderATriggerLetsBodiesFallThroughIt) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    rd::SceneObject* floor = w.ground(0);
    rd::SceneObject* crate = w.make("Crate", {0, 0.5f});
    w.body(crate);
    w.box(crate, {1, 1});
    w.step(30);
    EXPECT_NEAR(at(crate).y, 0.5f, 0.05f);
    // The crate is resting on this collider, so the change must remove the existing contact and
    // leave the crate awake to fall.
    floor->get<rd::BoxCollider>()->setTrigger(true);
    w.step(40);
    // Forty steps are two thirds of a second, a fall of about 2.2 from 0.5, so -1 leaves a wide
    // margin.
    EXPECT_LT(at(crate).y, -1);
}

// ---- Transforms and bodies in step ----

TEST(PhysicsSync, ScaleSetRightAfterCloningShapesTheGroundPiece) {
    PhysicsWorld w(R"({ "gravity": [0, 0] })", {{"piece", R"({ "name": "Piece", "layer": "Ground",
                                  "components": [ { "type": "BoxCollider", "size": [1, 1] } ] })"}});
    rd::SceneObject* piece = w.engine().clone(w.tmpl("piece"), {10, 0, 0});
    ASSERT_NE(piece, nullptr);
    // The scale changes after the clone is already in the world and before any step, so shape and
    // bounds have to follow without one.
    piece->setLocalScale({8, 2, 1});
    auto* col = piece->get<rd::BoxCollider>();
    // Width 8 around x = 10 starts at 6, and height 2 around 0 starts at -1; x and y of the rect
    // are its lower corner.
    rd::Rect b = col->bounds();
    EXPECT_FLOAT_EQ(b.x, 6);
    EXPECT_FLOAT_EQ(b.y, -1);
    EXPECT_FLOAT_EQ(b.w, 8);
    EXPECT_FLOAT_EQ(b.h, 2);
    EXPECT_NE(rd::Physics::overlapCircle({13.8f, 0.9f}, 0.1f), nullptr);
    w.step();
    // The same change after a step. Width 4 now spans 8 to 12, so the probe at 13.8 misses and the
    // one at 11.8 hits.
    piece->setLocalScale({4, 2, 1});
    EXPECT_EQ(rd::Physics::overlapCircle({13.8f, 0.9f}, 0.1f), nullptr);
    EXPECT_NE(rd::Physics::overlapCircle({11.8f, 0.9f}, 0.1f), nullptr);
    piece->setPosition({-10, 0, 0});
    // The piece now spans -12 to -8. The next check makes sure no shape was left at the old place.
    EXPECT_NE(rd::Physics::overlapCircle({-8.2f, 0.9f}, 0.1f), nullptr);
    EXPECT_EQ(rd::Physics::overlapCircle({11.8f, 0.9f}, 0.1f), nullptr);
}

TEST(PhysicsSync, ChildCollidersFollowTheirParents) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    // A static piece with a spike child, moved as a whole.
    rd::SceneObject* piece = w.make("Piece", {0, 0});
    rd::SceneObject* spike = w.make("Spike", {0, 1}, "Default", piece);
    w.box(spike, {0.5f, 0.5f}, true);
    // The parent has no collider of its own and only the parent is moved, so the child's shape
    // must follow a change in its parent's transform.
    piece->setPosition({5, 0, 0});
    EXPECT_NE(rd::Physics::overlapCircle({5, 1}, 0.1f), nullptr);
    EXPECT_EQ(rd::Physics::overlapCircle({0, 1}, 0.1f), nullptr);

    // A falling body with feet: the feet are part of the body.
    rd::SceneObject* hero = w.make("Hero", {20, 10});
    // A turning hero would swing the feet around it; with rotation fixed they stay exactly 0.7
    // straight below.
    w.body(hero)->setFixedRotation(true);
    w.box(hero, {1, 1});
    rd::SceneObject* feet = w.make("Feet", {20, 9.3f}, "Default", hero);
    w.box(feet, {0.8f, 0.4f});
    w.step(60);
    float y = at(hero).y;
    EXPECT_LT(y, 8);
    // The feet object is read back through its parent's transform, while the query after it looks
    // at the shape in the physics world. Both must agree.
    EXPECT_NEAR(at(feet).y, y - 0.7f, 1e-3);
    EXPECT_NE(rd::Physics::overlapCircle({20, y - 0.7f}, 0.05f), nullptr);
    // Moved by code relative to the body, the feet's shape moves with them.
    feet->setLocalPosition({0, -2, 0});
    EXPECT_NE(rd::Physics::overlapCircle({20, y - 2}, 0.05f), nullptr);
    EXPECT_EQ(ContactLog::log(), Journal{}) << "a body's own colliders never meet";
}

TEST(PhysicsSync, AChildShownRightAfterItsBodyWasMovedSitsWhereItIs) {
    PhysicsWorld w;
    rd::SceneObject* hero = w.make("Hero", {0, 0});
    w.body(hero);
    w.box(hero, {1, 1});
    rd::SceneObject* shield = w.make("Shield", {3, 0}, "Default", hero);
    w.circle(shield, 0.5f, true);
    shield->setActive(false);
    w.step();
    // The body is moved by code and the child shown before any step. The shield must be placed
    // against the hero's new position, 20 + 3 = 23, and not against where the body was at the last
    // step.
    hero->setPosition({20, 0, 0});
    shield->setActive(true);
    rd::Collider* found = rd::Physics::overlapCircle({23, 0}, 0.05f);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->object(), shield);
    w.step();
    // After the step there must still be exactly one collider here: a shape placed twice or
    // shifted once more would change the count. The hero's edge at 20.5 is out of reach.
    EXPECT_EQ(rd::Physics::overlapCircleAll({23, 0}, 0.6f).size(), 1u);
}

TEST(PhysicsSync, AnAreaParentedToABodyJoinsItAndStopsMeetingIt) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
    rd::SceneObject* hero = w.make("Hero", {0, 10});
    w.body(hero);
    w.box(hero, {1, 1});
    rd::SceneObject* shield = w.make("Shield", {0, 10});
    w.circle(shield, 1.5f, true);
    // The shield becomes the hero's child before the first step, so although the two overlap from
    // the start, no entry may be reported.
    shield->setParent(hero);
    w.step(40);
    EXPECT_EQ(ContactLog::log(), Journal{});
    EXPECT_LT(at(hero).y, 9);
    // 1.4 to the side is outside the hero's half width of 0.5 but inside the shield's radius of
    // 1.5, so just the shield can answer, and it has to have fallen along.
    EXPECT_EQ(rd::Physics::overlapCircle({1.4f, at(hero).y}, 0.05f)->object(), shield);
    EXPECT_EQ(shield->get<rd::CircleCollider>()->attachedRigidBody(), hero->get<rd::RigidBody>());

    // Taken off again, it stays behind as a static area and meets the hero.
    shield->setParent(nullptr);
    // The two still overlap at this moment, so the entry comes without either being moved by code.
    w.step(2);
    EXPECT_EQ(ContactLog::log(), (Journal{"Hero enter Shield", "Shield enter Hero"}));
}

TEST(PhysicsSync, TheSameInputsGiveTheSameWorld) {
    // Builds a whole world, runs it for three seconds and returns copies of the final state and
    // the journal. The copies are needed because the next run clears the shared journal.
    auto run = [] {
        PhysicsWorld w(R"({ "gravity": [0, -9.81] })");
        w.ground(0);
        std::vector<rd::SceneObject*> crates;
        for (int i = 0; i < 20; ++i) {
            // Five columns 0.7 apart, each crate 1.1 higher than the last; crate 7 starts at x =
            // -0.1, y = 9.7, turned by 119 % 45 = 29 degrees. The shapes are wide enough for
            // neighbouring columns to knock into each other.
            rd::SceneObject* c = w.make("Crate", {float(i % 5) * 0.7f - 1.5f, 2.0f + float(i) * 1.1f});
            c->setRotation({0, 0, float(i * 17 % 45)});
            w.body(c);
            if (i % 3 == 0) w.circle(c, 0.4f)->setBounciness(0.3f);
            else w.box(c, {0.8f, 0.6f});
            crates.push_back(c);
        }
        w.step(180);
        std::vector<float> state;
        for (rd::SceneObject* c : crates) {
            state.push_back(c->position().x);
            state.push_back(c->position().y);
            state.push_back(c->rotation().z);
        }
        return std::make_pair(state, ContactLog::log());
    };
    auto first = run(), second = run();
    ASSERT_EQ(first.first.size(), second.first.size());
    // Compares bits, not values within a tolerance: a tiny difference would grow with every later
    // step. The sizes are checked first because this reads the same number of floats from both.
    EXPECT_EQ(std::memcmp(first.first.data(), second.first.data(), first.first.size() * sizeof(float)), 0);
    EXPECT_EQ(first.second, second.second);
    // Two empty journals would be equal as well, so this makes sure the comparison was about real
    // contacts.
    EXPECT_FALSE(first.second.empty());
}

// ---- Data ----

TEST(PhysicsData, ComponentsAndLayerMasksLoadFromSceneFiles) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })", {}, R"({ "objects": [
      { "name": "Floor", "layer": "Ground", "position": [0, -0.5],
        "components": [ { "type": "BoxCollider", "size": [20, 1], "friction": 0.2 } ] },
      { "name": "Ball", "position": [0, 3], "components": [
          { "type": "RigidBody", "bodyType": "kinematic", "mass": 2, "gravityScale": 2.5, "fixedRotation": true },
          { "type": "CircleCollider", "radius": 0.25, "offset": [0, 0.5], "isTrigger": true, "bounciness": 0.5 } ] },
      { "name": "Outline", "position": [30, 0], "components": [
          { "type": "PolygonCollider", "points": [[0, 3], [2, 3], [2, 5], [1, 4], [0, 5]] } ] },
      { "name": "Probe", "components": [ { "type": "MaskHolder", "mask": ["Ground", "Zombie"] } ] }
    ] })");
    ASSERT_TRUE(w.loaded()) << (w.sceneErrors.empty() ? "" : w.sceneErrors.front());
    rd::SceneObject* ball = w.engine().findPath("Ball");
    auto* rb = ball->get<rd::RigidBody>();
    EXPECT_EQ(rb->bodyType(), BodyType::Kinematic);
    EXPECT_EQ(rb->mass(), 2);
    EXPECT_EQ(rb->gravityScale(), 2.5f);
    EXPECT_TRUE(rb->fixedRotation());
    auto* c = ball->get<rd::CircleCollider>();
    EXPECT_TRUE(c->isTrigger());
    EXPECT_EQ(c->offset(), (Vec2{0, 0.5f}));
    EXPECT_EQ(c->bounciness(), 0.5f);
    // The lower edge is the object's y plus the offset minus the radius: 3 + 0.5 - 0.25 = 3.25.
    EXPECT_FLOAT_EQ(c->bounds().y, 3.25f);
    EXPECT_EQ(w.engine().findPath("Probe")->get<MaskHolder>()->mask, LayerMask::of({"Ground", "Zombie"}));
    // Ground is layer 1 and Zombie layer 2, so bits 1 and 2 are set.
    EXPECT_EQ(LayerMask::of({"Ground", "Zombie"}).bits, 0b110u);
    EXPECT_EQ(w.engine().findPath("Floor")->get<rd::BoxCollider>()->friction(), 0.2f);
    // The concave outline is cut up but whole.
    EXPECT_EQ(rd::Physics::overlapCircle({31, 4.8f}, 0.05f), nullptr);  // in the notch
    // Box2D accepts only convex polygons. The notch runs down to (31, 4) between the tips at (30,
    // 5) and (32, 5), so a convex hull would wrongly fill the point tested above, while this one
    // in the left tip and the next in the middle must be solid.
    EXPECT_NE(rd::Physics::overlapCircle({30.1f, 4.7f}, 0.05f), nullptr);
    EXPECT_NE(rd::Physics::overlapCircle({31, 3.5f}, 0.05f), nullptr);
}

TEST(PhysicsData, WrongValuesAreErrorsWithTheirPlace) {
    PhysicsWorld w(R"({ "gravity": [0, -9.81] })", {}, R"({ "objects": [
      { "name": "Ball", "components": [ { "type": "RigidBody", "bodyType": "floaty" } ] },
      { "name": "Probe", "components": [ { "type": "MaskHolder", "mask": ["Ground", "Lava"] } ] },
      { "name": "Probe2", "components": [ { "type": "MaskHolder", "mask": 3 } ] }
    ] })");
    // The check goes over the data again and collects every fault, so one bad object does not hide
    // the next. The errors come in object order.
    std::vector<std::string> errors = w.engine().checkData();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("/objects/0/components/0/bodyType"), std::string::npos) << errors[0];
    // The path ends in the index of the bad entry: Ground at 0 is known, Lava at 1 is not.
    EXPECT_NE(errors[1].find("/objects/1/components/0/mask/1: unknown layer 'Lava'"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("/objects/2/components/0/mask"), std::string::npos) << errors[2];

    // The reader adds to the list it is given, so the old messages must go before the count is
    // checked again.
    errors.clear();
    rd::Value section;
    std::string err;
    ASSERT_TRUE(rd::data::parseJson(
        R"({ "gravity": [0], "ignoreCollisions": [["Ground", "Lava"], ["Zombie"]], "bounce": 1 })", section, err));
    rd::PhysicsSettings s = rd::PhysicsSettings::read(&section, {"Default", "Ground", "Zombie"}, errors);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("/gravity: expected [x, y]"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("/ignoreCollisions/0/1: unknown layer 'Lava'"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("/ignoreCollisions/1"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("unknown physics setting 'bounce'"), std::string::npos) << errors[3];
    // A gravity that cannot be read leaves the default in place, and the faults elsewhere don't
    // stop the reader from returning usable settings.
    EXPECT_EQ(s.gravity, (Vec2{0, -9.81f}));

    errors.clear();
    ASSERT_TRUE(rd::data::parseJson(R"({ "ignoreCollisions": [["Zombie", "*"]] })", section, err));
    s = rd::PhysicsSettings::read(&section, {"Default", "Ground", "Zombie"}, errors);
    EXPECT_TRUE(errors.empty());
    // "*" stands for every layer, and the order within a pair does not matter: Zombie is 2, and it
    // is refused both as the first and as the second argument. Pairs without it are untouched.
    EXPECT_FALSE(s.layersInteract(2, 0));
    EXPECT_FALSE(s.layersInteract(1, 2));
    EXPECT_TRUE(s.layersInteract(0, 1));
}
