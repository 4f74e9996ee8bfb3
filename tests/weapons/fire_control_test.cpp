// Fire control on the real play scene: what one press and one release do for
// every gun index, a damaged gun index, the last shot of a won gun, the fire
// hint, and a shot in flight when the fire button is let go.
#include <gtest/gtest.h>

#include <map>

#include "audio/audio_players.h"
#include "platform/animation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "run/game_manager.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_time.h"
#include "weapons/shot_pool.h"
#include "weapons/shots.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

namespace {

enum Kind { Flash = 0, Flying = 1, Bouncing = 2 };

int& variantOf(Kind kind) {
    switch (kind) {
        case Flash: return fireShowEff::currentIndex;
        case Flying: return FireFly::fireFlyIndex;
        default: return FireBound::fireBoundIndex;
    }
}

bool carries(rd::SceneObject* shot, Kind kind) {
    switch (kind) {
        case Flash: return shot->get<fireShowEff>() != nullptr;
        case Flying: return shot->get<FireFly>() != nullptr;
        default: return shot->get<FireBound>() != nullptr;
    }
}

std::string clipOfSlot(int slot) {
    const rd::AudioClip* clip = AudioEff::audioEff.get()->soundEff.at(static_cast<size_t>(slot));
    return clip ? clip->name() : "";
}

rd::Vec3 muzzleOfGun(int g) {
    return GameManager::_GameManager.get()->gunObj.at(static_cast<size_t>(g)).get()->find("GameObject")->position();
}

// The pictures and animation switches of every holder, to show that a release changed none.
std::map<const void*, std::pair<const void*, bool>> holderLooks() {
    std::map<const void*, std::pair<const void*, bool>> looks;
    std::vector<rd::SceneObject*> pending;
    for (const auto& ref : GameManager::_GameManager.get()->gunObj) pending.push_back(ref.get());
    while (!pending.empty()) {
        rd::SceneObject* o = pending.back();
        pending.pop_back();
        if (rd::SpriteRenderer* r = o->get<rd::SpriteRenderer>()) looks[r] = {r->sprite, r->enabled()};
        if (rd::Animator* a = o->get<rd::Animator>()) looks[a] = {nullptr, a->enabled()};
        for (rd::SceneObject* c : o->children()) pending.push_back(c);
    }
    return looks;
}

}  // namespace

