// Spikes and the pooled hazards on the real play scene: which guns break a
// spike and where its debris falls, how far behind the view each pooled
// thing goes before it leaves, and a hazard met twice hurting once.
#include <gtest/gtest.h>

#include <string>

#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/shots.h"
#include "world/item_generate.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

bool overlap(const rd::Rect& a, const rd::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

int oneShots(const std::string& clip) {
    int n = 0;
    for (const auto& r : rd::Audio::requests()) n += r.kind == rd::AudioRequest::Kind::OneShot && r.clip == clip;
    return n;
}

// The collider a shot hits with: the flash's is on a child.
rd::Collider* hitter(rd::SceneObject* shot) {
    if (rd::Collider* c = shot->get<rd::Collider>()) return c;
    for (rd::SceneObject* child : shot->children())
        if (child->activeSelf())
            if (rd::Collider* c = child->get<rd::Collider>()) return c;
    return nullptr;
}

}  // namespace

TEST(Spikes, AShotBreaksASpikeOnlyWithTheGunsThatBreakThemAndEachShotOfThemDoesAgain) {
    enum class Debris { None, AtShot, Below };
    const Debris table[9] = {Debris::None,   Debris::None,   Debris::AtShot, Debris::None, Debris::None,
                             Debris::AtShot, Debris::AtShot, Debris::AtShot, Debris::Below};
    for (int gun = 0; gun < 9; ++gun) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = {{"GunIndex", gun}};
        GameHarness h(o);
        h.step();
        // The first seconds of a run, before anything is spawned; the runner
        // stands still, so that only its shots reach the spike.
        GameManager::_GameManager.get()->life = 1000000;
        PlayerMover* pm = PlayerMover::playerMove.get();
        for (int i = 0; i < 60 && !pm->isGround; ++i) h.step();
        pm->playerSpeed = 0;
        h.step(5);
        rd::SceneObject* debris = nullptr;
        for (const auto& r : ItemGenerate::item.get()->listObjPools)
            if (r.get()->get<Destroy>()) debris = r.get();
        ASSERT_NE(debris, nullptr);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first shot" : "second shot");
            rd::SceneObject* spike = nullptr;
            for (rd::SceneObject* s : h.engine().objects())
                if (s->get<SpikeBase>() && !s->activeSelf()) spike = s;
            ASSERT_NE(spike, nullptr);
            rd::Audio::clearRequests();
            // Met where the shot is about to be; its box stands 0.22 above its foot.
            rd::SceneObject* shot = h.shootAt(spike, {0, 0.22f, 0});
            ASSERT_NE(shot, nullptr);
            bool met = false;
            rd::Vec3 shotAt{};
            for (int i = 0; i < 6 && spike->activeSelf(); ++i) {
                h.step();
                shotAt = shot->position();
                if (rd::Collider* c = hitter(shot); c && overlap(c->bounds(), spike->get<rd::Collider>()->bounds()))
                    met = true;
            }
            const Debris expected = table[gun];
            if (expected == Debris::None) {
                EXPECT_TRUE(met);  // it did pass through
                EXPECT_TRUE(spike->activeSelf());
                EXPECT_TRUE(shot->activeSelf());
                EXPECT_FALSE(debris->activeSelf());
                EXPECT_EQ(oneShots("sfx/blast"), 0);
            } else {
                EXPECT_FALSE(spike->activeSelf());
                EXPECT_FALSE(shot->activeSelf());
                EXPECT_EQ(oneShots("sfx/blast"), 1);
                ASSERT_TRUE(debris->activeSelf());
                rd::Vec3 want = expected == Debris::Below ? spike->position() - rd::Vec3{0, 1.7f, 0} : shotAt;
                EXPECT_NEAR(debris->position().x, want.x, 1e-3);
                EXPECT_NEAR(debris->position().y, want.y, 1e-3);
            }
            spike->setActive(false);
            h.seconds(0.6);  // the debris and the shot are done and back in their pools
        }
    }
}

TEST(Hazards, EachPooledThingLeavesOnceItIsItsOwnDistanceBehindTheView) {
    struct Case {
        const char* what;
        float behind;  // units behind the view's left edge at which it leaves
    };
    // A question block leaves as soon as all of it is out of view.
    for (Case c : {Case{"fireball", 10}, Case{"spinball", 10}, Case{"roadside", 10}, Case{"coin_group", 30},
                   Case{"bonus_coins", 15}, Case{"question_block", 0.5f}}) {
        SCOPED_TRACE(c.what);
        GameHarness::Options o;
        o.scene = "GamePlay";
        GameHarness h(o);
        h.step();
        h.calm();
        rd::Rect view = rd::Camera::main()->viewRect();
        // 3 units short of where it goes.
        rd::SceneObject* thing =
            h.engine().clone(h.engine().assets().find<rd::Template>(c.what), {view.x - c.behind + 3, 0.5f, 0});
        int frames = 0;
        for (; frames < 300 && thing->activeSelf(); ++frames) {
            h.step();
            float behind = rd::Camera::main()->viewRect().x - thing->position().x;
            if (thing->activeSelf()) EXPECT_LE(behind, c.behind) << frames;
            else EXPECT_GT(behind, c.behind);
        }
        EXPECT_FALSE(thing->activeSelf());
        EXPECT_GT(frames, 10);
    }
}

// A hazard hurts once each time it is brought into play: meeting the same one
// again passes through it harmlessly, and once the spawner brings it back
// (hidden and shown again) it hurts again.
TEST(Hazards, EachHurtsOncePerAppearanceHoweverOftenTheRunnerMeetsIt) {
    for (const char* what : {"fireball", "spinball", "roadside"}) {
        SCOPED_TRACE(what);
        GameHarness::Options o;
        o.scene = "GamePlay";
        GameHarness h(o);
        h.step();
        h.calm();
        GameManager* gm = GameManager::_GameManager.get();
        gm->life = 3;
        rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
        rd::SceneObject* hazard =
            h.engine().clone(h.engine().assets().find<rd::Template>(what), runner->position() + rd::Vec3{30, 20, 0});
        ItemGiveDam* damage = nullptr;
        for (rd::SceneObject* part : {hazard, hazard->find("Picture")})
            if (part && part->get<ItemGiveDam>()) damage = part->get<ItemGiveDam>();
        ASSERT_NE(damage, nullptr);
        h.step();
        // Its damaging area over the runner's body, or far ahead of it.
        auto meet = [&](bool over) {
            rd::Rect area = damage->coll.get()->bounds(), body = runner->get<rd::Collider>()->bounds();
            rd::Vec3 to{body.x + body.w / 2 - (area.x + area.w / 2), body.y + body.h / 2 - (area.y + area.h / 2), 0};
            if (!over) to = to + rd::Vec3{30, 20, 0};
            hazard->setPosition(hazard->position() + to);
            if (rd::RigidBody* rb = hazard->get<rd::RigidBody>()) rb->setVelocity({0, 0});
            h.step(2);
        };
        meet(true);
        EXPECT_EQ(gm->life, 2);
        ASSERT_TRUE(hazard->activeSelf());
        meet(false);
        meet(true);
        EXPECT_EQ(gm->life, 2) << "the same hazard met again";
        meet(false);
        hazard->setActive(false);
        hazard->setActive(true);
        meet(true);
        EXPECT_EQ(gm->life, 1) << "brought into play again";
    }
}
