// The late game's placements leave a way past for a player who reacts in
// time: over seeded runs played by the good bot, every spinning ball,
// roadside obstacle, bird and zombie (dropped from above or brought out by
// the ground probe) is checked as it comes in against the ground, the runner
// and the things around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "game/autoplay.h"
#include "pickups/hazards.h"
#include "platform/physics.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

constexpr int kSeeds = 8;
constexpr int kPlay = 100 * 60;  // frames of each run

struct Span {
    float a, b;
};

std::vector<rd::Rect> pieces(GameHarness& h) {
    std::vector<rd::Rect> out;
    for (rd::SceneObject* o : h.engine().objects())
        if (o->activeInHierarchy() && o->get<Obj>()) out.push_back(o->get<rd::Collider>()->bounds());
    std::sort(out.begin(), out.end(), [](const rd::Rect& l, const rd::Rect& r) { return l.x < r.x; });
    return out;
}

std::vector<Span> pits(const std::vector<rd::Rect>& ground) {
    std::vector<Span> out;
    float end = -1e30f;
    for (const rd::Rect& p : ground) {
        if (end > -1e29f && p.x > end + 0.01f) out.push_back({end, p.x});
        end = std::max(end, p.right());
    }
    return out;
}

bool pitWithin(const std::vector<Span>& gaps, float from, float to) {
    for (const Span& p : gaps)
        if (p.b > from && p.a < to) return true;
    return false;
}

float highestTop(const std::vector<rd::Rect>& ground, float from, float to) {
    float top = -1e30f;
    for (const rd::Rect& p : ground)
        if (p.x <= to && from <= p.right()) top = std::max(top, p.top());
    return top;
}

rd::Rect boxOf(const rd::SceneObject* o) { return o->get<rd::Collider>()->bounds(); }
float middle(const rd::Rect& r) { return r.x + r.w / 2; }

// Where a thing is met: the obstacles' boxes standing now.
std::vector<rd::Rect> obstacles() {
    std::vector<rd::Rect> out;
    for (CayThong* t : rd::findObjectsOfType<CayThong>())
        if (const rd::SceneObject* pic = t->object()->find("Picture")) out.push_back(boxOf(pic));
    return out;
}

}  // namespace

TEST(Clearance, WhatComesInLateLeavesAWayPastOverSeeds) {
    // What is checked as each thing comes in, in world units: a spinning
    // ball stands this far off the pits and from an obstacle's middle, with
    // this much room beneath it for the runner (and a step's throw up); an
    // obstacle stands as far from a ball; a bird meets the runner off the
    // pits and this far from an obstacle's middle; a dropped zombie lands
    // this far ahead of the runner.
    constexpr float kBallOffPits = 0.75f, kBallFromObstacle = 2.0f, kHeadRoom = 1.8f;
    constexpr float kBirdOffPits = 0.5f, kBirdFromObstacle = 1.5f, kDropAhead = 1.5f;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.seed = seed;
        GameHarness h(o);
        rd::AppOptions bot;
        bot.autoplay = "normal";
        bot.seeded = true;
        bot.seed = seed;
        Autoplay::install(h.engine(), bot);
        std::set<uint64_t> shown, falling;
        int balls = 0, obstaclesSeen = 0, birds = 0, drops = 0;
        for (int f = 0; f < kPlay; ++f) {
            h.step();
            GameManager* gm = GameManager::_GameManager.get();
            PlayerMover* pm = PlayerMover::playerMove.get();
            if (!gm || !pm) continue;
            if (gm->life <= 0) break;  // a fall the bot did not clear ends the run
            gm->life = 1000;
            const float runner = pm->object()->position().x, pace = std::max(pm->playerSpeed, 0.0f);
            const std::vector<rd::Rect> ground = pieces(h);
            const std::vector<Span> gaps = pits(ground);
            const std::vector<rd::Rect> standing = obstacles();
            std::set<uint64_t> now;
            for (rd::SceneObject* thing : h.engine().objects()) {
                if (!thing->activeInHierarchy()) continue;
                if (!thing->get<FireBall>() && !thing->get<CayThong>() && !thing->get<Bird>() &&
                    !thing->get<zombieMove>())
                    continue;
                const uint64_t id = thing->id().serial;
                const bool fresh = !shown.count(id);
                now.insert(id);
                if (thing->get<zombieMove>()) {
                    // A drop is checked on the frame it comes down.
                    const rd::RigidBody* body = thing->get<rd::RigidBody>();
                    if (fresh && body && body->velocity().y <= 0) falling.insert(id);
                    if (!fresh && falling.count(id) && body && std::fabs(body->velocity().y) < 1e-3f) {
                        falling.erase(id);
                        ++drops;
                        EXPECT_GT(boxOf(thing).x - runner, kDropAhead)
                            << "a zombie came down on the runner, frame " << f;
                    }
                    continue;
                }
                if (!fresh) continue;
                if (thing->get<FireBall>()) {
                    ++balls;
                    const rd::Rect b = boxOf(thing);
                    EXPECT_FALSE(pitWithin(gaps, b.x - kBallOffPits, b.right() + kBallOffPits))
                        << "a ball by a pit, frame " << f;
                    EXPECT_GE(b.y - highestTop(ground, b.x, b.right()), kHeadRoom) << "a ball too low, frame " << f;
                    for (const rd::Rect& t : standing)
                        EXPECT_GT(std::fabs(middle(t) - middle(b)), kBallFromObstacle)
                            << "a ball by an obstacle, frame " << f;
                } else if (thing->get<CayThong>()) {
                    ++obstaclesSeen;
                    const rd::Rect t = boxOf(thing->find("Picture"));
                    for (FireBall* ball : rd::findObjectsOfType<FireBall>())
                        EXPECT_GT(std::fabs(middle(t) - middle(boxOf(ball->object()))), kBallFromObstacle)
                            << "an obstacle by a ball, frame " << f;
                } else if (Bird* bird = thing->get<Bird>()) {
                    ++birds;
                    const float meets = runner + pace * (middle(boxOf(thing)) - runner) / (pace - bird->birdSpeed);
                    EXPECT_FALSE(pitWithin(gaps, meets - kBirdOffPits, meets + kBirdOffPits))
                        << "a bird meets the runner over a pit, frame " << f;
                    for (const rd::Rect& t : standing)
                        EXPECT_GT(std::fabs(middle(t) - meets), kBirdFromObstacle)
                            << "a bird meets the runner at an obstacle, frame " << f;
                }
            }
            shown.swap(now);
        }
        Autoplay::uninstall(h.engine());
        // Each kind came in many times over the run.
        EXPECT_GT(balls, 5);
        EXPECT_GT(obstaclesSeen, 10);
        EXPECT_GT(birds, 10);
        EXPECT_GT(drops, 5);
    }
}
