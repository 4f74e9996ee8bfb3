// The first seconds of a run, as the play scene has them: the opening is
// drawn from the seed (no two runs meet their first pit or their first zombie
// at the same place), nothing that hurts reaches the runner in the first 5 s,
// the first pit comes after some seconds of clear ground, early pits are
// narrower than late ones, and what hurts in the first 20 s has been in view
// for a second before it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "game/autoplay.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/camera.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "world/enemy_generate.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

constexpr int kSeeds = 15;
constexpr int kSecond = 60;  // frames

GameHarness::Options play(uint64_t seed, int width = 1280) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.seed = seed;
    o.width = width;
    return o;
}

rd::Rect groundOf(const rd::SceneObject* piece) { return piece->get<rd::Collider>()->bounds(); }

std::vector<rd::SceneObject*> piecesByPlace(GameHarness& h) {
    std::vector<rd::SceneObject*> out;
    for (rd::SceneObject* o : h.engine().objects())
        if (o->get<Obj>() && o->activeInHierarchy()) out.push_back(o);
    std::sort(out.begin(), out.end(),
              [](const rd::SceneObject* a, const rd::SceneObject* b) { return groundOf(a).x < groundOf(b).x; });
    return out;
}

struct Pit {
    float start, width;
};

// The gaps in the ground the pieces laid so far leave.
std::vector<Pit> pitsOf(GameHarness& h) {
    std::vector<Pit> out;
    float covered = -1e9f;
    for (const rd::SceneObject* p : piecesByPlace(h)) {
        const rd::Rect g = groundOf(p);
        if (covered > -1e8f && g.x > covered + 1e-3f) out.push_back({covered, g.x - covered});
        covered = std::max(covered, g.right());
    }
    return out;
}

// Where the runner stands after `seconds` on ground without pits or dangers.
float runnerAfter(double seconds) {
    GameHarness h(play(1));
    h.step();
    h.calm();
    h.seconds(seconds - 1.0 / 60);
    return PlayerMover::playerMove.get()->object()->position().x;
}

// Pits are told apart from objects, which go by serial, by where they start.
uint64_t pitKey(float start) { return uint64_t(std::lround(start * 100)) | (uint64_t(1) << 63); }

bool overlaps(const rd::Rect& a, const rd::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

rd::Rect grown(rd::Rect r, float by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

}  // namespace

TEST(Opening, TheFirstPitAndTheFirstZombieDropAreDrawnFromTheSeed) {
    std::vector<float> pits;
    std::vector<rd::Vec2> drops;  // on the screen, in pixels
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        GameHarness h(play(seed));
        Demo* map = Demo::mapDemo.get();
        ASSERT_TRUE(map && map->firstPitAt());
        // Up to it the pieces meet and carry no spikes; from it the first pit opens.
        const float pit = *map->firstPitAt();
        const std::vector<Pit> gaps = pitsOf(h);
        ASSERT_FALSE(gaps.empty());
        EXPECT_NEAR(gaps.front().start, pit, 1e-3);
        EXPECT_NEAR(gaps.front().width, map->firstPitWidth, 1e-3);
        for (const rd::SceneObject* p : piecesByPlace(h)) {
            if (groundOf(p).right() <= pit + 1e-3f) {
                EXPECT_FALSE(p->find("Skipe")->activeSelf());
            }
        }
        pits.push_back(pit);

        // The first zombie to drop in, where it comes on the screen.
        h.step();
        GameManager::_GameManager.get()->life = 1000000;
        h.layGroundEndToEnd(true, true);
        EnemyGenerate* enemies = EnemyGenerate::genzb.get();
        rd::SceneObject* first = nullptr;
        for (int f = 0; f < 25 * kSecond && !first; ++f) {
            h.step();
            for (const auto& ref : enemies->listObjPools)
                if (rd::SceneObject* o = ref.get(); o && o->activeInHierarchy() && o->get<zombieMove>()) first = o;
            if (rd::SceneObject* probe = enemies->obj2.get(); probe && probe->activeInHierarchy()) first = probe;
        }
        ASSERT_NE(first, nullptr) << "no zombie dropped in";
        drops.push_back(rd::Camera::main()->worldToScreen(first->position()));
    }
    for (size_t i = 0; i < pits.size(); ++i)
        for (size_t j = i + 1; j < pits.size(); ++j) {
            EXPECT_GT(std::fabs(pits[i] - pits[j]), 0.01f) << "seeds " << i + 1 << " and " << j + 1;
            EXPECT_GT(std::fabs(drops[i].x - drops[j].x) + std::fabs(drops[i].y - drops[j].y), 0.5f)
                << "seeds " << i + 1 << " and " << j + 1;
        }
}

