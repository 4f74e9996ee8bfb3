// Zombies and birds on the real play scene: how a zombie walks, turns, dresses
// for the theme and leaves the view, and where each kind of bird gives up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "player/player_mover.h"
#include "support/harness.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// The play scene with nothing in it that spawns or hurts.
struct Stage {
    GameHarness h;
    Stage() : h(options()) {
        h.step();
        h.calm();
    }
    static GameHarness::Options options() {
        GameHarness::Options o;
        o.scene = "GamePlay";
        return o;
    }
    rd::SceneObject* clone(const char* name, rd::Vec3 at) {
        return h.engine().clone(h.engine().assets().find<rd::Template>(name), at);
    }
    rd::Vec3 runner() const { return PlayerMover::playerMove.get()->object()->position(); }
    rd::Rect view() const { return rd::Camera::main()->viewRect(); }
};

// A trigger on the "Ground" layer: what the turn test looks for, without
// anything solid for the zombie's feet to stand on.
rd::SceneObject* groundMark(GameHarness& h, rd::Vec3 at, rd::Vec2 size) {
    rd::SceneObject* mark = h.engine().create("Ground mark");
    mark->setLayer(h.engine().project().layerIndex("Ground"));
    mark->setPosition(at);
    auto* box = h.engine().addComponent<rd::BoxCollider>(mark);
    box->setSize(size);
    box->setTrigger(true);
    return mark;
}

}  // namespace

TEST(Zombie, EveryShowingWalksLeftAt2FacingLeftWhateverItDidBefore) {
    Stage s;
    rd::SceneObject* z = s.clone("zombie", s.runner() + rd::Vec3{6, 1, 0});
    zombieMove* move = z->get<zombieMove>();
    s.h.step(20);
    // As it is after a turn, then back in the pool.
    move->zombieSpeed = 5;
    z->setLocalScale({-2.7f, 2.7f, 0});
    z->setActive(false);
    s.h.step();
    z->setPosition(s.runner() + rd::Vec3{6, 0.2f, 0});
    z->setActive(true);
    EXPECT_EQ(move->zombieSpeed, -2.0f);
    rd::Vec3 scale = z->localScale();
    EXPECT_EQ(scale.x, 2.7f);
    EXPECT_EQ(scale.y, 2.7f);
    EXPECT_EQ(scale.z, 0.0f);
    float x0 = z->position().x;
    s.h.step(30);
    ASSERT_TRUE(z->activeSelf());
    EXPECT_NEAR(z->position().x - x0, -1.0f, 0.01f);
}

TEST(Zombie, GroundAtTheCheckPointTurnsItOnceAndEachFurtherTouchReversesItAgain) {
    Stage s;
    rd::SceneObject* z = s.clone("zombie", s.runner() + rd::Vec3{12, 0.2f, 0});
    zombieMove* move = z->get<zombieMove>();
    s.h.step(30);  // standing on the ground, walking left
    ASSERT_EQ(move->zombieSpeed, -2.0f);

    // Ground only where the point ahead of its feet is now: one turn, then it
    // walks right, away from it.
    rd::SceneObject* mark = groundMark(s.h, move->checkFlip.get()->position(), {0.1f, 0.1f});
    s.h.step();
    EXPECT_EQ(move->zombieSpeed, 2.0f);
    EXPECT_EQ(z->localScale().x, -2.7f);
    EXPECT_EQ(z->localScale().y, 2.7f);
    float x0 = z->position().x;
    s.h.step(30);
    EXPECT_EQ(move->zombieSpeed, 2.0f);
    EXPECT_NEAR(z->position().x - x0, 1.0f, 0.01f);
    s.h.engine().destroy(mark);

    // Ground on both sides: every frame reverses the walk; the scale stays set.
    groundMark(s.h, z->position() + rd::Vec3{0, 0.45f, 0}, {3, 0.3f});
    for (int i = 0; i < 4; ++i) {
        s.h.step();
        SCOPED_TRACE(i);
        EXPECT_EQ(move->zombieSpeed, i % 2 == 0 ? -2.0f : 2.0f);
        EXPECT_EQ(z->localScale().x, -2.7f);
    }
    EXPECT_TRUE(z->activeSelf());
}

