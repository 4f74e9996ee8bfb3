// What meetings are worth, on the real play scene: each kind of kill and
// coin, a long run of steady fire whose purse must add up, and the hurts
// that must cost exactly one life each.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "enemies/birds.h"
#include "enemies/hits.h"
#include "enemies/zombies.h"
#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/text.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "world/enemy_generate.h"
#include "weapons/shots.h"
#include "world/item_generate.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

GameHarness::Options gamePlay(uint64_t seed, std::vector<std::pair<std::string, int>> settings) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.seed = seed;
    o.settings = std::move(settings);
    return o;
}

int oneShots(const std::string& clip) {
    int n = 0;
    for (const auto& r : rd::Audio::requests()) n += r.kind == rd::AudioRequest::Kind::OneShot && r.clip == clip;
    return n;
}

std::string label(GameHarness& h, const char* path) { return h.find(path)->get<rd::TextLabel>()->text; }

// The play scene with nothing in it that spawns or hurts, three lives, the
// runner on the ground, and a purse and lifetime kills to add to.
struct Stage {
    GameHarness h;
    Stage() : h(gamePlay(1, {{"coinAchived", 40}, {"totalKill", 7}})) {
        h.step();
        h.calm();
        gm()->life = 3;
        for (int i = 0; i < 120 && !runner()->isGround; ++i) h.step();
        h.step(10);
    }
    GameManager* gm() const { return GameManager::_GameManager.get(); }
    PlayerMover* runner() const { return PlayerMover::playerMove.get(); }
    rd::Vec3 at() const { return runner()->object()->position(); }
    rd::SceneObject* clone(const char* name, rd::Vec3 where) {
        return h.engine().clone(h.engine().assets().find<rd::Template>(name), where);
    }
    // Where a shot of the gun in hand comes out.
    rd::Vec3 muzzle() {
        for (const auto& g : gm()->gunObj)
            if (rd::SceneObject* holder = g.get(); holder && holder->activeInHierarchy())
                if (rd::SceneObject* m = holder->find("GameObject")) return m->position();
        return at();
    }
    // A solid block on the zombies' layer that hurts through LegZombie, as a
    // zombie's leg would.
    rd::SceneObject* leg(rd::Vec3 where) {
        rd::SceneObject* o = h.engine().create("Leg block");
        o->setLayer(h.engine().project().layerIndex("Zombie"));
        o->setPosition(where);
        h.engine().addComponent<rd::BoxCollider>(o)->setSize({0.4f, 0.4f});
        h.engine().addComponent<LegZombie>(o);
        return o;
    }
};

// Counts the meetings of the object it sits on with the runner's body.
class RunnerMeetings : public rd::Behaviour {
public:
    int met = 0;

protected:
    void onTriggerEnter(rd::Collider* other) override {
        if (other && other->object() && other->object()->compareTag("Player")) ++met;
    }
};

}  // namespace

