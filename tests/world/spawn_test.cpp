// What the world brings in, on the real play scene: the enemy and item
// spawners' schedules, pools and screen areas, the ground probe, the release points on the
// map pieces, and the ground ahead of the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "enemies/birds.h"
#include "enemies/boss.h"
#include "enemies/zombies.h"
#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/shots.h"
#include "weapons/shot_pool.h"
#include "world/enemy_generate.h"
#include "world/item_generate.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

constexpr double kFrame = 1.0 / 60;

GameHarness::Options gamePlay(uint64_t seed = 1, std::vector<std::pair<std::string, int>> settings = {}) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.seed = seed;
    o.settings = std::move(settings);
    return o;
}

// Lives enough for whatever the runner meets, so that the run goes on.
// Lives enough for anything it meets, and ground without pits to fall into.
void keepAlive(GameHarness& h) {
    GameManager::_GameManager.get()->life = 1000000;
    h.layGroundEndToEnd(true, true);
}

std::vector<uint64_t> serials(const std::vector<rd::Ref<rd::SceneObject>>& pool) {
    std::vector<uint64_t> out;
    for (const auto& r : pool) out.push_back(r.get() ? r.get()->id().serial : 0);
    return out;
}

bool onAMapPiece(const rd::SceneObject* o) {
    for (const rd::SceneObject* p = o; p; p = p->parent())
        if (p->get<Obj>()) return true;
    return false;
}

template <class T>
int liveCarrying(GameHarness& h) {
    int n = 0;
    for (rd::SceneObject* o : h.engine().objects()) n += o->get<T>() && !onAMapPiece(o);
    return n;
}

int oneShots(const std::string& clip) {
    int n = 0;
    for (const auto& r : rd::Audio::requests()) n += r.kind == rd::AudioRequest::Kind::OneShot && r.clip == clip;
    return n;
}

// What a pooled object is, by the behaviour it carries.
std::string kindOf(const rd::SceneObject* o, const EnemyGenerate& enemies) {
    if (o->get<GetGenPos>()) return "ground probe";
    if (o->get<Bird>()) return "bird";
    if (o->get<zombieMove>()) return o == enemies.listObjPools[0].get() ? "air drop" : "second air drop";
    if (o->get<questionBlock>()) return "question block";
    if (o->get<CoinBlock>()) return "coin group";
    if (o->get<CauLua1>()) return "fireball";
    if (o->get<FireBall>()) return "spinning ball";
    if (o->get<CayThong>()) return "roadside obstacle";
    return o->name();
}

// Shown this frame and not the frame before.
struct Arrivals {
    std::vector<rd::SceneObject*> watched;
    std::vector<bool> was;
    explicit Arrivals(std::vector<rd::SceneObject*> objects) : watched(std::move(objects)), was(watched.size()) {}
    template <class F>
    void scan(F&& arrived) {
        for (size_t i = 0; i < watched.size(); ++i) {
            bool now = watched[i]->activeInHierarchy();
            if (now && !was[i]) arrived(watched[i]);
            was[i] = now;
        }
    }
};

std::vector<rd::SceneObject*> objectsOf(const std::vector<rd::Ref<rd::SceneObject>>& pool) {
    std::vector<rd::SceneObject*> out;
    for (const auto& r : pool) out.push_back(r.get());
    return out;
}

std::vector<rd::SceneObject*> mapPieces(GameHarness& h) {
    std::vector<rd::SceneObject*> out;
    for (rd::SceneObject* o : h.engine().objects())
        if (o->get<Obj>()) out.push_back(o);
    return out;
}

rd::Rect groundOf(const rd::SceneObject* piece) { return piece->get<rd::Collider>()->bounds(); }

