// One physics frame of a busy play scene (the character, a dozen ground pieces,
// 60 walking zombies with body and head trigger areas, 30 coins) through our
// physics layer, next to bare Box2D stepping the same world with the same
// inputs; and the frame's ground and turn tests both ways. Prints the ratios.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/data.h"
#include "platform/engine.h"
#include "platform/internal/physics_world.h"
#include "platform/physics.h"

namespace {

// Builds the same busy world twice, once from the engine's physics components and once from bare
// Box2D bodies, and moves both with the same position and speed functions, so that the difference
// in time is the cost of the layer. Each benchmark makes its own scenes, warms them up and then
// times either whole frames or the ground tests. The interleaved ones run both scenes in one loop,
// the others one scene each. A reporter keeps the times and main prints the ratios. A change to
// the shapes, layers or moves of one scene has to be made in the other too, or the ratios stop
// comparing like with like.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kGroundPieces = 12, kZombies = 60, kCoins = 30;
constexpr float kPieceWidth = 10;
// The values serve both as indices into the project's layer names and as bit positions in the
// Box2D filters, so their order must match the list given to project.layers.
enum Layer { kDefault, kGround, kZombie, kPickup, kPlayer };

// Who may touch whom: zombies walk through each other, coins only meet the character.
bool interact(int a, int b) {
    // Matches a pair in either order. Box2D lets two fixtures touch only when each one's mask
    // admits the other, so the answer must not depend on which comes first.
    auto is = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
    return !(is(kZombie, kZombie) || is(kPickup, kGround) || is(kPickup, kZombie));
}

// Zombies start from x = 2 to 114.1 and coins lie from 3 to 113.2, within the ground's span of -5
// to 115. Raising the counts or spacings needs more ground pieces.
float zombieX(int i) { return 2.0f + float(i) * 1.9f; }
float coinX(int i) { return 3.0f + float(i) * 3.8f; }
// Walkers turn round every two seconds, so the scene stays busy for as long as it runs.
float zombieSpeed(int i, int frame) { return ((frame / 120 + i) % 2 ? 1.5f : -1.5f); }

// Counts the contacts a behaviour hears, so delivery is part of the frame.
class Counter : public rd::Behaviour {
public:
    // One tally for all instances. It outlives a scene, so a benchmark that reads it must clear it
    // first.
    static inline int64_t heard = 0;
    static void describe(rd::Describe<Counter>&) {}

protected:
    // The tally counts calls delivered to behaviours, not touching pairs: the start and end of a
    // trigger contact each add one, while for solid contacts only the start does.
    void onTriggerEnter(rd::Collider*) override { ++heard; }
    void onTriggerExit(rd::Collider*) override { ++heard; }
    void onCollisionEnter(rd::Collider*) override { ++heard; }
};

// The scene built from our components, driven as the game drives it.
class LayerScene {
public:
    LayerScene() {
        rd::EngineConfig cfg;
        // The scene is made wholly in code and uses no pictures, so it needs no assets folder.
        cfg.assetsDir = "/nonexistent";
        cfg.seeded = true;
        engine_ = std::make_unique<rd::Engine>(cfg);
        rd::ProjectConfig project;
        project.scenes = {"Bench"};
        project.layers = {"Default", "Ground", "Zombie", "Pickup", "Player"};
        std::string err;
        // Gravity and the ignored pairs repeat by name what BareScene takes from its constructor
        // and from interact(); the copies must be kept in step.
        rd::data::parseJson(R"({ "physics": { "gravity": [0, -9.81], "ignoreCollisions":
            [["Zombie", "Zombie"], ["Pickup", "Ground"], ["Pickup", "Zombie"]] } })",
                            project.raw, err);
        engine_->setProject(project);
        rd::registerPhysicsTypes(engine_->registry());
        rd::installPhysics(*engine_, rd::AppOptions{});
        // A borrowed pointer, fetched once physics has been installed and used by frame() for each
        // step.
        world_ = rd::physics_internal::World::current();

        for (int i = 0; i < kGroundPieces; ++i) {
            // Pieces are centred at y = -0.5 and 1 high, which puts the surface at y = 0. The hero
            // (centre 1, height 2) and the zombies (centre 0.8, height 1.6) therefore start
            // standing on it.
            rd::SceneObject* g = make("Ground", {float(i) * kPieceWidth, -0.5f}, kGround);
            engine_->addComponent<rd::BoxCollider>(g)->setSize({kPieceWidth, 1});
        }
        hero_ = make("Hero", {5, 1}, kPlayer);
        heroBody_ = engine_->addComponent<rd::RigidBody>(hero_);
        heroBody_->setFixedRotation(true);
        heroBody_->setGravityScale(5.5f);
        engine_->addComponent<rd::BoxCollider>(hero_)->setSize({1, 2});
        engine_->addComponent<Counter>(hero_);
        // The leg has no rigid body of its own. Its area spans y from -0.05 to 0.25, so it dips
        // just below the ground's surface.
        rd::SceneObject* leg = make("Leg", {5, 0.1f}, kPlayer, hero_);
        auto* legBox = engine_->addComponent<rd::BoxCollider>(leg);
        legBox->setSize({0.8f, 0.3f});
        legBox->setTrigger(true);
        engine_->addComponent<Counter>(leg);
        for (int i = 0; i < kZombies; ++i) {
            rd::SceneObject* z = make("Zombie", {zombieX(i), 0.8f}, kZombie);
            engine_->addComponent<rd::RigidBody>(z)->setFixedRotation(true);
            engine_->addComponent<rd::BoxCollider>(z)->setSize({1, 1.6f});
            engine_->addComponent<Counter>(z);
            rd::SceneObject* bodyArea = make("Body", {zombieX(i), 0.8f}, kZombie, z);
            auto* b = engine_->addComponent<rd::BoxCollider>(bodyArea);
            // Reaches 0.05 beyond the solid box on each side, so the area can meet something
            // before the solid box does.
            b->setSize({1.1f, 1.7f});
            b->setTrigger(true);
            engine_->addComponent<Counter>(bodyArea);
            // The head area spans y from 1.3 to 1.7, ending 0.1 above the solid box's top at 1.6.
            rd::SceneObject* head = make("Head", {zombieX(i), 1.5f}, kZombie, z);
            auto* h = engine_->addComponent<rd::BoxCollider>(head);
            h->setSize({0.8f, 0.4f});
            h->setTrigger(true);
            engine_->addComponent<Counter>(head);
            zombies_.push_back(z);
        }
        for (int i = 0; i < kCoins; ++i) {
            rd::SceneObject* c = make("Coin", {coinX(i), 1.2f}, kPickup);
            auto* circle = engine_->addComponent<rd::CircleCollider>(c);
            circle->setRadius(0.4f);
            circle->setTrigger(true);
            engine_->addComponent<Counter>(c);
        }
    }
    // Physics is removed while the engine still exists: engine_ is a member, destroyed only after
    // this body has run.
    ~LayerScene() { rd::removePhysics(*engine_); }

    // What the game's behaviours do in a frame, then the physics step.
    void frame() {
        for (int i = 0; i < kZombies; ++i) {
            rd::Vec3 p = zombies_[size_t(i)]->position();
            // Walkers are moved by position, not by velocity: 1.5 units a second makes 0.025 a
            // frame, or 3 units between turns.
            zombies_[size_t(i)]->setPosition({p.x + zombieSpeed(i, frame_) * kDt, p.y, p.z});
        }
        // Only the horizontal speed is forced; keeping the vertical one lets gravity and landings
        // work on as usual.
        heroBody_->setVelocity({7, heroBody_->velocity().y});
        // Past x = 110 the hero goes back to 5, before the ground ends at 115. At 7 units a second
        // a lap of 105 units takes about 15 seconds, so a long run keeps meeting zombies and
        // coins.
        if (hero_->position().x > kGroundPieces * kPieceWidth - 10) hero_->setPosition({5, 1, 0});
        world_->physicsStep(kDt);
        ++frame_;
    }
    // The frame's ground tests: the character's feet and wall, each zombie's turn point.
    int queries() {
        const rd::LayerMask ground = rd::LayerMask::layer(kGround);
        // Counts how many of the 62 tests (two for the hero, one for each zombie) found ground.
        // The benchmarks report it as "hits", which shows whether both scenes answer alike.
        int hits = 0;
        rd::Vec2 h = hero_->position().xy();
        // The hero's box ends 1 below its centre, so this circle covers 0.95 to 1.15 below and
        // straddles the soles. The next one starts at the box's front face, 0.5 ahead, and looks
        // for a wall.
        hits += rd::Physics::overlapCircle({h.x, h.y - 1.05f}, 0.1f, ground) != nullptr;
        hits += rd::Physics::overlapCircle({h.x + 0.6f, h.y}, 0.1f, ground) != nullptr;
        for (rd::SceneObject* z : zombies_) {
            rd::Vec2 p = z->position().xy();
            // Looks just ahead of and below the zombie's box, where ground is missing at the end
            // of a platform.
            hits += rd::Physics::overlapCircle({p.x + 0.6f, p.y - 0.85f}, 0.1f, ground) != nullptr;
        }
        return hits;
    }