TEST(Kills, EachKindOfMeetingPaysItsCoinsAndOnlyAZombieKilledByItsBodyCountsForGood) {
    struct Case {
        const char* what;
        std::function<rd::SceneObject*(Stage&)> meet;  // returns the enemy or coin met
        int kills, lifetimeKills, coins, livesLost;
        bool stillThere;  // the enemy met is still in play afterwards
    };
    const Case cases[] = {
        {"zombie shot",
         [](Stage& s) {
             rd::SceneObject* z = s.clone("zombie", s.muzzle() + rd::Vec3{0.9f, -0.6f, 0});
             s.h.press("GameManager.StartShoot");
             return z;
         },
         1, 1, 1, 0, false},
        {"zombie run into",
         [](Stage& s) {
             return s.clone("zombie", s.at() + rd::Vec3{0.3f, 0.1f, 0});
         },
         1, 1, 1, 1, false},
        {"zombie stomped",
         [](Stage& s) {
             s.h.press("GameManager.Jump", 17);
             while (s.runner()->body()->velocity().y > -2) s.h.step();
             // Its head right under the runner's feet.
             return s.clone("zombie", s.at() + rd::Vec3{0.13f, -1.3f, 0});
         },
         1, 0, 1, 0, false},
        {"bird shot",
         [](Stage& s) {
             rd::SceneObject* b = s.clone("bird", s.muzzle() + rd::Vec3{1.0f, 0, 0});
             s.h.press("GameManager.StartShoot");
             return b;
         },
         1, 0, 5, 0, false},
        {"bird run into",
         [](Stage& s) {
             return s.clone("bird", s.at() + rd::Vec3{0.4f, 0.9f, 0});
         },
         1, 0, 5, 1, true},
        {"coin",
         [](Stage& s) {
             return s.clone("coin", s.at() + rd::Vec3{0.2f, 0.9f, 0});
         },
         0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        rd::SceneObject* met = c.meet(s);
        ASSERT_NE(met, nullptr);
        s.h.step(3);
        EXPECT_EQ(s.gm()->killNumber, c.kills);
        EXPECT_EQ(s.h.settings().getInt("totalKill"), 7 + c.lifetimeKills);
        EXPECT_EQ(s.h.settings().getInt("coinAchived"), 40 + c.coins);
        EXPECT_EQ(s.gm()->life, 3 - c.livesLost);
        if (std::string(c.what) != "coin") {
            EXPECT_EQ(met->activeSelf(), c.stillThere);
        }
        s.h.step();
        EXPECT_EQ(label(s.h, "HUD/Kills/Value"), std::to_string(c.kills));
        EXPECT_EQ(label(s.h, "HUD/Coins/Value"), std::to_string(40 + c.coins));
    }
}

TEST(Kills, AZombieShotDeadLeavesTheHeavierGunsKillEffectWithABlastAndBloodOtherwise) {
    // The kill effect's look for guns 2, 3, 4, 5 and 7; nullptr: a blood splash and no blast.
    const char* const look[9] = {nullptr, nullptr, "bazoka", "IceBroken", "lifeGhost",
                                 "flame", nullptr, "bazoka", nullptr};
    for (int gun = 0; gun < 9; ++gun) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness h(gamePlay(1, {{"GunIndex", gun}}));
        h.step();
        // The first seconds of a run, before anything is spawned.
        GameManager* gm = GameManager::_GameManager.get();
        gm->life = 1000000;
        PlayerMover* pm = PlayerMover::playerMove.get();
        for (int i = 0; i < 60 && !pm->isGround; ++i) h.step();
        pm->playerSpeed = 0;
        h.step(5);
        rd::SceneObject* z = h.engine().clone(h.engine().assets().find<rd::Template>("zombie"), {0, 0, 0});
        z->get<rd::RigidBody>()->setGravityScale(0);  // held at the height of the shot
        z->setActive(false);
        rd::Audio::clearRequests();
        ASSERT_NE(h.shootAt(z, {0.09f, 0.55f, 0}), nullptr);
        for (int i = 0; i < 6 && z->activeSelf(); ++i) h.step();
        ASSERT_FALSE(z->activeSelf());
        const rd::Vec3 diedAt = z->position();
        h.step();  // the effect's first step, in its look
        EXPECT_EQ(gm->killNumber, 1);
        EXPECT_EQ(oneShots("sfx/blast"), look[gun] ? 1 : 0);
        rd::SceneObject *effect = nullptr, *blood = nullptr, *bonus = nullptr;
        for (const auto& r : ItemGenerate::item.get()->listObjPools) {
            rd::SceneObject* o = r.get();
            if (!o->activeSelf()) continue;
            if (o->get<IceBroken>()) effect = o;
            if (o->get<Blood>()) blood = o;
            if (o->get<CoinBN>()) bonus = o;
        }
        if (look[gun]) {
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(blood, nullptr);
            EXPECT_EQ(effect->get<rd::Animator>()->currentState(), look[gun]);
            EXPECT_NEAR(effect->position().x, diedAt.x, 1e-3);
        } else {
            ASSERT_NE(blood, nullptr);
            EXPECT_EQ(effect, nullptr);
            EXPECT_NEAR(blood->position().x, diedAt.x, 0.2f);  // it flies off sideways
        }
        // And the burst of bonus coins 3 above it.
        ASSERT_NE(bonus, nullptr);
        EXPECT_NEAR(bonus->position().x, diedAt.x, 1e-3);
        EXPECT_NEAR(bonus->position().y, diedAt.y + 3, 1e-3);
    }
}