TEST(Opening, TheFirstPitComesAfter8SecondsAndEarlyPitsAreNarrowerThanLateOnes) {
    const float after20s = runnerAfter(20), after60s = runnerAfter(60), after90s = runnerAfter(90);
    std::vector<float> early, late;
    int full = 0;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        GameHarness h(play(seed));
        Demo* map = Demo::mapDemo.get();
        h.step();
        // Nothing on the way but the ground: the runner, who never jumps,
        // runs until the first pit takes it.
        for (const char* name : {"Enemies", "Items", "Chaser"})
            if (rd::SceneObject* o = h.find(name)) h.engine().destroy(o);
        for (rd::SceneObject* o : h.engine().objects())
            if (o->get<SpikeBase>() || o->get<InstantiateZombie>()) o->setActive(false);
        GameManager* gm = GameManager::_GameManager.get();
        gm->life = 1000000;
        const int frames = h.stepUntil([&] { return gm->life == 0; }, 30 * kSecond);
        ASSERT_GE(frames, 0) << "the runner never fell";
        EXPECT_GE(frames + 1, 8 * kSecond);

        for (int i = 0; i < 40; ++i) map->GenMap();
        for (const Pit& p : pitsOf(h)) {
            EXPECT_GE(p.width, map->firstPitWidth - 1e-3f) << "a pit the runner would not fall into";
            if (p.start < after20s) early.push_back(p.width);
            else if (p.start > after60s) late.push_back(p.width);
            // From about 90 s on the pits are the pieces' own gaps: the
            // second kind's step beyond its width, at the piece's scale of 2 to 4.
            if (p.start <= after90s) continue;
            ++full;
            const float step = map->addValue[1] - map->addValue[0];
            EXPECT_TRUE(std::fabs(p.width - 2 * step) < 1e-3f || std::fabs(p.width - 3 * step) < 1e-3f ||
                        std::fabs(p.width - 4 * step) < 1e-3f)
                << "a pit of " << p.width << " at " << p.start;
        }
    }
    EXPECT_GE(full, kSeeds);
    ASSERT_GE(early.size(), size_t(kSeeds));
    ASSERT_GE(late.size(), size_t(kSeeds));
    const float widestEarly = *std::max_element(early.begin(), early.end());
    EXPECT_LE(widestEarly, *std::min_element(late.begin(), late.end()) + 1e-3f);
    auto mean = [](const std::vector<float>& v) {
        double sum = 0;
        for (float x : v) sum += x;
        return sum / double(v.size());
    };
    EXPECT_LT(mean(early) + 0.3, mean(late));
}

// A run gives a player time to read the hints: for its first seconds nothing
// that hurts comes near the runner, on a narrow screen or a wide one (which
// sees the ground ahead sooner), for a player who does nothing.
TEST(Opening, NothingReachesTheRunnerInTheFirst5Seconds) {
    constexpr int kQuiet = 5 * kSecond;
    for (const int width : {960, 1280, 1680}) {
        SCOPED_TRACE(std::to_string(width) + "x720");
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(seed);
            GameHarness h(play(seed, width));
            h.step();
            GameManager* gm = GameManager::_GameManager.get();
            rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
            std::string reached;
            for (int frame = 1; frame <= kQuiet && reached.empty(); ++frame) {
                h.step();
                const rd::Rect body = runner->get<rd::Collider>()->bounds();
                for (rd::SceneObject* o : h.engine().objects()) {
                    if (!o->activeInHierarchy()) continue;
                    if (!o->get<zombieMove>() && !o->get<Bird>() && !o->get<SkipeGiveDamage>() && !o->get<ItemGiveDam>())
                        continue;
                    const rd::Collider* c = o->get<rd::Collider>();
                    if (c && c->enabled() && overlaps(grown(c->bounds(), 0.5f), body))
                        reached = o->name() + " at frame " + std::to_string(frame);
                }
            }
            EXPECT_EQ(reached, "") << "reaches the runner";
            EXPECT_EQ(gm->life, 3);
        }
    }
}