// For loops over game time: true while less than `seconds` have passed since
// t0. Map changes stop the clock for a while; a clock stopped for good (the
// run ended) fails the test instead of hanging it.
struct GameClock {
    double t0 = rd::Time::time();
    int frames = 0;
    bool before(double seconds) {
        if (rd::Time::time() - t0 >= seconds) return false;
        if (++frames > seconds * 60 + 6000) {
            ADD_FAILURE() << "the clock stopped at " << rd::Time::time() - t0 << " s";
            return false;
        }
        return true;
    }
    double now() const { return rd::Time::time() - t0; }
};

}  // namespace

TEST(Spawner, NothingComesBefore3SecondsThenEachScheduleBeginsOnTimeFromItsOwnPool) {
    GameHarness h(gamePlay());
    h.step();  // the spawners' first frame
    keepAlive(h);
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    ItemGenerate* items = ItemGenerate::item.get();
    ASSERT_TRUE(enemies && items);
    const auto enemyPool = serials(enemies->listObjPools);
    const auto itemPool = serials(items->listObjPools);
    rd::SceneObject* probe = enemies->obj2.get();
    ASSERT_NE(probe, nullptr);
    const int birds = liveCarrying<Bird>(h), zombies = liveCarrying<zombieMove>(h);
    // Normal mode: no boss bird in the pool, and the boss stays hidden.
    EXPECT_EQ(enemyPool.size(), static_cast<size_t>(enemies->size) + 3);
    EXPECT_EQ(liveCarrying<BossBird>(h), 0);

    std::vector<rd::SceneObject*> watched = objectsOf(enemies->listObjPools);
    for (rd::SceneObject* o : objectsOf(items->listObjPools)) watched.push_back(o);
    watched.push_back(probe);
    Arrivals arrivals(watched);
    std::map<std::string, double> first;
    int birdsBroughtIn = 0;
    rd::Audio::clearRequests();
    GameClock clock;
    while (clock.before(40)) {
        h.step();
        const double t = clock.now();
        arrivals.scan([&](rd::SceneObject* o) {
            std::string kind = kindOf(o, *enemies);
            if (!first.count(kind)) first[kind] = t;
            if (kind == "bird") ++birdsBroughtIn;
        });
    }

    for (const auto& [kind, t] : first) EXPECT_GE(t, 3 - kFrame / 2) << kind;
    // The scene's opening holds the first ground probe and birds back, and
    // draws the first roadside obstacle's moment (3 s, 10 s and 3 s without one).
    const std::pair<const char*, double> schedule[] = {
        {"ground probe", enemies->firstGroundProbe}, {"spinning ball", 4}, {"air drop", 5}, {"fireball", 7},
        {"bird", enemies->firstBirds},               {"coin group", 10},   {"question block", 15}};
    for (const auto& [kind, t] : schedule) {
        ASSERT_TRUE(first.count(kind)) << kind << " never came";
        EXPECT_NEAR(first[kind], t, 1.5 * kFrame) << kind;
    }
    ASSERT_TRUE(first.count("roadside obstacle"));
    ASSERT_EQ(items->firstTree.size(), 2u);
    EXPECT_GE(first["roadside obstacle"], items->firstTree[0] - kFrame);
    EXPECT_LE(first["roadside obstacle"], items->firstTree[1] + 1.5 * kFrame);
    // One squawk for every bird that came in, from the effects player's second blast slot.
    EXPECT_GT(birdsBroughtIn, 3);
    EXPECT_EQ(oneShots("sfx/bird_squawk"), birdsBroughtIn);
    // The same pooled objects all along: nothing was cloned for the run.
    EXPECT_EQ(serials(enemies->listObjPools), enemyPool);
    EXPECT_EQ(serials(items->listObjPools), itemPool);
    EXPECT_EQ(enemies->obj2.get(), probe);
    EXPECT_EQ(liveCarrying<Bird>(h), birds);
    EXPECT_EQ(liveCarrying<zombieMove>(h), zombies);
    EXPECT_FALSE(enemies->obj1.get()->activeSelf());
}

