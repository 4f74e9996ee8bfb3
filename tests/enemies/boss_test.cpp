// Boss mode on the real play scene: the boss at the right edge, the birds it
// throws, its death under gun 7 and the coins it pays, its return, the boss
// and its bar in view on every screen shape, every gun hurting it in play,
// and the chaser that runs along with the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "enemies/birds.h"
#include "enemies/boss.h"
#include "pickups/hazards.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/internal/render.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "platform/ui.h"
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

// Where the boss comes in: as far right as it can be with all of it in view,
// half-way up the screen.
rd::Vec2 rightEdgeMiddle() {
    rd::Camera* cam = rd::Camera::main();
    return {theBoss()->get<Boss>()->hoverArea().right(),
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
    // With a gun that keeps it 7 units away (the short gun brings it nearer,
    // and then it holds its birds).
    GameHarness h(playScene({{"ModeSelected", 1}, {"GunIndex", 2}, {"gun2", 1}}));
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
    expectAtTheRightEdge(boss, 0.06f);  // shown, and hovering for up to two frames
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

namespace {

struct Shape {
    const char* name;
    int w, h;
    int safe[4];  // left, top, right, bottom
    float dpi;
};
const Shape kShapes[] = {
    {"4:3", 1024, 768, {-1, -1, -1, -1}, 96},
    {"16:9", 1280, 720, {-1, -1, -1, -1}, 96},
    {"21:9", 2560, 1080, {-1, -1, -1, -1}, 96},
    {"notched phone", 844, 390, {47, 0, 47, 21}, 96},
    // Dense enough that the head-up buttons grow to stay 9 mm wide.
    {"notched phone at 3x", 2532, 1170, {141, 0, 141, 63}, 460},
};

GameHarness::Options bossModeOn(const Shape& s, int gun) {
    GameHarness::Options o = playScene({{"ModeSelected", 1}, {"GunIndex", gun}});
    o.width = s.w;
    o.height = s.h;
    std::copy(std::begin(s.safe), std::end(s.safe), o.safeArea);
    o.dpi = s.dpi;
    return o;
}

// A box of the world on the screen, in pixels from the bottom-left.
rd::Rect onScreen(const rd::Rect& world) {
    rd::Camera* cam = rd::Camera::main();
    rd::Vec2 a = cam->worldToScreen({world.x, world.y, 0}), b = cam->worldToScreen({world.right(), world.top(), 0});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Half a pixel for the sums between the world and the screen.
bool inside(const rd::Rect& r, const rd::Rect& area) {
    const float e = 0.5f;
    return r.x >= area.x - e && r.y >= area.y - e && r.right() <= area.right() + e && r.top() <= area.top() + e;
}
bool overlap(const rd::Rect& a, const rd::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

std::string show(const rd::Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + " x " +
           std::to_string(r.h) + ")";
}

void picturesOf(const rd::SceneObject* o, std::vector<rd::Rect>& out) {
    if (!o->activeInHierarchy()) return;
    if (const rd::SpriteRenderer* r = o->get<rd::SpriteRenderer>(); r && r->enabled() && r->sprite)
        out.push_back(onScreen(r->bounds()));
    for (const rd::SceneObject* c : o->children()) picturesOf(c, out);
}

// Everything the boss draws and every bird it throws lies inside the safe
// area, and its bar is clear of every head-up button; checked each frame.
// Its highest and lowest places and its rightmost, as far as it was seen.
struct Watch {
    float lowest = 1e9f, highest = -1e9f, rightmost = -1e9f;
    int birdsThrown = 0;
    std::vector<rd::SceneObject*> flying;

    void frame(rd::SceneObject* boss) {
        const rd::Rect safe = rd::Screen::safeArea();
        if (boss->activeInHierarchy()) {
            std::vector<rd::Rect> pictures;
            picturesOf(boss, pictures);
            ASSERT_FALSE(pictures.empty());
            for (const rd::Rect& r : pictures) ASSERT_TRUE(inside(r, safe)) << show(r) << " in " << show(safe);
            rd::Rect bar = boss->find("HealthBar/Frame")->get<rd::LayoutRect>()->currentScreenRect();
            ASSERT_TRUE(inside(bar, safe)) << "bar " << show(bar) << " in " << show(safe);
            for (rd::Button* b : rd::findObjectsOfType<rd::Button>()) {
                rd::Rect button = b->object()->get<rd::LayoutRect>()->currentScreenRect();
                ASSERT_FALSE(overlap(bar, button)) << "bar " << show(bar) << " under " << b->object()->name() << " "
                                                   << show(button);
            }
            rd::Vec2 at = rd::Camera::main()->worldToScreen(boss->position());
            lowest = std::min(lowest, at.y);
            highest = std::max(highest, at.y);
            rightmost = std::max(rightmost, pictures.front().right());
        }
        std::vector<rd::SceneObject*> now;
        for (BossBird* bird : rd::findObjectsOfType<BossBird>()) {
            rd::SceneObject* o = bird->object();
            now.push_back(o);
            if (std::find(flying.begin(), flying.end(), o) != flying.end()) continue;
            ++birdsThrown;
            rd::Rect r = onScreen(bird->col.get()->bounds());
            EXPECT_TRUE(inside(r, safe)) << "a bird thrown at " << show(r) << ", outside " << show(safe);
        }
        flying = now;
    }
};

}  // namespace

TEST(Boss, ItAndItsBarAndBirdsStayInsideTheSafeAreaWithTheBarClearOfTheButtonsOnEveryShape) {
    for (const Shape& shape : kShapes)
        for (int gun : {0, 2}) {  // it comes nearer for the short gun
            SCOPED_TRACE(std::string(shape.name) + ", gun " + std::to_string(gun));
            GameHarness h(bossModeOn(shape, gun));
            ASSERT_TRUE(h.loaded());
            h.step();
            calmKeepingTheSpawner(h);
            rd::SceneObject* boss = theBoss();
            Watch watch;
            // In through its entrance from its first frame, then a long hover.
            for (int frame = 0; frame < 60 * 40 && !testing::Test::HasFatalFailure(); ++frame) {
                watch.frame(boss);
                h.step();
            }
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            // Fewer for the short gun, which brings it near, where it holds them.
            EXPECT_GE(watch.birdsThrown, gun == 0 ? 3 : 10);
            // Still a hover over the right of the screen: near its right edge, and
            // up and down over a good part of the screen's height (the least where
            // the buttons above it grow to stay thumb-sized).
            const rd::Rect safe = rd::Screen::safeArea();
            EXPECT_GT(watch.rightmost, safe.right() - 0.05f * shape.w);
            EXPECT_GT(watch.highest - watch.lowest, 0.15f * shape.h);
        }
}

// For a short gun the boss comes nearer than its 7 units, so that the flash
// reaches it, but throws no bird while it is that near: one thrown from there
// would be on the runner before a player could see it coming. Farther away
// it throws them as ever, and for a longer gun it never comes so near.
TEST(Boss, NearerThan7UnitsForAShortGunItHoldsItsBirds) {
    for (int gun : {0, 4, 2}) {
        SCOPED_TRACE("gun " + std::to_string(gun));
        GameHarness h(bossModeOn(kShapes[1], gun));
        h.step();
        calmKeepingTheSpawner(h);
        rd::SceneObject* boss = theBoss();
        const rd::SceneObject* runner = GameManager::_GameManager.get()->obj.get();
        std::vector<rd::SceneObject*> flying;
        int thrown = 0;
        float nearest = 1e9f, nearestThrow = 1e9f;
        for (int frame = 0; frame < 60 * 40; ++frame) {
            h.step();
            const float d = (boss->position() - runner->position()).length();
            nearest = std::min(nearest, d);
            std::vector<rd::SceneObject*> now;
            for (BossBird* bird : rd::findObjectsOfType<BossBird>()) {
                now.push_back(bird->object());
                if (std::find(flying.begin(), flying.end(), bird->object()) != flying.end()) continue;
                ++thrown;
                nearestThrow = std::min(nearestThrow, d);
            }
            flying = now;
        }
        EXPECT_GE(thrown, 5);
        EXPECT_GE(nearestThrow, Boss::kKeepsAway - 0.05f);
        if (gun == 2) EXPECT_GE(nearest, Boss::kKeepsAway - 0.5f);
        else EXPECT_LT(nearest, Boss::kKeepsAway - 1);
    }
}

TEST(Boss, AWindowMadeNarrowerInTheFightBringsItBackInsideAtOnce) {
    GameHarness h(bossModeOn(kShapes[2], 2));
    h.step();
    calmKeepingTheSpawner(h);
    rd::SceneObject* boss = theBoss();
    // At the right, where a 4:3 window has no room for it.
    h.stepUntil([&] { return boss->position().x >= boss->get<Boss>()->hoverArea().right() - 0.01f; }, 60 * 20);
    rd::RenderSystem::current()->setScreenSize(1024, 768);
    const float outside = boss->position().x - boss->get<Boss>()->hoverArea().right();
    ASSERT_GT(outside, 2);
    // Heading back in at its own speed (the view moving with the runner, it
    // takes a little longer), and staying in.
    const int back = h.stepUntil([&] { return boss->position().x <= boss->get<Boss>()->hoverArea().right(); },
                                 60 * 10);
    ASSERT_GE(back, 0);
    EXPECT_LE(back, (outside / 2.2f + 0.5f) * 60);
    Watch watch;
    for (int frame = 0; frame < 60 * 10; ++frame) {
        watch.frame(boss);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        h.step();
    }
}

// Every gun, in the runner's hands and fired by a player tapping four times a
// second at the boss as it comes and goes, keeps taking its health: 30 s at a
// time, for three minutes of the fight, however fast the run has grown.
class BossInPlay : public testing::TestWithParam<int> {};

TEST_P(BossInPlay, EveryGunFiredInPlayKeepsHurtingIt) {
    const int gun = GetParam();
    GameHarness h(bossModeOn(kShapes[1], gun));
    h.step();
    calmKeepingTheSpawner(h);
    GameManager* gm = GameManager::_GameManager.get();
    BossHealth* health = theBoss()->get<BossHealth>();
    int taken = 0, shownFrames = 0, last = health->bossHealth, deaths = 0;
    std::vector<int> takenPerStretch;
    for (int frame = 0; frame < 60 * 180; ++frame) {
        if (frame % 15 == 0) rd::Input::keyDown(rd::Key::X);
        if (frame % 15 == 1) rd::Input::keyUp(rd::Key::X);
        const bool wasDead = gm->isBossDie;
        h.step();
        if (gm->isBossDie && !wasDead) {
            taken += last;
            ++deaths;
        } else if (!gm->isBossDie) {
            taken += last - health->bossHealth;
        }
        last = health->bossHealth;
        // Counted over the time it is there to be hit (away 20 s after each death).
        if (!gm->isBossDie && ++shownFrames % (60 * 30) == 0) {
            takenPerStretch.push_back(taken);
            taken = 0;
        }
    }
    ASSERT_GE(takenPerStretch.size(), 3u);
    for (size_t i = 0; i < takenPerStretch.size(); ++i)
        EXPECT_GT(takenPerStretch[i], 0) << "stretch " << i << " of 30 s";
    testing::Test::RecordProperty("deaths", deaths);
}

INSTANTIATE_TEST_SUITE_P(Guns, BossInPlay, testing::Range(0, 9),
                         [](const testing::TestParamInfo<int>& i) { return "Gun" + std::to_string(i.param); });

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
