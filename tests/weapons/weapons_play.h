// What the weapons and boss tests share: a play-scene run with stored
// settings, the one-shot sounds asked for, the active objects carrying a
// behaviour, and a gun won from a real question block with a chosen draw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/random.h"
#include "player/player_mover.h"
#include "support/harness.h"
#include "weapons/gun_pickup.h"

namespace rdtest::weapons {

inline GameHarness::Options playScene(std::vector<std::pair<std::string, int>> settings = {}) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = std::move(settings);
    return o;
}

inline int oneShots(const std::string& clip = {}) {
    int n = 0;
    for (const auto& r : rd::Audio::requests())
        if (r.kind == rd::AudioRequest::Kind::OneShot && (clip.empty() || r.clip == clip)) ++n;
    return n;
}

template <class T>
std::vector<rd::SceneObject*> activeCarrying(GameHarness& h) {
    std::vector<rd::SceneObject*> out;
    for (rd::SceneObject* o : h.engine().objects())
        if (o->activeInHierarchy() && o->get<T>()) out.push_back(o);
    return out;
}

// The spikes of kind T in play; the draw hides about half of them, so where
// it hid every one on the pieces laid so far, one far ahead is shown.
template <class T>
std::vector<rd::SceneObject*> spikesInPlay(GameHarness& h) {
    std::vector<rd::SceneObject*> out = activeCarrying<T>(h);
    rundown::PlayerMover* pm = rundown::PlayerMover::playerMove.get();
    const float farAhead = (pm ? pm->object()->position().x : 0) + 20;
    for (rd::SceneObject* o : h.engine().objects()) {
        if (!out.empty()) break;
        if (o->get<T>() && o->parent() && o->parent()->activeInHierarchy() && o->position().x > farAhead) {
            o->setActive(true);
            out.push_back(o);
        }
    }
    return out;
}

// Positions pass through parents' transforms, so they are compared to a hair.
#define EXPECT_VEC3_NEAR(a, b)                       \
    do {                                             \
        rd::Vec3 a_ = (a), b_ = (b);                 \
        EXPECT_NEAR(a_.x, b_.x, 1e-4) << "x of " #a; \
        EXPECT_NEAR(a_.y, b_.y, 1e-4) << "y of " #a; \
        EXPECT_NEAR(a_.z, b_.z, 1e-4) << "z of " #a; \
    } while (0)

inline rd::SceneObject* runner() {
    rundown::PlayerMover* pm = rundown::PlayerMover::playerMove.get();
    return pm ? pm->object() : nullptr;
}

// Runs until the character stands on the ground (after a reload, until it is there at all).
inline void settle(GameHarness& h) {
    h.step();
    for (int i = 0; i < 120; ++i) {
        rundown::PlayerMover* pm = rundown::PlayerMover::playerMove.get();
        if (pm && pm->isGround) return;
        h.step();
    }
}

inline rd::SceneObject* cloneAt(GameHarness& h, const std::string& templateName, rd::Vec3 at) {
    return h.engine().clone(h.engine().assets().find<rd::Template>(templateName), at);
}

// Seeds the random source so that its next integer in [lo, hi) is `wanted`.
inline void nextDrawWillBe(int wanted, int lo, int hi) {
    for (uint64_t s = 1; s < 100000; ++s) {
        rd::Random::seed(s);
        if (rd::Random::range(lo, hi) != wanted) continue;
        rd::Random::seed(s);
        return;
    }
    ADD_FAILURE() << "no seed draws " << wanted;
}

// A real question block on the runner, as a gun block ("block") or a shield
// block ("block1"); the runner opens it in the next physics step.
inline rd::SceneObject* blockOnRunner(GameHarness& h, const std::string& tag) {
    rd::SceneObject* b = cloneAt(h, "question_block", runner()->position() + rd::Vec3{0, 0.9f, 0});
    b->setTag(tag);
    return b;
}

// Steps until the reveal has ended and the game runs again; false if it never does.
inline bool waitOutTheReveal(GameHarness& h) {
    for (int i = 0; i < 600; ++i) {
        h.step();
        if (h.engine().timeScale() == 1 && !rundown::PlayerGetGun::isGet && !h.find("Main Camera/Reveal")->activeSelf())
            return true;
    }
    return false;
}

// Opens a gun block whose first draw is `draw` and waits until play resumes.
inline void winFromBlock(GameHarness& h, int draw) {
    blockOnRunner(h, "block");
    nextDrawWillBe(draw, 1, 10);
    h.step();
    ASSERT_EQ(rundown::PlayerGetGun::randomGun, draw) << "the block was not opened with the chosen draw";
    ASSERT_TRUE(waitOutTheReveal(h));
}

}  // namespace rdtest::weapons