// The first 20 s of each run, with lives to spare, for a player who does
// nothing (and so meets everything on the ground) and for the newcomer bot
// (which jumps, and so meets what flies too), at 16:9 and on the 4:3 screen
// that shows least of what comes. Each time the runner is hurt, what touched
// it had been in view for a second before; a pit it fell into had been in
// view as long.
TEST(Opening, WhatHurtsInTheFirst20SecondsWasInViewASecondBefore) {
    struct Case {
        const char* player;
        int width;
    };
    for (const Case& c : {Case{"", 1280}, Case{"newcomer", 1280}, Case{"", 960}, Case{"newcomer", 960}}) {
        const char* player = c.player;
        SCOPED_TRACE(std::string(*player ? player : "nobody at the controls") + " at " + std::to_string(c.width) + "x720");
        int hurts = 0;
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(seed);
            GameHarness h(play(seed, c.width));
            rd::AppOptions bot;
            bot.autoplay = player;
            bot.seeded = true;
            bot.seed = seed;
            Autoplay::install(h.engine(), bot);
            h.step();
            GameManager* gm = GameManager::_GameManager.get();
            gm->life = 100;
            rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
            rd::Camera* cam = rd::Camera::main();
            std::map<uint64_t, int> inViewSince;  // by object serial, or by where a pit starts
            auto sinceOf = [&](uint64_t key, bool inView, int frame) {
                if (!inView) inViewSince.erase(key);
                else inViewSince.emplace(key, frame);
            };
            std::vector<std::pair<const rd::SceneObject*, rd::Rect>> dangers;
            auto look = [&](int frame) {
                dangers.clear();
                for (rd::SceneObject* o : h.engine().objects()) {
                    const bool harmful =
                        o->get<zombieMove>() || o->get<Bird>() || o->get<SkipeGiveDamage>() || o->get<ItemGiveDam>();
                    const rd::Collider* c = harmful && o->activeInHierarchy() ? o->get<rd::Collider>() : nullptr;
                    sinceOf(o->id().serial, c && cam->inView(c->bounds()), frame);
                    if (c) dangers.push_back({o, c->bounds()});
                }
                for (const Pit& p : pitsOf(h)) sinceOf(pitKey(p.start), p.start <= cam->viewRect().right(), frame);
            };
            auto runnerBox = [&] {
                rd::Rect box = runner->get<rd::Collider>()->bounds();
                for (const rd::Collider* c : runner->getAll<rd::Collider>()) {
                    const rd::Rect b = c->bounds();
                    const float x0 = std::min(box.x, b.x), y0 = std::min(box.y, b.y);
                    box = {x0, y0, std::max(box.right(), b.right()) - x0, std::max(box.top(), b.top()) - y0};
                }
                return box;
            };
            int life = gm->life;
            for (int frame = 1; frame <= 20 * kSecond; ++frame) {
                look(frame);
                const auto before = dangers;
                const rd::Rect was = runnerBox();
                const float wasAt = runner->position().x;
                h.step();
                if (gm->life == life) continue;
                if (gm->life == 0) {
                    // Fell: the pit under where it last ran.
                    std::vector<Pit> pits = pitsOf(h);
                    auto pit = std::find_if(pits.begin(), pits.end(), [&](const Pit& p) {
                        return wasAt > p.start - 1 && wasAt < p.start + p.width + 1;
                    });
                    ASSERT_NE(pit, pits.end()) << "a fall at " << wasAt << " with no pit there";
                    const uint64_t key = pitKey(pit->start);
                    ASSERT_TRUE(inViewSince.count(key));
                    EXPECT_GE(frame - inViewSince[key], kSecond) << "a pit at " << pit->start;
                    ++hurts;
                    break;
                }
                life = gm->life;
                ++hurts;
                int touching = 0;
                for (const auto& [o, box] : before) {
                    if (!overlaps(grown(box, 0.25f), was)) continue;
                    ++touching;
                    ASSERT_TRUE(inViewSince.count(o->id().serial)) << o->name() << " hurt out of view";
                    EXPECT_GE(frame - inViewSince[o->id().serial], kSecond) << o->name() << " at " << box.x;
                }
                EXPECT_GT(touching, 0) << "a hurt at " << wasAt << " by nothing in reach";
            }
            Autoplay::uninstall(h.engine());
        }
        EXPECT_GT(hurts, 0) << "the runs met nothing that hurt: the test looked at nothing";
    }
}