// Each spawn puts its thing in its own area of the screen, its x from the
// screen's width and its y from its height: drawn 300 times with the camera
// still, every place lies in the area and the draws reach across it.
TEST(Spawner, EachSpawnPlacesItsThingInItsOwnAreaOfTheScreen) {
    GameHarness h(gamePlay());
    h.step();  // the spawners' first frame
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    ItemGenerate* items = ItemGenerate::item.get();
    ASSERT_TRUE(enemies && items);
    const float W = static_cast<float>(rd::Screen::width()), H = static_cast<float>(rd::Screen::height());
    ASSERT_NE(W, H);
    auto firstCarrying = [](const std::vector<rd::Ref<rd::SceneObject>>& pool, auto has) -> rd::SceneObject* {
        for (const auto& r : pool)
            if (rd::SceneObject* o = r.get(); o && has(o)) return o;
        return nullptr;
    };
    struct Area {
        const char* what;
        const char* op;             // "Type.operation"
        rd::SceneObject* thing;     // what it places
        float x0, x1, y0, y1;       // in pixels, both ends included
        std::function<void()> first = [] {};  // before the draws
        float raisedBy = 0;                   // pixels it may stand above the area
    };
    const int w = static_cast<int>(W), hh = static_cast<int>(H);
    ASSERT_GT(enemies->openingTime, 0);
    const Area areas[] = {
        // In the opening, zombies drop from the right edge's strip, where they are seen coming.
        {"air drop in the opening", "EnemyGenerate.GenOnAir", enemies->listObjPools[0].get(),
         float(static_cast<int>(enemies->openingDropFrom * W)), W - 1, float(8 * hh / 10), H - 1},
        {"air drop", "EnemyGenerate.GenOnAir", enemies->listObjPools[0].get(), float(2 * w / 3), W - 1,
         float(8 * hh / 10), H - 1, [enemies] { enemies->openingTime = 0; }},
        {"ground probe", "EnemyGenerate.GenOnGround", enemies->obj2.get(), float(9 * w / 10), float(9 * w / 10), H, H},
        {"bird", "EnemyGenerate.GenBird",
         firstCarrying(enemies->listObjPools, [](rd::SceneObject* o) { return o->get<Bird>() != nullptr; }), W, W,
         float(hh / 2), float(hh / 2)},
        {"question block", "ItemGenerate.GenQuestionBlock",
         firstCarrying(items->listObjPools, [](rd::SceneObject* o) { return o->get<questionBlock>() != nullptr; }),
         float(w / 3), W - 1, float(hh / 3), float(hh / 2 - 1)},
        {"coin group", "ItemGenerate.GenCoin",
         firstCarrying(items->listObjPools, [](rd::SceneObject* o) { return o->get<CoinBlock>() != nullptr; }), W,
         2.5f * W, H / 2, H / 2},
        {"roadside obstacle", "ItemGenerate.GenCayThong",
         firstCarrying(items->listObjPools, [](rd::SceneObject* o) { return o->get<CayThong>() != nullptr; }),
         1.5f * W, 1.5f * W, 0, 0},
        {"fireball", "ItemGenerate.GenCauLua",
         firstCarrying(items->listObjPools, [](rd::SceneObject* o) { return o->get<CauLua1>() != nullptr; }), W,
         2.5f * W, 0.75f * H, 0.75f * H},
        // Raised by up to 0.6 units where the ground beneath is high, so that
        // the runner passes under it.
        {"spinning ball", "ItemGenerate.CauXoay",
         firstCarrying(items->listObjPools, [](rd::SceneObject* o) { return o->get<FireBall>() != nullptr; }), W,
         2.5f * W, 0.5f * H + 2, 0.5f * H + 3, [] {}, 0.6f * H / 10},
    };
    rd::Camera* cam = rd::Camera::main();
    for (const Area& a : areas) {
        SCOPED_TRACE(a.what);
        ASSERT_NE(a.thing, nullptr);
        a.first();
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (int i = 0; i < 300; ++i) {
            a.thing->setActive(false);  // idle, so the spawn takes it
            ASSERT_TRUE(h.press(a.op));
            rd::Vec2 p = cam->worldToScreen(a.thing->position());
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        const float slack = 0.5f;
        EXPECT_GE(x0, a.x0 - slack);
        EXPECT_LE(x1, a.x1 + slack);
        EXPECT_GE(y0, a.y0 - slack);
        EXPECT_LE(y1, a.y1 + a.raisedBy + slack);
        // The draws reach across the area, not some corner of it.
        EXPECT_LE(x0, a.x0 + 0.1f * (a.x1 - a.x0) + slack);
        EXPECT_GE(x1, a.x1 - 0.1f * (a.x1 - a.x0) - slack);
        EXPECT_LE(y0, a.y0 + 0.1f * (a.y1 - a.y0) + slack);
        if (a.raisedBy == 0) {
            EXPECT_GE(y1, a.y1 - 0.1f * (a.y1 - a.y0) - slack);
        }
    }
}

TEST(Spawner, InBossModeTheBossIsAtTheRightEdgeFromTheStartAndItsBirdsComeFrom2Seconds) {
    // With a gun that keeps the boss 7 units away (it holds its birds nearer).
    GameHarness h(gamePlay(1, {{"ModeSelected", 1}, {"GunIndex", 2}, {"gun2", 1}}));
    h.step();
    keepAlive(h);
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    rd::SceneObject* boss = enemies->obj1.get();
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->activeSelf());
    rd::Camera* cam = rd::Camera::main();
    // As far right as it goes with all of it in view.
    EXPECT_NEAR(boss->position().x, boss->get<Boss>()->hoverArea().right(), 0.2f);
    EXPECT_LT(boss->position().x, cam->viewRect().right() - 2);
    EXPECT_NEAR(boss->position().y, cam->screenToWorld(rd::Vec2{0, rd::Screen::height() / 2.0f}).y, 0.2f);
    ASSERT_EQ(enemies->listObjPools.size(), static_cast<size_t>(enemies->size) + 4);
    rd::SceneObject* bossBird = enemies->listObjPools.back().get();
    ASSERT_NE(bossBird->get<BossBird>(), nullptr);
    GameClock clock;
    while (!bossBird->activeSelf() && clock.before(5)) h.step();
    EXPECT_NEAR(clock.now(), 2, 1.5 * kFrame);
    // Let out where the boss's "birdPos" is.
    EXPECT_NEAR(bossBird->position().x, boss->find("birdPos")->position().x, 0.2f);
    EXPECT_NEAR(bossBird->position().y, boss->find("birdPos")->position().y, 0.2f);
}