private:
    rd::SceneObject* make(const char* name, rd::Vec2 at, int layer, rd::SceneObject* parent = nullptr) {
        rd::SceneObject* o = engine_->create(name, parent);
        // The position is in scene coordinates even for a child: the leg is given {5, 0.1} under a
        // hero at {5, 1}, which matches the offset of -0.9 in BareScene.
        o->setPosition(at);
        o->setLayer(layer);
        return o;
    }

    // Owns the objects; the raw pointers below only borrow them and are valid as long as it lives.
    std::unique_ptr<rd::Engine> engine_;
    rd::physics_internal::World* world_ = nullptr;
    rd::SceneObject* hero_ = nullptr;
    rd::RigidBody* heroBody_ = nullptr;
    std::vector<rd::SceneObject*> zombies_;
    int frame_ = 0;
};

// The same world in bare Box2D: layers as filter bits, triggers as sensors,
// the same moves by SetTransform and SetLinearVelocity.
class BareScene {
public:
    BareScene() : world_(b2Vec2(0, -9.81f)) {
        for (int i = 0; i < kGroundPieces; ++i) {
            b2Body* g = body(b2_staticBody, {float(i) * kPieceWidth, -0.5f});
            box(g, kGround, kPieceWidth, 1, {0, 0}, false);
        }
        hero_ = body(b2_dynamicBody, {5, 1});
        hero_->SetFixedRotation(true);
        hero_->SetGravityScale(5.5f);
        // Density is one over the area, so a 1x2 box at 1/2 has a mass of 1. The zombies' 1x1.6
        // boxes at 1/1.6 come to the same.
        box(hero_, kPlayer, 1, 2, {0, 0}, false, 1.0f / 2.0f);
        // What is a child object in LayerScene is a further sensor fixture on the same body here,
        // placed by its offset from the body's centre.
        box(hero_, kPlayer, 0.8f, 0.3f, {0, -0.9f}, true);
        for (int i = 0; i < kZombies; ++i) {
            b2Body* z = body(b2_dynamicBody, {zombieX(i), 0.8f});
            z->SetFixedRotation(true);
            box(z, kZombie, 1, 1.6f, {0, 0}, false, 1.0f / 1.6f);
            box(z, kZombie, 1.1f, 1.7f, {0, 0}, true);
            box(z, kZombie, 0.8f, 0.4f, {0, 0.7f}, true);
            zombies_.push_back(z);
        }
        for (int i = 0; i < kCoins; ++i) {
            // Coins never move, so they are static bodies whose one fixture is a sensor.
            b2Body* c = body(b2_staticBody, {coinX(i), 1.2f});
            b2CircleShape circle;
            circle.m_radius = 0.4f;
            fixture(c, kPickup, circle, true, 0);
        }
    }

