// The shot pool on the real play scene: what a draw returns, and that firing
// without pause never grows it beyond the most shots in flight at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/game_manager.h"
#include "weapons/shot_pool.h"
#include "weapons/shots.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

TEST(ShotPool, FiringEveryFrameForAMinuteKeepsThePoolAtThePeakInFlight) {
    for (int gun : {0, 1, 5}) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness h(playScene({{"GunIndex", gun}}));
        h.step();
        h.calm();
        ObjectPoolingTest* pool = ObjectPoolingTest::instance.get();
        // Counts the shots that are really shown, parents included; hidden ones waiting in the
        // pool are left out.
        auto inFlight = [&] {
            return std::count_if(pool->listObjPools.begin(), pool->listObjPools.end(),
                                 [](const rd::Ref<rd::SceneObject>& o) { return o.get()->activeInHierarchy(); });
        };
        long peak = 0;
        for (int frame = 0; frame < 60 * 60; ++frame) {
            ASSERT_TRUE(h.press("GameManager.StartShoot"));
            // Sampled between press and release, when the newly drawn shot is already shown, so
            // the peak includes it.
            peak = std::max(peak, static_cast<long>(inFlight()));
            ASSERT_TRUE(h.press("GameManager.FinishShoot"));
            h.step();
        }
        // An object is made only when no hidden one of the kind is left, so the number made equals
        // the most shown at once. A larger pool would mean that a free shot was passed over.
        EXPECT_EQ(static_cast<long>(pool->listObjPools.size()), peak);
        // The counter runs one ahead of the list: it is 2 after the first object, as the next test
        // shows.
        EXPECT_EQ(pool->size, peak + 1);
        // Every shot goes back by itself.
        h.seconds(15);
        EXPECT_EQ(inFlight(), 0);
    }
}

TEST(ShotPool, AFirstDrawMakesAHiddenObjectOfTheCurrentKindAChildOfThePool) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        GameHarness h(playScene());
        h.step();
        ObjectPoolingTest* pool = ObjectPoolingTest::instance.get();
        // Nothing is made in advance, so the draw below has to create its object.
        ASSERT_TRUE(pool->listObjPools.empty());
        pool->index = kind;
        rd::SceneObject* o = pool->GenBullet({3, 1, 0});
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(pool->listObjPools.size(), 1u);
        EXPECT_EQ(pool->listObjPools[0].get(), o);
        EXPECT_FALSE(o->activeSelf());
        EXPECT_EQ(o->parent(), pool->object());
        EXPECT_VEC3_NEAR(o->position(), (rd::Vec3{3, 1, 0}));
        EXPECT_EQ(pool->size, 2);
        EXPECT_EQ(o->get<fireShowEff>() != nullptr, kind == 0);
        EXPECT_EQ(o->get<FireFly>() != nullptr, kind == 1);
        EXPECT_EQ(o->get<FireBound>() != nullptr, kind == 2);
    }
}

TEST(ShotPool, ADrawReusesTheEarliestHiddenObjectOfItsKindAndNeverOneOfAnother) {
    GameHarness h(playScene());
    h.step();
    ObjectPoolingTest* pool = ObjectPoolingTest::instance.get();
    pool->index = 0;
    rd::SceneObject* flash = pool->GenBullet({});
    pool->index = 1;
    rd::SceneObject* flying[3];
    // Each is shown before the next draw, which forces a new object every time. The flash is
    // hidden all along and must still not be handed out.
    for (rd::SceneObject*& o : flying) {
        o = pool->GenBullet({});
        ASSERT_NE(o, nullptr);
        EXPECT_NE(o, flash);
        EXPECT_NE(o->get<FireFly>(), nullptr);
        o->setActive(true);  // in flight
    }
    EXPECT_NE(flying[0], flying[1]);
    EXPECT_NE(flying[1], flying[2]);
    // Hidden last to first, so that the earliest made and the earliest hidden differ: the draw
    // must go by place in the list.
    flying[2]->setActive(false);
    flying[0]->setActive(false);
    EXPECT_EQ(pool->GenBullet({2, 2, 0}), flying[0]);
    EXPECT_VEC3_NEAR(flying[0]->position(), (rd::Vec3{2, 2, 0}));
    EXPECT_FALSE(flying[0]->activeSelf());  // the caller shows it
    // One flash and three flying shots: the reuse added nothing.
    EXPECT_EQ(pool->listObjPools.size(), 4u);
    pool->index = 0;
    EXPECT_EQ(pool->GenBullet({}), flash);
    pool->index = 2;
    // Three hidden objects are free at this point, but none is of kind 2, so a fifth is made.
    rd::SceneObject* bouncing = pool->GenBullet({});
    EXPECT_NE(bouncing->get<FireBound>(), nullptr);
    EXPECT_EQ(pool->listObjPools.size(), 5u);
}