TEST(Zombie, WearsTheLookOfTheThemeAndKeepsItForAThemeOutsideTheTable) {
    struct Case {
        int theme;
        const char* state;
        const char* picture;  // what the body shows
    };
    const Case cases[] = {{0, "zbMapCity", "enemies/zombie_city_"},
                          {1, "zbDersert", "enemies/zombie_desert_"},
                          {2, "zbForest", "enemies/zombie_forest_"},
                          {3, "zbSnow", "enemies/zombie_snow_"},
                          {4, "zbWater", "enemies/zombie_water_"}};
    Stage s;
    rd::SceneObject* z = s.clone("zombie", s.runner() + rd::Vec3{8, 0.2f, 0});
    auto* anim = z->get<rd::Animator>();
    auto* body = z->find("Body")->get<rd::SpriteRenderer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        Demo::indexMap1 = c.theme;
        s.h.step(2);
        EXPECT_EQ(anim->currentState(), c.state);
        ASSERT_NE(body->sprite, nullptr);
        EXPECT_EQ(body->sprite->name.rfind(c.picture, 0), 0u) << body->sprite->name;
    }
    Demo::indexMap1 = 7;
    s.h.step(2);
    EXPECT_EQ(anim->currentState(), "zbWater");
    Demo::indexMap1 = 0;
}

TEST(Zombie, ShownWhollyOutOfViewItHidesOnItsFirstFrameAndTouchingTheEdgeCountsAsInView) {
    Stage s;
    rd::Rect view = s.view();
    float y = s.runner().y + 0.2f;
    rd::SceneObject* outside = s.clone("zombie", {view.right() + 2, y, 0});
    rd::SceneObject* atEdge = s.clone("zombie", {view.right() + 0.1f, y, 0});
    rd::SceneObject* inside = s.clone("zombie", {view.right() - 3, y, 0});
    s.h.step();
    EXPECT_FALSE(outside->activeSelf());
    EXPECT_TRUE(atEdge->activeSelf());  // its box still reaches into the view
    EXPECT_TRUE(inside->activeSelf());
}

TEST(Bird, AnOrdinaryBirdFliesOnUntilItIs10UnitsLeftOfTheView) {
    Stage s;
    // Already wholly out of view on the left: a view test would take it at once.
    rd::SceneObject* bird = s.clone("bird", {s.view().x - 6, 0, 0});
    ASSERT_LT(bird->get<Bird>()->birdSpeed, 0.0f);
    int frames = 0;
    for (; frames < 600 && bird->activeSelf(); ++frames) {
        s.h.step();
        // Each frame ends with the bird either within 10 units of the edge, or hidden beyond them.
        float behind = s.view().x - bird->position().x;
        if (bird->activeSelf()) EXPECT_LE(behind, 10.0f) << frames;
        else EXPECT_GT(behind, 10.0f);
    }
    EXPECT_FALSE(bird->activeSelf());
    EXPECT_GT(frames, 10);
}

TEST(Bird, ABossBirdPlacedOutsideTheViewHidesOnItsFirstFrameOnAnySide) {
    Stage s;
    rd::Rect v = s.view();
    struct Case {
        const char* where;
        rd::Vec3 at;
        bool stays;
    };
    const Case cases[] = {{"inside", {v.x + v.w / 2, 0, 0}, true},
                          {"above", {v.x + v.w / 2, v.top() + 2, 0}, false},
                          {"below", {v.x + v.w / 2, v.y - 2, 0}, false},
                          {"right", {v.right() + 3, 0, 0}, false},
                          {"left, within 10", {v.x - 3, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        rd::SceneObject* bird = s.clone("boss_bird", c.at);
        ASSERT_NE(bird->get<BossBird>(), nullptr);
        s.h.step();
        EXPECT_EQ(bird->activeSelf(), c.stays);
        s.h.engine().destroy(bird);
    }
}
