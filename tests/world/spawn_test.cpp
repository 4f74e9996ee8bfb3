// What the world brings in, on the real play scene: the enemy and item
// spawners' schedules and pools, the ground probe, the release points on the
// map pieces, and the ground ahead of the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/shots.h"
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
void keepAlive() { GameManager::_GameManager.get()->life = 1000000; }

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

}  // namespace

TEST(Spawner, NothingComesBefore3SecondsThenEachScheduleBeginsOnTimeFromItsOwnPool) {
    GameHarness h(gamePlay());
    h.step();  // the spawners' first frame
    keepAlive();
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    ItemGenerate* items = ItemGenerate::item.get();
    ASSERT_TRUE(enemies && items);
    const auto enemyPool = serials(enemies->listObjPools);
    const auto itemPool = serials(items->listObjPools);
    rd::SceneObject* probe = enemies->obj2.get();
    ASSERT_NE(probe, nullptr);
    const int birds = liveCarrying<Bird>(h), zombies = liveCarrying<zombieMove>(h);

    std::vector<rd::SceneObject*> watched = objectsOf(enemies->listObjPools);
    for (rd::SceneObject* o : objectsOf(items->listObjPools)) watched.push_back(o);
    watched.push_back(probe);
    Arrivals arrivals(watched);
    std::map<std::string, double> first;
    int birdsBroughtIn = 0;
    rd::Audio::clearRequests();
    const double t0 = rd::Time::time();
    while (rd::Time::time() - t0 < 40) {
        h.step();
        const double t = rd::Time::time() - t0;
        arrivals.scan([&](rd::SceneObject* o) {
            std::string kind = kindOf(o, *enemies);
            if (!first.count(kind)) first[kind] = t;
            if (kind == "bird") ++birdsBroughtIn;
        });
    }

    for (const auto& [kind, t] : first) EXPECT_GE(t, 3 - kFrame / 2) << kind;
    const std::pair<const char*, double> schedule[] = {
        {"ground probe", 3}, {"roadside obstacle", 3}, {"spinning ball", 4}, {"air drop", 5},
        {"fireball", 7},     {"bird", 10},             {"coin group", 10},   {"question block", 15}};
    for (const auto& [kind, t] : schedule) {
        ASSERT_TRUE(first.count(kind)) << kind << " never came";
        EXPECT_NEAR(first[kind], t, 1.5 * kFrame) << kind;
    }
    // One squawk for every bird that came in, from the effects player's second blast slot.
    EXPECT_GT(birdsBroughtIn, 3);
    EXPECT_EQ(oneShots("sfx/bird_squawk"), birdsBroughtIn);
    // The same pooled objects all along: nothing was cloned for the run.
    EXPECT_EQ(serials(enemies->listObjPools), enemyPool);
    EXPECT_EQ(serials(items->listObjPools), itemPool);
    EXPECT_EQ(enemies->obj2.get(), probe);
    EXPECT_EQ(liveCarrying<Bird>(h), birds);
    EXPECT_EQ(liveCarrying<zombieMove>(h), zombies);
}

TEST(Spawner, From30SecondsAirAndBirdWavesComeOnTopOfTheFirstSchedules) {
    GameHarness h(gamePlay(2));
    h.step();
    keepAlive();
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    rd::SceneObject* airDrop = enemies->listObjPools[0].get();
    std::vector<rd::SceneObject*> birds;
    for (rd::SceneObject* o : objectsOf(enemies->listObjPools))
        if (o->get<Bird>()) birds.push_back(o);
    Arrivals arrivals(objectsOf(enemies->listObjPools));
    std::vector<double> airWaves, birdWaves;
    const double t0 = rd::Time::time();
    while (rd::Time::time() - t0 < 59.5) {
        h.step();
        const double t = rd::Time::time() - t0;
        bool birdCame = false;
        arrivals.scan([&](rd::SceneObject* o) {
            if (o == airDrop) airWaves.push_back(t);
            if (o->get<Bird>()) birdCame = true;
        });
        if (birdCame) birdWaves.push_back(t);
        // Back in the pool at once, so that every wave finds them idle: each
        // air wave then starts with the first air drop, each bird wave brings every bird.
        airDrop->setActive(false);
        for (rd::SceneObject* b : birds) b->setActive(false);
    }
    auto expected = [](std::initializer_list<std::pair<double, double>> schedules) {
        std::set<long> at;  // in frames
        for (auto [first, period] : schedules)
            for (double t = first; t < 59.5; t += period) at.insert(std::lround(t * 60));
        return at;
    };
    auto frames = [](const std::vector<double>& times) {
        std::set<long> at;
        for (double t : times) at.insert(std::lround(t * 60));
        return at;
    };
    // Every 5 s from 5 s, and every 3 s from 30 s on top.
    EXPECT_EQ(frames(airWaves), expected({{5, 5}, {30, 3}}));
    // Every 5 s from 10 s, and every second from 30 s on top.
    EXPECT_EQ(frames(birdWaves), expected({{10, 5}, {30, 1}}));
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
        if (c.zombie) EXPECT_TRUE(zombie->activeSelf());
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
    keepAlive();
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
    keepAlive();
    // The points are watched from the frame they are first seen out of view, ahead.
    std::map<uint64_t, int> seenAhead;  // point -> frame it came into view, or -1
    int released = 0;
    std::vector<std::pair<InstantiateZombie*, int>> toFollow;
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
                toFollow.emplace_back(p, f);
            }
        }
        // A tenth of a second after its piece came into view, its zombie walks in view.
        for (auto& [p, since] : toFollow) {
            if (f - since != 6) continue;
            rd::SceneObject* z = p->zbToInstantiate.get();
            SCOPED_TRACE(since);
            ASSERT_NE(z, nullptr);
            EXPECT_TRUE(z->activeInHierarchy());
            EXPECT_TRUE(cam->inView(z->get<zombieMove>()->col.get()->bounds()));
            EXPECT_LT(z->position().x, p->object()->position().x);
            ++released;
        }
    }
    EXPECT_GE(released, 2);
}
