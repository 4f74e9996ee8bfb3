// The end of a run on the real play scene: three hurts by each kind of
// danger, the results panel after a hurt and after a fall, the new-record
// banner, and what the store keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pickups/spikes.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "player/player_die.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/gun_holders.h"
#include "weapons/shot_pool.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

constexpr rd::Color kSpent{85, 255, 255, 85};
constexpr rd::Color kWhole{255, 255, 255, 255};

// The play scene with nothing in it that spawns or hurts, and three lives.
struct Stage {
    GameHarness h;
    explicit Stage(std::vector<std::pair<std::string, int>> settings = {}) : h(options(std::move(settings))) {
        h.step();
        h.calm();
        gm()->life = 3;
        for (int i = 0; i < 120 && !runner()->isGround; ++i) h.step();
        h.step(10);
    }
    static GameHarness::Options options(std::vector<std::pair<std::string, int>> settings) {
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = {{"dietime", 4}, {"highScore", 100000}};
        for (auto& s : settings) o.settings.push_back(s);
        return o;
    }
    GameManager* gm() const { return GameManager::_GameManager.get(); }
    PlayerMover* runner() const { return PlayerMover::playerMove.get(); }
    rd::Vec3 at() const { return runner()->object()->position(); }
    rd::SceneObject* clone(const char* name, rd::Vec3 where) {
        return h.engine().clone(h.engine().assets().find<rd::Template>(name), where);
    }
    rd::Color heart(int i) const {
        const rd::Ref<rd::SceneObject>& r = i == 1 ? gm()->liveHeart1 : i == 2 ? gm()->liveHeart2 : gm()->liveHeart3;
        return r.get()->get<rd::Image>()->color;
    }
    rd::SceneObject* results() { return h.find("HUD/Results"); }
    rd::SceneObject* banner() { return h.find("HUD/Results/Board/NewRecord"); }
    int deadBodies() {
        int n = 0;
        for (rd::SceneObject* o : h.engine().objects()) n += o->get<playerDead>() != nullptr;
        return n;
    }
    // Shows one of the spikes the pieces carry at the runner's feet.
    rd::SceneObject* spikeAtFeet() {
        for (rd::SceneObject* o : h.engine().objects())
            if (o->get<SpikeBase>() && !o->activeSelf()) {
                o->setActive(true);
                o->setPosition(at() + rd::Vec3{0.3f, -0.1f, 0});
                return o;
            }
        return nullptr;
    }
};

// Each kind of danger, placed where it meets the runner in the next physics step.
struct Danger {
    const char* name;
    std::function<rd::SceneObject*(Stage&)> place;
    bool hurtsInTheAir;
};

const std::vector<Danger>& dangers() {
    static const std::vector<Danger> list = {
        {"zombie",
         [](Stage& s) {
             return s.clone("zombie", s.at() + rd::Vec3{0.3f, 0.1f, 0});
         },
         false},
        {"fireball",
         [](Stage& s) {
             return s.clone("fireball", s.at() + rd::Vec3{0.3f, 0.9f, 0});
         },
         true},
        {"spinning ball",
         [](Stage& s) {
             return s.clone("spinball", s.at() + rd::Vec3{0.3f, 0.9f, 0});
         },
         true},
        {"roadside obstacle",
         [](Stage& s) {
             return s.clone("roadside", s.at() + rd::Vec3{0.3f, -2.4f, 0});
         },
         true},
        {"spike", [](Stage& s) { return s.spikeAtFeet(); }, true},
        {"bird",
         [](Stage& s) {
             return s.clone("bird", s.at() + rd::Vec3{0.4f, 0.9f, 0});
         },
         true},
    };
    return list;
}

// One touch: the danger meets the runner, then is put away again.
void touch(Stage& s, const Danger& d) {
    rd::SceneObject* o = d.place(s);
    ASSERT_NE(o, nullptr);
    s.h.step(2);
    o->setActive(false);
    s.h.step(20);
}

}  // namespace