// From 30 s a second air schedule (every 3 s) and a second bird schedule
// (every second) come on top of the first ones. Without a ramp they start at
// once at 30 s; the play scene ramps them in: each begins at a longer period
// that shortens to its own by `rampUntil`, and from then on they run at their
// own periods.
TEST(Spawner, From30SecondsAirAndBirdWavesComeOnTopOfTheFirstSchedules) {
    for (const bool ramped : {false, true}) {
        SCOPED_TRACE(ramped ? "ramped in, as the play scene has it" : "without a ramp");
        GameHarness h(gamePlay(2));
        h.step();
        keepAlive(h);
        EnemyGenerate* enemies = EnemyGenerate::genzb.get();
        ASSERT_GT(enemies->rampUntil, 30) << "the play scene ramps the second schedules in";
        const double until = ramped ? enemies->rampUntil + 12 : 59.5;
        if (!ramped) enemies->rampUntil = 0;
        rd::SceneObject* airDrop = enemies->listObjPools[0].get();
        std::vector<rd::SceneObject*> birds;
        for (rd::SceneObject* o : objectsOf(enemies->listObjPools))
            if (o->get<Bird>()) birds.push_back(o);
        Arrivals arrivals(objectsOf(enemies->listObjPools));
        std::vector<long> airWaves, birdWaves;  // in frames
        GameClock clock;
        while (clock.before(until)) {
            // The ramped schedules watched alone: the first ones stop just before 30 s.
            if (ramped && clock.now() > 29 && enemies->isRepeating(&EnemyGenerate::GenBird)) {
                enemies->cancelRepeat(&EnemyGenerate::GenOnAir);
                enemies->cancelRepeat(&EnemyGenerate::GenBird);
            }
            h.step();
            const long frame = std::lround(clock.now() * 60);
            const bool counted = !ramped || frame > 29 * 60;
            bool birdCame = false;
            arrivals.scan([&](rd::SceneObject* o) {
                if (o == airDrop && counted) airWaves.push_back(frame);
                if (o->get<Bird>()) birdCame = counted;
            });
            if (birdCame) birdWaves.push_back(frame);
            // Back in the pool at once, so that every wave finds them idle: each
            // air wave then starts with the first air drop, each bird wave brings every bird.
            airDrop->setActive(false);
            for (rd::SceneObject* b : birds) b->setActive(false);
        }
        if (!ramped) {
            auto expected = [until](std::initializer_list<std::pair<double, double>> schedules) {
                std::set<long> at;
                for (auto [first, period] : schedules)
                    for (double t = first; t < until; t += period) at.insert(std::lround(t * 60));
                return at;
            };
            // Every 5 s from 5 s, and every 3 s from 30 s on top.
            EXPECT_EQ(std::set<long>(airWaves.begin(), airWaves.end()), expected({{5, 5}, {30, 3}}));
            // Every 5 s from the first birds (10 s but for the scene's opening),
            // and every second from 30 s on top.
            EXPECT_EQ(std::set<long>(birdWaves.begin(), birdWaves.end()), expected({{enemies->firstBirds, 5}, {30, 1}}));
            continue;
        }
        struct Schedule {
            const char* name;
            std::vector<long> calls;
            double period;
        };
        for (const Schedule& sc : {Schedule{"air", airWaves, 3}, Schedule{"birds", birdWaves, 1}}) {
            SCOPED_TRACE(sc.name);
            const long period = std::lround(sc.period * 60);
            ASSERT_GE(sc.calls.size(), 3u);
            // Not at once, and first at well over its own period; the gaps
            // shorten, down to its own period from `rampUntil` on.
            EXPECT_GE(sc.calls[0], 30 * 60 + 3 * period / 2);
            EXPECT_GE(sc.calls[1] - sc.calls[0], 3 * period / 2);
            for (size_t i = 2; i < sc.calls.size(); ++i) {
                EXPECT_LE(sc.calls[i] - sc.calls[i - 1], sc.calls[i - 1] - sc.calls[i - 2] + 1) << "call " << i;
                if (sc.calls[i - 1] >= enemies->rampUntil * 60) {
                    EXPECT_NEAR(sc.calls[i] - sc.calls[i - 1], period, 1);
                }
            }
            EXPECT_GE(sc.calls.back(), long(enemies->rampUntil * 60) + 2 * period);
        }
    }
}