    void frame() {
        for (int i = 0; i < kZombies; ++i) {
            b2Body* z = zombies_[size_t(i)];
            b2Vec2 p = z->GetPosition();
            z->SetTransform({p.x + zombieSpeed(i, frame_) * kDt, p.y}, z->GetAngle());
            // SetTransform does not wake a body, and Box2D leaves sleeping bodies out of the step,
            // so without this a walker could drop out of the simulation while still being moved.
            z->SetAwake(true);
        }
        hero_->SetLinearVelocity({7, hero_->GetLinearVelocity().y});
        if (hero_->GetPosition().x > kGroundPieces * kPieceWidth - 10) hero_->SetTransform({5, 1}, 0);
        // The two numbers are Box2D's velocity and position iterations; they set how much solver
        // work a step does, so they bear directly on the ratio.
        world_.Step(kDt, 8, 3);
        ++frame_;
    }
    int queries() {
        int hits = 0;
        b2Vec2 h = hero_->GetPosition();
        hits += overlap({h.x, h.y - 1.05f});
        hits += overlap({h.x + 0.6f, h.y});
        for (b2Body* z : zombies_) {
            b2Vec2 p = z->GetPosition();
            hits += overlap({p.x + 0.6f, p.y - 0.85f});
        }
        return hits;
    }

private:
    b2Body* body(b2BodyType type, b2Vec2 at) {
        b2BodyDef def;
        def.type = type;
        def.position = at;
        // The world owns the body and frees it when it is destroyed; callers keep only the
        // pointer.
        return world_.CreateBody(&def);
    }
    void fixture(b2Body* b, int layer, const b2Shape& shape, bool sensor, float density) {
        b2FixtureDef def;
        // CreateFixture makes its own copy of the shape, so the callers can pass one from their
        // stack.
        def.shape = &shape;
        def.isSensor = sensor;
        def.density = density;
        def.friction = 0.4f;
        def.filter.categoryBits = uint16(1u << layer);
        uint16 mask = 0;
        // Builds the mask from the same rule as the layer's settings. A zombie's loses bits 2 and
        // 3 (zombies and pickups), leaving 0xFFF3; a coin's loses bits 1 and 2, leaving 0xFFF9.
        for (int other = 0; other < 16; ++other)
            if (interact(layer, other)) mask = uint16(mask | (1u << other));
        def.filter.maskBits = mask;
        b->CreateFixture(&def);
    }
    void box(b2Body* b, int layer, float w, float h, b2Vec2 at, bool sensor, float density = 0) {
        b2PolygonShape shape;
        // SetAsBox takes half the width and height, hence the halving.
        shape.SetAsBox(w / 2, h / 2, at, 0);
        // Sensors get no density, so the trigger areas add nothing to the body's mass.
        fixture(b, layer, shape, sensor, sensor ? 0 : density);
    }
    int overlap(b2Vec2 at) {
        struct Probe : b2QueryCallback {
            b2CircleShape circle;
            b2Transform identity;
            bool hit = false;
            // cppcheck-suppress unusedFunction ; Box2D's query calls it
            bool ReportFixture(b2Fixture* f) override {
                // Returning true asks for the next fixture and false ends the query. Fixtures of
                // other layers are passed over, and the first real overlap is enough.
                if (!(f->GetFilterData().categoryBits & (1u << kGround))) return true;
                // The query only compares bounding boxes, which Box2D keeps slightly enlarged, so
                // the exact shapes are tested here.
                if (b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) {
                    hit = true;
                    return false;
                }
                return true;
            }
        } probe;
        // The circle's centre holds the scene position itself, which is why its transform is the
        // identity. That has to be set explicitly, since b2Transform's default constructor leaves
        // it unset.
        probe.circle.m_p = at;
        probe.circle.m_radius = 0.1f;
        probe.identity.SetIdentity();
        b2AABB box;
        box.lowerBound = at - b2Vec2(0.1f, 0.1f);
        box.upperBound = at + b2Vec2(0.1f, 0.1f);
        world_.QueryAABB(&probe, box);
        return probe.hit ? 1 : 0;
    }