TEST(Shooting, EachGunFiresItsShotAtTheMuzzleWithItsSoundAnimationAndCase) {
    struct Row {
        int gun;
        Kind kind;
        int variant;
        int soundSlot;
        bool holderAnimates;
        bool throwsCase;
    };
    const Row rows[] = {
        {0, Flash, 0, 1, true, true},    {1, Flying, 0, 2, true, true},     {2, Flying, 1, 3, true, true},
        {3, Flying, 2, 3, true, false},  {4, Flash, 1, 4, false, false},    {5, Bouncing, 1, 3, true, false},
        {6, Flying, 3, 3, false, false}, {7, Bouncing, 0, 3, false, false}, {8, Flash, 2, 4, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("gun " + std::to_string(row.gun));
        GameHarness h(playScene({{"GunIndex", row.gun}}));
        settle(h);
        GameManager* gm = GameManager::_GameManager.get();
        ObjectPoolingTest* pool = ObjectPoolingTest::instance.get();
        rd::SceneObject* holder = gm->gunObj.at(static_cast<size_t>(row.gun)).get();
        ASSERT_TRUE(holder->activeSelf());
        GunHolderParts* parts = holder->get<GunHolderParts>();
        ASSERT_EQ(parts != nullptr, row.holderAnimates);
        if (parts) {
            EXPECT_FALSE(parts->anim.get()->enabled());
        }
        // Every press sets the shot up afresh, whatever was set before.
        pool->index = (row.kind + 1) % 3;
        variantOf(row.kind) = 9;
        ASSERT_TRUE(activeCarrying<Daudan>(h).empty());
        rd::Audio::clearRequests();

        rd::Vec3 from = runner()->position();
        rd::Vec3 muzzle = muzzleOfGun(row.gun);
        ASSERT_TRUE(h.press("GameManager.StartShoot"));

        rd::SceneObject* shot = GameManager::obj2.get();
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(shot->activeSelf());
        EXPECT_TRUE(shot->compareTag("Bullet"));
        EXPECT_TRUE(carries(shot, row.kind));
        EXPECT_EQ(pool->index, row.kind);
        EXPECT_EQ(variantOf(row.kind), row.variant);
        EXPECT_VEC3_NEAR(shot->position(), (rd::Vec3{muzzle.x, muzzle.y, 0}));
        // A flash rides with the runner; the others fly in the world.
        EXPECT_EQ(shot->parent(), row.kind == Flash ? runner() : gm->object());
        EXPECT_EQ(oneShots(clipOfSlot(row.soundSlot)), 1);
        EXPECT_EQ(oneShots(), 1);
        if (parts) {
            EXPECT_TRUE(parts->anim.get()->enabled());
        }

        auto cases = activeCarrying<Daudan>(h);
        ASSERT_EQ(cases.size(), row.throwsCase ? 1u : 0u);
        if (row.throwsCase) {
            EXPECT_VEC3_NEAR(cases[0]->position(), (rd::Vec3{from.x - 0.2f, from.y + 0.47f, 0}));
            h.step();
            EXPECT_EQ(cases[0]->get<rd::RigidBody>()->velocity(), (rd::Vec2{-1, 5}));
        }

        // Released a little later, once the firing animation has changed the picture.
        h.step(6);
        if (parts) {
            ASSERT_NE(parts->spr.get()->sprite, parts->img);
            ASSERT_TRUE(h.press("GameManager.FinishShoot"));
            EXPECT_FALSE(parts->anim.get()->enabled());
            EXPECT_EQ(parts->spr.get()->sprite, parts->img);
        } else {
            auto before = holderLooks();
            ASSERT_TRUE(h.press("GameManager.FinishShoot"));
            EXPECT_EQ(holderLooks(), before);
        }
    }
}

TEST(Shooting, AGunIndexOutsideTheTableChangesNothingAndCrashesNothing) {
    for (int bad : {-1, 9, 1000}) {
        SCOPED_TRACE("GunIndex " + std::to_string(bad));
        {
            // Gun 1 in hand and firing, then a damaged value in the store.
            GameHarness h(playScene({{"GunIndex", 1}}));
            settle(h);
            ASSERT_TRUE(h.press("GameManager.StartShoot"));
            h.step(6);
            m16Gun* rifle = m16Gun::gun.get();
            const rd::Sprite* firing = rifle->spr.get()->sprite;
            h.settings().setInt("GunIndex", bad);
            ASSERT_TRUE(h.press("GameManager.FinishShoot"));
            EXPECT_TRUE(rifle->anim.get()->enabled());
            EXPECT_EQ(rifle->spr.get()->sprite, firing);

            ObjectPoolingTest* pool = ObjectPoolingTest::instance.get();
            pool->index = 0;  // a kind and variant left from before
            fireShowEff::currentIndex = 1;
            rifle->anim.get()->setEnabled(false);
            size_t cases = activeCarrying<Daudan>(h).size();
            rd::Audio::clearRequests();
            ASSERT_TRUE(h.press("GameManager.StartShoot"));
            EXPECT_EQ(oneShots(), 0);
            EXPECT_EQ(activeCarrying<Daudan>(h).size(), cases);
            EXPECT_FALSE(rifle->anim.get()->enabled());
            EXPECT_EQ(pool->index, 0);
            EXPECT_EQ(fireShowEff::currentIndex, 1);
            // The shot is drawn with what was set last, at the muzzle of the holder still shown.
            rd::SceneObject* shot = GameManager::obj2.get();
            ASSERT_NE(shot, nullptr);
            EXPECT_NE(shot->get<fireShowEff>(), nullptr);
            EXPECT_TRUE(shot->activeSelf());
            h.step(30);
        }
        {
            // A run that starts with it shows no holder, so a press fires nothing.
            GameHarness h(playScene({{"GunIndex", bad}}));
            settle(h);
            for (const auto& ref : GameManager::_GameManager.get()->gunObj) EXPECT_FALSE(ref.get()->activeSelf());
            rd::Audio::clearRequests();
            ASSERT_TRUE(h.press("GameManager.StartShoot"));
            ASSERT_TRUE(h.press("GameManager.FinishShoot"));
            h.step(30);
            EXPECT_EQ(oneShots(), 0);
            rd::SceneObject* shot = GameManager::obj2.get();
            ASSERT_NE(shot, nullptr);
            EXPECT_FALSE(shot->activeSelf());
        }
    }
}

TEST(Shooting, TheLastShotOfAWonGunFiresThenTheEquippedGunIsBack) {
    for (int equipped : {0, 7}) {
        SCOPED_TRACE("equipped gun " + std::to_string(equipped));
        GameHarness h(playScene({{"GunIndex", equipped}}));
        settle(h);
        GameManager* gm = GameManager::_GameManager.get();
        if (equipped == 7) {
            ASSERT_TRUE(h.press("GameManager.Jump", 17));  // flight engaged
            h.step();
            ASSERT_TRUE(gm->check);
        }
        ASSERT_NO_FATAL_FAILURE(winFromBlock(h, 2));
        ASSERT_TRUE(gm->obj1.get()->activeSelf());
        EXPECT_FALSE(gm->objCountDown.get()->activeSelf());
        h.settings().setInt("CanFly", 1);
        GunTime* counter = GunTime::thisGuntime.get();
        counter->ShotTime = 1;
        rd::Vec3 muzzle = muzzleOfGun(2);

        ASSERT_TRUE(h.press("GameManager.StartShoot"));
        // The last shot went off from the won gun.
        rd::SceneObject* shot = GameManager::obj2.get();
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(shot->activeSelf());
        EXPECT_NE(shot->get<FireFly>(), nullptr);
        EXPECT_VEC3_NEAR(shot->position(), (rd::Vec3{muzzle.x, muzzle.y, 0}));
        // And the equipped gun is back in hand.
        EXPECT_EQ(h.settings().getInt("GunIndex"), equipped);
        for (size_t g = 0; g < 9; ++g)
            EXPECT_EQ(gm->gunObj[g].get()->activeSelf(), static_cast<int>(g) == equipped) << g;
        EXPECT_FALSE(gm->obj1.get()->activeSelf());
        EXPECT_EQ(counter->ShotTime, 35);
        EXPECT_EQ(gm->objCountDown.get()->activeSelf(), equipped == 7);
        if (equipped == 7) {
            EXPECT_FALSE(gm->check);
            EXPECT_EQ(h.settings().getInt("CanFly"), 0);
            EXPECT_EQ(gm->objCountDown.get()->find("Text")->get<rd::WorldText>()->text, "25");
        }
        // The next won gun starts its counter at 35 again.
        h.step();
        ASSERT_NO_FATAL_FAILURE(winFromBlock(h, 3));
        EXPECT_TRUE(gm->obj1.get()->activeSelf());
        EXPECT_EQ(counter->ShotTime, 35);
        EXPECT_EQ(gm->obj1.get()->find("Text")->get<rd::WorldText>()->text, "35");
    }
}

TEST(Shooting, TheFirstPressWithTheHintShownStoresFireTutAndAReleaseBeforeAnyPressIsHarmless) {
    GameHarness h(playScene({{"GunIndex", 1}}));
    settle(h);
    rd::SceneObject* hint = h.find("HUD/FireHint");
    ASSERT_TRUE(hint->activeSelf());
    ASSERT_TRUE(h.press("GameManager.FinishShoot"));
    h.step();
    EXPECT_EQ(h.settings().getInt("fireTut"), 0);
    EXPECT_TRUE(hint->activeSelf());

    ASSERT_TRUE(h.press("GameManager.StartShoot"));
    EXPECT_EQ(h.settings().getInt("fireTut"), 1);
    EXPECT_FALSE(hint->activeSelf());
    ASSERT_TRUE(h.press("GameManager.FinishShoot"));

    // A retry: the last shot still names an object of the old run when the new one releases first.
    ASSERT_TRUE(h.press("GameManager.Retry"));
    settle(h);
    EXPECT_FALSE(h.find("HUD/FireHint")->activeSelf());
    ASSERT_TRUE(h.press("GameManager.FinishShoot"));
    h.step();
    EXPECT_FALSE(m16Gun::gun.get()->anim.get()->enabled());
    EXPECT_EQ(h.settings().getInt("fireTut"), 1);
}

// Letting go of the fire button leaves a shot in flight flying: it ends only
// by its own end, out of the view.
TEST(Shooting, ReleasingTheFireButtonLeavesTheShotInFlightGoingUntilItLeavesTheView) {
    for (int gun : {1, 5}) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness h(playScene({{"GunIndex", gun}}));
        settle(h);
        h.calm();
        rd::Input::keyDown(rd::Key::X);
        h.step();
        rd::SceneObject* shot = GameManager::obj2.get();
        ASSERT_NE(shot, nullptr);
        ASSERT_TRUE(shot->activeSelf());
        h.step(3);
        rd::Input::keyUp(rd::Key::X);
        h.step();
        const float released = shot->position().x;
        h.step(10);
        EXPECT_TRUE(shot->activeSelf());
        EXPECT_GT(shot->position().x, released + 1) << "still on its way";
        // Out of the view it ends by itself.
        EXPECT_GE(h.stepUntil([&] { return !shot->activeSelf(); }, 600), 0);
    }
}