TEST(GroundProbe, BringsItsZombieOnlyWhereItLandsOnGroundNeverOverAPit) {
    struct Case {
        const char* where;
        float fromEdge;  // the probe's x from the right edge of a piece with a pit after it
        bool zombie;     // whether a zombie must come
    };
    const Case cases[] = {{"middle of the piece", -4, true},  {"just inside the edge", -0.1f, true},
                          {"over the corner", 0.08f, false},  {"on the corner's far side", 0.15f, false},
                          {"grazing the corner", 0.19f, false}, {"over the pit", 1.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        GameHarness h(gamePlay());
        h.step();
        h.calm();
        rd::Rect view = rd::Camera::main()->viewRect();
        // The piece under the right part of the view, with a pit of 3 opened after it.
        auto pieces = mapPieces(h);
        size_t k = 0;
        while (k + 1 < pieces.size() && groundOf(pieces[k]).right() < view.x + 0.6f * view.w) ++k;
        ASSERT_LT(k + 1, pieces.size());
        for (size_t j = k + 1; j < pieces.size(); ++j) pieces[j]->translate({3, 0, 0});
        const rd::Rect piece = groundOf(pieces[k]);

        rd::SceneObject* probe =
            h.engine().clone(h.engine().assets().find<rd::Template>("ground_probe"), {piece.right() + c.fromEdge, view.top(), 0});
        rd::SceneObject* zombie = probe->get<GetGenPos>()->obj.get();
        ASSERT_NE(zombie, nullptr);
        for (int i = 0; i < 180 && probe->activeSelf(); ++i) h.step();
        ASSERT_FALSE(probe->activeSelf());
        if (c.zombie) {
            EXPECT_TRUE(zombie->activeSelf());
        }
        if (zombie->activeSelf()) {
            // Over the ground, on it.
            EXPECT_GE(zombie->position().x, piece.x);
            EXPECT_LE(zombie->position().x, piece.right());
            EXPECT_NEAR(zombie->position().y, piece.top(), 0.3f);
        }
    }
}

TEST(GroundProbe, EveryLaunchStartsAtTheTopFromRestEvenWhileItIsStillFalling) {
    GameHarness h(gamePlay());
    h.step();
    keepAlive(h);
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    rd::SceneObject* probe = enemies->obj2.get();
    auto* body = probe->get<rd::RigidBody>();
    auto launch = [&] {
        ASSERT_TRUE(h.press("EnemyGenerate.GenOnGround"));
        rd::Camera* cam = rd::Camera::main();
        EXPECT_TRUE(probe->activeSelf());
        EXPECT_NEAR(probe->position().x, cam->screenToWorld(rd::Vec2{0.9f * rd::Screen::width(), 0}).x, 1e-3);
        EXPECT_NEAR(probe->position().y, cam->viewRect().top(), 1e-3);
        EXPECT_EQ(body->velocity().y, 0.0f);
    };
    launch();
    h.step(20);
    ASSERT_TRUE(probe->activeSelf());
    ASSERT_LT(body->velocity().y, -5.0f);  // well on its way down
    launch();
    // One frame of fall from rest.
    h.step();
    EXPECT_GT(body->velocity().y, -1.0f);
    EXPECT_EQ(enemies->obj2.get(), probe);
}

TEST(ReleasePoint, APointOnAPieceLaidAheadLetsItsZombieIntoPlayWhenItComesIntoView) {
    GameHarness h(gamePlay());
    h.step();
    keepAlive(h);
    // The points are watched from the frame they are first seen out of view, ahead;
    // each one's zombie is killed once it is in play.
    std::map<uint64_t, int> seenAhead;  // point -> frame it came into view, or -1
    int released = 0, putAway = 0;
    std::vector<std::pair<rd::Ref<InstantiateZombie>, int>> toFollow;
    for (int f = 0; f < 60 * 40; ++f) {
        h.step();
        rd::Camera* cam = rd::Camera::main();
        for (InstantiateZombie* p : h.engine().findObjectsOfType<InstantiateZombie>()) {
            uint64_t id = p->object()->id().serial;
            bool inView = cam->inView(p->col.get()->bounds());
            if (!seenAhead.count(id)) {
                if (!inView) seenAhead[id] = -1;
                continue;
            }
            if (seenAhead[id] == -1 && inView) {
                seenAhead[id] = f;
                toFollow.emplace_back(rd::Ref<InstantiateZombie>(p), f);
            }
        }
        for (auto& [point, since] : toFollow) {
            InstantiateZombie* p = point.get();
            if (!p) continue;
            if (!p->object()->activeSelf() && since >= 0) {
                // Out of view again: put away, with its picture on again for the next time.
                EXPECT_TRUE(p->object()->get<rd::SpriteRenderer>()->enabled());
                ++putAway;
                since = -1;
            }
            if (since < 0 || f - since > 8) continue;
            rd::SceneObject* z = p->zbToInstantiate.get();
            SCOPED_TRACE(since);
            ASSERT_NE(z, nullptr);
            auto* picture = p->object()->get<rd::SpriteRenderer>();
            if (f - since == 6) {
                // A tenth of a second after its piece came into view, its zombie walks in view.
                EXPECT_TRUE(z->activeInHierarchy());
                EXPECT_TRUE(cam->inView(z->get<zombieMove>()->col.get()->bounds()));
                EXPECT_LT(z->position().x, p->object()->position().x);
                ++released;
                z->setActive(false);  // killed
            } else if (f - since == 8) {
                // Gone: back at the point, which shows no picture while it is still in view.
                EXPECT_FALSE(picture->enabled());
                EXPECT_NEAR(z->position().x, p->object()->position().x, 1e-3);
            }
        }
    }
    EXPECT_GE(released, 2);
    EXPECT_GE(putAway, 1);
}

namespace {

// The gaps between consecutive map pieces once n more are laid, in laying order.
std::vector<float> gapsBetweenPieces(uint64_t seed, int n) {
    GameHarness h(gamePlay(seed));
    Demo* map = Demo::mapDemo.get();
    for (int i = 0; i < n; ++i) map->GenMap();
    auto pieces = mapPieces(h);
    std::vector<float> gaps;
    for (size_t i = 1; i < pieces.size(); ++i) gaps.push_back(groundOf(pieces[i]).x - groundOf(pieces[i - 1]).right());
    return gaps;
}

}  // namespace

TEST(Ground, NeverEndsInViewAtAnySpeedTheRampReachesInTenMinutes) {
    GameHarness h(gamePlay());
    h.step();
    h.calm();
    PlayerMover* pm = PlayerMover::playerMove.get();
    const float start = pm->playerSpeed;
    int endsInView = 0;
    GameClock clock;
    while (clock.before(600)) {
        h.step();
        float end = -1e30f;
        for (rd::SceneObject* p : mapPieces(h)) end = std::max(end, groundOf(p).right());
        if (end <= rd::Camera::main()->viewRect().right()) ++endsInView;
    }
    EXPECT_EQ(endsInView, 0);
    EXPECT_GE(pm->playerSpeed, start + 17.9f);  // the ramp went all the way
}

TEST(Ground, NoStepLeavesAPitWiderThanOneJumpClearsAtSpeed7) {
    // One jump at 7 units per second (the pace of a run continued from the
    // shop), measured from take-off to where the feet come down past 0.5 above
    // it (the next piece may stand that much higher), plus the round of the
    // feet that catches the far edge.
    float clears = 0;
    {
        GameHarness h(gamePlay());
        h.step();
        h.calm();
        PlayerMover* pm = PlayerMover::playerMove.get();
        pm->playerSpeed = 7;
        for (int i = 0; i < 120 && !pm->isGround; ++i) h.step();
        h.step(30);
        ASSERT_TRUE(pm->isGround);
        rd::Vec3 from = pm->object()->position();
        ASSERT_TRUE(h.press("GameManager.Jump", 17));
        float lastHigh = from.x;
        for (int i = 0; i < 120; ++i) {
            h.step();
            rd::Vec3 p = pm->object()->position();
            if (p.y >= from.y + 0.5f) lastHigh = p.x;
            else if (lastHigh > from.x) break;
        }
        clears = lastHigh - from.x + pm->object()->get<rd::CircleCollider>()->radius();
    }
    ASSERT_GT(clears, 2.0f);
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        for (float gap : gapsBetweenPieces(seed, 150)) EXPECT_LE(gap, clears);
    }
}