TEST(Hurt, ThreeTouchesOfEachDangerSpendTheLivesInTurnAndEndTheRunWithTheResults) {
    for (const Danger& d : dangers()) {
        SCOPED_TRACE(d.name);
        Stage s({{"GunIndex", 0}});
        // A won gun in hand when the last life goes: bouncing shots instead of the flash.
        s.h.settings().setInt("GunIndex", 5);
        shotSetUp(5);
        const rd::Color after[3][3] = {{kWhole, kWhole, kSpent}, {kWhole, kSpent, kSpent}, {kSpent, kSpent, kSpent}};
        for (int i = 0; i < 2; ++i) {
            touch(s, d);
            EXPECT_EQ(s.gm()->life, 2 - i);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(s.heart(k + 1), after[i][k]) << "heart " << k + 1 << " after touch " << i + 1;
            EXPECT_FALSE(s.results()->activeSelf());
        }
        ASSERT_NE(d.place(s), nullptr);
        s.h.step();
        ASSERT_EQ(s.gm()->life, 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.heart(k + 1), after[2][k]) << "heart " << k + 1;
        EXPECT_EQ(s.h.settings().getInt("dietime"), 5);
        EXPECT_EQ(s.h.settings().getInt("GunIndex"), 0);
        EXPECT_EQ(ObjectPoolingTest::instance.get()->index, 0);  // the flash of gun 0 again
        EXPECT_EQ(s.deadBodies(), 1);

        // The world runs on for 1.5 s of real time, but no distance is run any more.
        const int distance = s.gm()->distanceAchived;
        const double died = rd::Time::unscaledTime();
        int frames = 0;
        while (!s.results()->activeSelf() && frames < 200) {
            EXPECT_EQ(s.h.engine().timeScale(), 1.0f);
            s.h.step();
            ++frames;
        }
        EXPECT_NEAR(rd::Time::unscaledTime() - died, 1.5, 1.0 / 60);
        EXPECT_EQ(s.h.engine().timeScale(), 0.0f);
        EXPECT_EQ(s.gm()->distanceAchived, distance);
        EXPECT_EQ(s.h.find("HUD/Results/Board/Distance")->get<rd::TextLabel>()->text, std::to_string(distance));
        EXPECT_FALSE(s.runner()->object()->activeSelf());
        EXPECT_FALSE(s.banner()->activeSelf());  // far below the stored best
    }
}

TEST(Hurt, InTheAirOnlyAZombiesTouchSparesTheRunner) {
    for (const Danger& d : dangers()) {
        SCOPED_TRACE(d.name);
        Stage s;
        ASSERT_TRUE(s.h.press("GameManager.Jump", 17));
        s.h.step(8);
        ASSERT_FALSE(s.runner()->isGround);
        rd::SceneObject* o = d.place(s);
        ASSERT_NE(o, nullptr);
        s.h.step();
        EXPECT_EQ(s.gm()->life, d.hurtsInTheAir ? 2 : 3);
    }
}

TEST(Hurt, TheBannerShowsWhenTheDistanceAtTheEndReachedTheStoredBestATieIncluded) {
    struct Case {
        int bestFromDistance;  // the stored best, from the distance at the moment of death
        bool banner;
    };
    for (Case c : {Case{-1, true}, Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.bestFromDistance);
        Stage s;
        const Danger& fireball = dangers()[1];
        touch(s, fireball);
        touch(s, fireball);
        const int distance = s.gm()->distanceAchived;
        s.h.settings().setInt("highScore", distance + c.bestFromDistance);
        fireball.place(s);
        s.h.step();
        ASSERT_EQ(s.gm()->life, 0);
        ASSERT_EQ(s.gm()->distanceAchived, distance);
        s.h.step(100);
        ASSERT_TRUE(s.results()->activeSelf());
        EXPECT_EQ(s.banner()->activeSelf(), c.banner);
    }
}

TEST(OutOfView, AFallIntoAPitEndsTheRunOnTheFrameTheRunnerIsOutOfSightWithNoDeadBody) {
    Stage s({{"GunIndex", 0}});
    s.h.settings().setInt("GunIndex", 5);  // a won gun in hand
    // A pit opens under the runner: the ground it stands on and all ahead moves away.
    rd::Vec3 p = s.at();
    for (rd::SceneObject* o : s.h.engine().objects())
        if (o->get<Obj>() && o->get<rd::Collider>()->bounds().right() > p.x) o->translate({60, 0, 0});
    PlayerMover* pm = s.runner();
    rd::Collider* body = pm->col.get();
    ASSERT_NE(body, nullptr);
    // Frame by frame: while the results are not up, the runner is still in sight.
    rd::Rect last{};
    float fall = 0;
    for (int frames = 0; !s.results()->activeSelf(); ++frames) {
        ASSERT_LT(frames, 300);
        last = body->bounds();
        fall = pm->body()->velocity().y / 60;
        ASSERT_TRUE(rd::Camera::main()->inView(last)) << "still running " << frames << " frames into the fall";
        s.h.step();
    }
    // And the frame that put them up is the one that took it out of sight.
    EXPECT_LT(last.top() + fall, rd::Camera::main()->viewRect().y);
    // The very frame it went out of sight.
    EXPECT_TRUE(s.results()->activeSelf());
    EXPECT_EQ(s.h.engine().timeScale(), 0.0f);
    EXPECT_EQ(s.gm()->life, 0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.heart(k), kSpent) << "heart " << k;
    EXPECT_EQ(s.h.settings().getInt("dietime"), 5);
    EXPECT_EQ(s.h.settings().getInt("GunIndex"), 0);
    EXPECT_EQ(s.deadBodies(), 0);
    EXPECT_FALSE(pm->object()->activeSelf());
}