    b2World world_;
    b2Body* hero_ = nullptr;
    std::vector<b2Body*> zombies_;
    int frame_ = 0;
};

// One second of simulated time, run before timing so that the first contacts and the settling on
// the ground are not measured.
constexpr int kWarmUp = 60;

void BM_PhysicsFrame_OurLayer(benchmark::State& state) {
    LayerScene scene;
    for (int i = 0; i < kWarmUp; ++i) scene.frame();
    // Drops the contacts heard during the warm-up, and any left in the shared tally by an earlier
    // benchmark.
    Counter::heard = 0;
    for (auto _ : state) scene.frame();
    state.counters["contacts_heard_per_frame"] =
        benchmark::Counter(double(Counter::heard) / double(state.iterations()));
}

void BM_PhysicsFrame_BareBox2D(benchmark::State& state) {
    BareScene scene;
    for (int i = 0; i < kWarmUp; ++i) scene.frame();
    for (auto _ : state) scene.frame();
}

void BM_GroundTests_OurLayer(benchmark::State& state) {
    LayerScene scene;
    for (int i = 0; i < kWarmUp; ++i) scene.frame();
    int hits = 0;
    // The scene is not stepped between passes, so the same tests are repeated on one still world.
    // DoNotOptimize keeps the compiler from discarding the result.
    for (auto _ : state) benchmark::DoNotOptimize(hits = scene.queries());
    state.counters["hits"] = hits;
}

