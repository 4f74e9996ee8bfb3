// Boss mode on the real play scene: the boss at the right edge, the birds it
// throws, its death under gun 7 and the coins it pays, its return, and the
// chaser that runs along with the runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "enemies/birds.h"
#include "enemies/boss.h"
#include "pickups/hazards.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "run/game_manager.h"
#include "support/temp_dir.h"
#include "weapons/shot_pool.h"
#include "weapons/weapons_play.h"
#include "world/enemy_generate.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

namespace {

rd::SceneObject* theBoss() { return EnemyGenerate::genzb.get()->obj1.get(); }

rd::SceneObject* bossBird() {
    for (const auto& ref : EnemyGenerate::genzb.get()->listObjPools)
        if (ref.get()->get<BossBird>()) return ref.get();
    return nullptr;
}

// The right screen edge and half its height, in the world.
rd::Vec2 rightEdgeMiddle() {
    rd::Camera* cam = rd::Camera::main();
    return {cam->screenToWorld(rd::Vec2{static_cast<float>(rd::Screen::width()), 0}).x,
            cam->screenToWorld(rd::Vec2{0, static_cast<float>(rd::Screen::height() / 2)}).y};
}

// Placed there, and moved by its own hovering for at most the frame it was placed in.
void expectAtTheRightEdge(rd::SceneObject* boss, float drift = 1e-3f) {
    rd::Vec2 edge = rightEdgeMiddle();
    EXPECT_NEAR(boss->position().x, edge.x, drift);
    EXPECT_NEAR(boss->position().y, edge.y, drift);
}

// The harness's calm run, but with the enemy spawner left in play: the boss
// and its birds keep coming while the runner cannot be lost.
void calmKeepingTheSpawner(GameHarness& h) {
    rd::SceneObject* spawner = h.find("Enemies");
    spawner->setName("Enemies, kept");
    h.calm();
    spawner->setName("Enemies");
}

// What a process killed now would find in its data folder at the next start.
int storedAfterAKill(const GameHarness& h, const std::string& key) {
    rdtest::TempDir copy;
    std::filesystem::copy_file(h.dataDir() + "/" + rd::SettingsStore::kFileName,
                               copy.path() + "/" + rd::SettingsStore::kFileName);
    rd::SettingsStore store;
    std::string why;
    EXPECT_EQ(store.open(copy.path(), why), rd::SettingsStore::OpenResult::Ok) << why;
    return store.getInt(key);
}

// A shot of the gun in hand, drawn from the pool and shown at `at`.
rd::SceneObject* shotAt(rd::Vec3 at) {
    rd::SceneObject* shot = ObjectPoolingTest::instance.get()->GenBullet(at);
    shot->setActive(true);
    return shot;
}

}  // namespace

TEST(Boss, InBossModeItIsAtTheRightEdgeFromTheFirstFrameAndThrowsABirdAt2SecondsThenEvery3) {
    GameHarness h(playScene({{"ModeSelected", 1}}));
    h.step();
    rd::SceneObject* boss = theBoss();
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->activeInHierarchy());
    expectAtTheRightEdge(boss);
    calmKeepingTheSpawner(h);

    rd::SceneObject* bird = bossBird();
    ASSERT_NE(bird, nullptr);
    std::vector<int> thrownAt;
    bool flying = bird->activeSelf();
    for (int frame = 2; frame <= 60 * 9; ++frame) {
        h.step();
        if (bird->activeSelf() && !flying) {
            thrownAt.push_back(frame);
            EXPECT_VEC3_NEAR(bird->position(), boss->find("birdPos")->position());
        }
        flying = bird->activeSelf();
    }
    // The run's first frame is frame 1.
    EXPECT_EQ(thrownAt, (std::vector<int>{1 + 120, 1 + 300, 1 + 480}));
}