TEST(Kills, SixtySecondsOfSteadyFirePayForEveryKillAndCoinAndTheDisplayFollows) {
    GameHarness h(gamePlay(4, {{"coinAchived", 25}, {"totalKill", 3}}));
    h.step();
    GameManager* gm = GameManager::_GameManager.get();
    gm->life = 1000000;  // the run goes on whatever it meets
    EnemyGenerate* enemies = EnemyGenerate::genzb.get();
    ItemGenerate* items = ItemGenerate::item.get();
    // Question blocks are kept out: a won gun or the shield would take
    // enemies away without paying, and their own tests are elsewhere.
    std::vector<rd::SceneObject*> blocks, birds;
    std::vector<rd::Animator*> coinAnims;
    for (const auto& r : items->listObjPools) {
        rd::SceneObject* o = r.get();
        if (o->get<questionBlock>()) blocks.push_back(o);
    }
    for (rd::SceneObject* o : h.engine().objects()) {
        if (Coin* c = o->get<Coin>()) coinAnims.push_back(c->anim.get());
        if (Coin1* c = o->get<Coin1>()) coinAnims.push_back(c->anim.get());
    }
    std::vector<RunnerMeetings*> meetings;
    for (const auto& r : enemies->listObjPools)
        if (r.get()->get<Bird>()) {
            birds.push_back(r.get());
            meetings.push_back(h.engine().addComponent<RunnerMeetings>(r.get()));
        }

    // Every meeting, told apart by what can be seen of it: a zombie gone
    // while still in view (a stomp if the stomp sound came with it), a bird
    // gone before it was 10 units behind the view, a bird that met the runner
    // while shown (once, however many of its colliders it met), a coin's
    // collect animation.
    int bodyKills = 0, stomps = 0, birdKills = 0, birdTouches = 0, coins = 0;
    std::map<uint64_t, bool> zombieShown;
    std::vector<bool> birdShown(birds.size(), false), coinCollecting(coinAnims.size(), false);
    for (int f = 1; f <= 60 * 60; ++f) {
        if (f % 15 == 0) h.press("GameManager.StartShoot");
        if (f % 72 == 0) h.press("GameManager.Jump", 17);  // up among the birds now and then
        const float scaleBefore = h.engine().timeScale();
        rd::Audio::clearRequests();
        h.step();
        // The frame a map change clears the field: nothing it hides was killed.
        const bool cleared = scaleBefore > 0 && h.engine().timeScale() == 0;
        int stompSounds = oneShots("sfx/stomp");
        rd::Camera* cam = rd::Camera::main();
        for (rd::SceneObject* o : h.engine().objects()) {
            zombieMove* z = o->get<zombieMove>();
            if (!z) continue;
            bool& was = zombieShown[o->id().serial];
            bool now = o->activeSelf();
            if (was && !now && !cleared && cam->inView(z->col.get()->bounds())) {
                if (stompSounds > 0) {
                    ++stomps;
                    --stompSounds;
                } else {
                    ++bodyKills;
                }
            }
            was = now;
        }
        for (size_t i = 0; i < birds.size(); ++i) {
            bool now = birds[i]->activeSelf();
            if (birdShown[i] && !now && !cleared && birds[i]->position().x >= cam->viewRect().x - 10) ++birdKills;
            if (now != birdShown[i] || f == 60 * 60) {
                birdTouches += meetings[i]->met > 0;
                meetings[i]->met = 0;
            }
            birdShown[i] = now;
        }
        for (size_t i = 0; i < coinAnims.size(); ++i) {
            bool now = coinAnims[i]->enabled();
            coins += now && !coinCollecting[i];
            coinCollecting[i] = now;
        }
        for (rd::SceneObject* b : blocks) b->setActive(false);
    }

    EXPECT_GT(bodyKills, 0);
    EXPECT_GT(coins, 0);
    EXPECT_EQ(gm->killNumber, bodyKills + stomps + birdKills + birdTouches);
    EXPECT_EQ(h.settings().getInt("totalKill"), 3 + bodyKills);
    EXPECT_EQ(h.settings().getInt("coinAchived"), 25 + bodyKills + stomps + 5 * (birdKills + birdTouches) + coins);
    EXPECT_EQ(gm->coinAchived, h.settings().getInt("coinAchived"));
    EXPECT_EQ(label(h, "HUD/Kills/Value"), std::to_string(gm->killNumber));
    EXPECT_EQ(label(h, "HUD/Coins/Value"), std::to_string(gm->coinAchived));
}

TEST(Hurt, ABirdThatMeetsBothOfTheRunnersCollidersOnItsWayThroughCostsOneLife) {
    Stage s;
    // Just over the runner's head: the jump takes its body, then its feet, through the bird.
    rd::SceneObject* bird = s.clone("bird", s.at() + rd::Vec3{0.6f, 1.9f, 0});
    bird->get<Bird>()->birdSpeed = 0;
    s.h.press("GameManager.Jump", 17);
    s.h.step(40);
    EXPECT_EQ(s.gm()->life, 2);
    EXPECT_EQ(s.gm()->killNumber, 1);
    EXPECT_EQ(s.h.settings().getInt("coinAchived"), 45);
}

TEST(Hurt, TheLegOfAZombieTakingTheLastLifeFreezesTheWorldYetTheResultsComeAfter1AndAHalfRealSeconds) {
    Stage s;
    s.gm()->life = 1;
    // Two legs met in the same physics step: the second finds the runner already out of play.
    s.leg(s.at() + rd::Vec3{0.45f, 0.2f, 0});
    s.leg(s.at() + rd::Vec3{0.45f, 0.9f, 0});
    s.h.step(2);
    EXPECT_EQ(s.gm()->life, 0);
    EXPECT_EQ(s.h.engine().timeScale(), 0.0f);
    EXPECT_EQ(s.h.settings().getInt("dietime"), 0);  // this path does not count the death
    rd::SceneObject* results = s.h.find("HUD/Results");
    EXPECT_FALSE(results->activeSelf());
    s.h.step(87);
    EXPECT_FALSE(results->activeSelf());
    s.h.step(3);
    EXPECT_TRUE(results->activeSelf());
    EXPECT_EQ(s.gm()->life, 0);
}

TEST(Hurt, WithNoLivesLeftTheLegOfAZombieTakesNothing) {
    Stage s;
    // As the out-of-view death leaves the count, with the runner still in play.
    s.gm()->life = 0;
    s.leg(s.at() + rd::Vec3{0.45f, 0.9f, 0});
    s.h.step(2);
    EXPECT_EQ(s.gm()->life, 0);
}