void BM_GroundTests_BareBox2D(benchmark::State& state) {
    BareScene scene;
    for (int i = 0; i < kWarmUp; ++i) scene.frame();
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = scene.queries());
    state.counters["hits"] = hits;
}

// Both worlds frame by frame in one loop, so that the load of a shared machine
// falls on both alike; the counter is the ratio of their summed times.
template <class Work>
void interleaved(benchmark::State& state, Work work) {
    LayerScene ours;
    BareScene bare;
    for (int i = 0; i < kWarmUp; ++i) {
        ours.frame();
        bare.frame();
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, bareTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        work(ours);
        auto t1 = Clock::now();
        work(bare);
        auto t2 = Clock::now();
        oursTime += t1 - t0;
        bareTime += t2 - t1;
    }
    state.counters["ours_us"] =
        std::chrono::duration<double, std::micro>(oursTime).count() / double(state.iterations());
    state.counters["bare_us"] =
        std::chrono::duration<double, std::micro>(bareTime).count() / double(state.iterations());
    // Both durations come from the same clock, so their raw counts divide directly: 30 ms in all
    // against 20 ms gives 1.5.
    state.counters["ratio"] = double(oursTime.count()) / double(bareTime.count());
}

void BM_PhysicsFrame_Interleaved(benchmark::State& state) {
    // The two scenes share no base class; the generic parameter lets one lambda call the method of
    // the same name on either.
    interleaved(state, [](auto& scene) { scene.frame(); });
}

void BM_GroundTests_Interleaved(benchmark::State& state) {
    interleaved(state, [](auto& scene) { benchmark::DoNotOptimize(scene.queries()); });
}

BENCHMARK(BM_PhysicsFrame_Interleaved)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_GroundTests_Interleaved)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PhysicsFrame_OurLayer)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PhysicsFrame_BareBox2D)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GroundTests_OurLayer)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_GroundTests_BareBox2D)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> timeOf, interleavedRatio;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                std::string name = r.benchmark_name();
                // MinTime adds a suffix after a slash to the reported name. Cutting there gives
                // the plain function name that main looks up; a name without a slash stays whole.
                name = name.substr(0, name.find('/'));
                // The time is in the benchmark's own unit, so two benchmarks can be divided only
                // if they are registered with the same one, as the pairs above are.
                timeOf[name] = r.GetAdjustedRealTime();
                if (auto it = r.counters.find("ratio"); it != r.counters.end()) interleavedRatio[name] = it->second;
            }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* what, const char* ours, const char* bare) {
        // A benchmark left out by the command line's filter has no entry, and its ratio is then
        // silently not printed.
        auto a = reporter.timeOf.find(ours), b = reporter.timeOf.find(bare);
        if (a != reporter.timeOf.end() && b != reporter.timeOf.end() && b->second > 0)
            std::printf("%s: our layer / bare Box2D = %.2f\n", what, a->second / b->second);
    };
    for (const auto& [name, r] : reporter.interleavedRatio)
        std::printf("%s: our layer / bare Box2D = %.2f (interleaved)\n", name.c_str(), r);
    ratio("physics frame", "BM_PhysicsFrame_OurLayer", "BM_PhysicsFrame_BareBox2D");
    ratio("ground tests", "BM_GroundTests_OurLayer", "BM_GroundTests_BareBox2D");
    benchmark::Shutdown();
    // The ratios are for reading only: no limit is checked, and the exit code stays 0 whatever
    // they are.
    return 0;
}