TEST(Boss, EachGunsShotTakesItsHealthAndIsRemovedUnlessItIsTheLasers) {
    struct Row {
        int gun, damage;
        bool iceBroken;
    };
    const Row rows[] = {{0, 1, false}, {1, 2, false}, {2, 4, true},  {3, 4, false}, {4, 4, false},
                        {5, 8, true},  {6, 8, false}, {7, 10, true}, {8, 10, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("gun " + std::to_string(row.gun));
        GameHarness h(playScene({{"ModeSelected", 1}, {"GunIndex", row.gun}}));
        h.step(2);
        rd::SceneObject* boss = theBoss();
        BossHealth* health = boss->get<BossHealth>();
        ASSERT_TRUE(boss->activeSelf());
        rd::SceneObject* shot = shotAt(boss->position());
        h.step();
        EXPECT_EQ(health->bossHealth, 1000 - row.damage);
        EXPECT_NEAR(health->healthImg.get()->fillAmount, 1 - 0.001f * row.damage, 1e-5);
        EXPECT_EQ(activeCarrying<IceBroken>(h).size(), row.iceBroken ? 1u : 0u);
        // The shot itself goes, not only the part of it that touched.
        EXPECT_EQ(shot->activeSelf(), row.gun == 8);
        if (row.gun == 0 || row.gun == 4) {
            // A flash, whole again for its next use: the same one kills a zombie.
            rd::SceneObject* zombie = cloneAt(h, "zombie", runner()->position() + rd::Vec3{3, 0.1f, 0});
            EXPECT_EQ(shotAt(zombie->position() + rd::Vec3{-0.5f, 0.5f, 0}), shot);
            h.step();
            EXPECT_FALSE(zombie->activeSelf());
        }
    }
}

TEST(Boss, Gun7KillsItIn100HitsForCoinsThatSurviveAKillThenItIsBackWithFullHealth20SecondsLater) {
    GameHarness h(playScene({{"ModeSelected", 1}, {"GunIndex", 7}, {"coinAchived", 50}}));
    h.step();
    calmKeepingTheSpawner(h);
    GameManager* gm = GameManager::_GameManager.get();
    rd::SceneObject* boss = theBoss();
    BossHealth* health = boss->get<BossHealth>();
    rd::Image* bar = health->healthImg.get();
    ASSERT_EQ(health->bossHealth, 1000);

    for (int hit = 1; hit < 100; ++hit) {
        rd::SceneObject* shot = shotAt(boss->position());
        h.step();
        ASSERT_FALSE(shot->activeSelf()) << "hit " << hit;
        ASSERT_EQ(health->bossHealth, 1000 - 10 * hit);
        ASSERT_NEAR(bar->fillAmount, 1 - 0.01f * hit, 1e-4);
        ASSERT_TRUE(boss->activeSelf());
    }
    for (int part = 0; part < 4; ++part)
        EXPECT_EQ(health->spr[static_cast<size_t>(part)].get()->sprite, health->bossSpr[static_cast<size_t>(part)]);
    EXPECT_FALSE(health->handAnim.get()->enabled());

    // The last hit, and a zombie shot dead in the same frame: two payments.
    rd::SceneObject* zombie = cloneAt(h, "zombie", runner()->position() + rd::Vec3{4, 0.1f, 0});
    shotAt(boss->position());
    shotAt(zombie->position() + rd::Vec3{0, 0.5f, 0});
    h.step();
    EXPECT_FALSE(zombie->activeSelf());
    EXPECT_FALSE(boss->activeSelf());
    EXPECT_TRUE(gm->isBossDie);
    EXPECT_EQ(h.settings().getInt("coinAchived"), 50 + 200 + 1);
    EXPECT_EQ(storedAfterAKill(h, "coinAchived"), 50 + 200 + 1);
    // Ready for its next showing.
    EXPECT_EQ(health->bossHealth, 1000);
    EXPECT_EQ(bar->fillAmount, 1.0f);
    for (int part = 0; part < 4; ++part)
        EXPECT_EQ(health->spr[static_cast<size_t>(part)].get()->sprite, health->reset[static_cast<size_t>(part)]);
    EXPECT_TRUE(health->handAnim.get()->enabled());

    // Its birds still come while it is away, from where its hand is.
    rd::SceneObject* bird = bossBird();
    int frames = 0;
    bool thrown = false;
    while (frames < 60 * 20 && !boss->activeSelf()) {
        bool flying = bird->activeSelf();
        h.step();
        ++frames;
        if (bird->activeSelf() && !flying && !boss->activeSelf()) {
            thrown = true;
            EXPECT_VEC3_NEAR(bird->position(), boss->find("birdPos")->position());
        }
    }
    EXPECT_TRUE(thrown);
    ASSERT_TRUE(boss->activeSelf());
    EXPECT_NEAR(frames, 20 * 60, 2);
    EXPECT_FALSE(gm->isBossDie);
    expectAtTheRightEdge(boss, 0.05f);
    EXPECT_EQ(health->bossHealth, 1000);
}

TEST(Boss, NormalModeNeverShowsIt) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE("ModeSelected " + std::to_string(mode));
        GameHarness h(playScene({{"ModeSelected", mode}}));
        h.step();
        calmKeepingTheSpawner(h);
        rd::SceneObject* boss = theBoss();
        ASSERT_NE(boss, nullptr);
        EXPECT_EQ(bossBird(), nullptr);
        int shown = 0;
        for (int frame = 0; frame < 60 * 25; ++frame) {
            shown += boss->activeInHierarchy();
            h.step();
        }
        EXPECT_EQ(shown, 0);
    }
}