// The second kind of piece steps a little more than its width, so some steps
// leave a pit (and the widest stays within one jump, tested above).
TEST(Ground, SomeStepsLeaveAPitTheRunnerCanFallInto) {
    int steps = 0, pits = 0;
    for (uint64_t seed : {1u, 2u, 3u, 4u})
        for (float gap : gapsBetweenPieces(seed, 150)) {
            ++steps;
            pits += gap > 0.6f;  // wider than the runner's feet
        }
    EXPECT_GT(pits, 0) << "of " << steps << " steps";
}

TEST(Pools, TenMinutesOfPlayKeepEveryPooledKindComingRoundAndTheWorldFromGrowing) {
    // A bazooka in hand: its kills leave the kill effect, its shots break
    // spikes and throw cases; jumps now and then meet the birds.
    GameHarness h(gamePlay(3, {{"GunIndex", 2}}));
    h.step();
    keepAlive(h);
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    ItemGenerate* items = ItemGenerate::item.get();
    ObjectPoolingTest* shots = ObjectPoolingTest::instance.get();
    std::vector<rd::SceneObject*> pooled = objectsOf(enemies->listObjPools);
    for (rd::SceneObject* o : objectsOf(items->listObjPools)) pooled.push_back(o);
    auto kind = [&](const rd::SceneObject* o) {
        std::string k = kindOf(o, *enemies);
        return k == "second air drop" ? std::string("air drop") : k;
    };
    // Effects that hide at the end of their animation, by what they are.
    auto animated = [](const rd::SceneObject* o) {
        return o->get<Blood>() || o->get<IceBroken>() || o->get<BirdBlood>() || o->get<Destroy>() || o->get<Daudan>();
    };
    // The world but the map pieces (laid and removed with the ground) and the
    // shot pool (which grows whenever every shot is in flight).
    auto standing = [&] {
        size_t n = 0;
        for (rd::SceneObject* o : h.engine().objects()) {
            bool shot = false;
            for (const auto& s : shots->listObjPools)
                if (s.get() && (o == s.get() || o->isDescendantOf(s.get()))) shot = true;
            n += !shot && !onAMapPiece(o);
        }
        return n;
    };
    size_t mostPieces = 0;
    Arrivals arrivals(pooled);
    std::map<std::string, double> lastTaken;
    std::map<const rd::SceneObject*, double> shownAt;
    double longestEffect = 0, longestOther = 0;
    std::vector<size_t> count;
    GameClock clock;
    for (int f = 1; clock.before(600); ++f) {
        if (f % 15 == 0) h.press("GameManager.StartShoot");
        if (f % 90 == 0) h.press("GameManager.Jump", 17);
        h.step();
        const double t = clock.now();
        arrivals.scan([&](rd::SceneObject* o) {
            lastTaken[kind(o)] = t;
            shownAt[o] = t;
        });
        for (rd::SceneObject* o : pooled) {
            auto at = shownAt.find(o);
            if (at == shownAt.end()) continue;
            if (!o->activeInHierarchy()) shownAt.erase(at);
            else (animated(o) ? longestEffect : longestOther) = std::max(animated(o) ? longestEffect : longestOther, t - at->second);
        }
        if (f % 1800 == 0) count.push_back(standing());
        mostPieces = std::max(mostPieces, mapPieces(h).size());
    }

    // Every kind is still being taken in the second half of the run: none is
    // stuck in play (the rarest, spike debris, comes a handful of times in ten
    // minutes, at gaps of up to two). The flash is the one kind that nothing
    // in the game asks for.
    for (rd::SceneObject* o : pooled) {
        if (o->get<rundown::Flash>()) continue;
        SCOPED_TRACE(kind(o));
        ASSERT_TRUE(lastTaken.count(kind(o)));
        EXPECT_GT(lastTaken[kind(o)], 300);
    }
    // Effects go with their animation; everything else once it is behind the view.
    EXPECT_LT(longestEffect, 2.0);
    EXPECT_LT(longestOther, 15.0);
    // Nothing is made for good during the run; the ground keeps to a few pieces.
    ASSERT_FALSE(count.empty());
    for (size_t n : count) EXPECT_EQ(n, count.front());
    EXPECT_LE(mostPieces, 16u);
}