TEST(Chaser, ARoutineAlreadyRunningIsNotStartedAgain) {
    GameHarness h(playScene());
    h.step();
    h.calm();
    PlayerMover* pm = PlayerMover::playerMove.get();
    rd::SceneObject* chaser = cloneAt(h, "chaser", runner()->position() + rd::Vec3{0, 3, 0});
    BossMove* move = chaser->get<BossMove>();
    // Following itself, it is within 4 units on every frame.
    move->playerPos = chaser;
    rd::RigidBody* body = chaser->get<rd::RigidBody>();

    // Each spurt lasts 2 s and a frame; the next starts only once it is over.
    int fallingBack = 0;
    for (int frame = 1; frame <= 250; ++frame) {
        h.step();
        EXPECT_EQ(body->velocity().x, move->BossSpeed);
        if (move->BossSpeed == pm->playerSpeed - 1) ++fallingBack;
        else EXPECT_EQ(move->BossSpeed, pm->playerSpeed + 2) << frame;
        if (frame == 121) {
            EXPECT_EQ(move->BossSpeed, pm->playerSpeed - 1);
        }
    }
    EXPECT_LE(fallingBack, 4);

    // From a distance of 500 on it speeds off and is gone 2 s later.
    rd::Ref<rd::SceneObject> still = chaser;
    GameManager::_GameManager.get()->distanceAchived = 500;
    h.step();
    EXPECT_EQ(move->BossSpeed, pm->playerSpeed + 5);
    h.step(119);
    EXPECT_NE(still.get(), nullptr);
    h.step();
    EXPECT_EQ(still.get(), nullptr);
}

TEST(Chaser, WithNothingToFollowItKeepsItsSpeedAndNeverLeaves) {
    GameHarness h(playScene());
    h.step();
    h.calm();
    rd::SceneObject* chaser = cloneAt(h, "chaser", runner()->position());
    BossMove* move = chaser->get<BossMove>();
    const float speed = move->BossSpeed;
    GameManager::_GameManager.get()->distanceAchived = 600;
    rd::Ref<rd::SceneObject> still = chaser;
    h.seconds(3);
    ASSERT_NE(still.get(), nullptr);
    EXPECT_EQ(move->BossSpeed, speed);
    EXPECT_EQ(chaser->get<rd::RigidBody>()->velocity().x, speed);
}
