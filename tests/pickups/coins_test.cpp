// Coins on the real play scene: a coin is in the store the moment it is
// picked up, and pays once per showing whoever touches it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pickups/coins.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "platform/sprite.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/gun_pickup.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// The play scene with nothing in it that spawns or hurts, the runner on the
// ground and 30 coins in the purse (and a best distance far off, so that
// nothing else saves the store while it runs).
struct Stage {
    GameHarness h;
    Stage() : h(options()) {
        h.step();
        h.calm();
        for (int i = 0; i < 120 && !PlayerMover::playerMove.get()->isGround; ++i) h.step();
        h.step(10);
    }
    static GameHarness::Options options() {
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = {{"coinAchived", 30}, {"highScore", 100000}};
        return o;
    }
    rd::Vec3 at() const { return PlayerMover::playerMove.get()->object()->position(); }
    rd::SceneObject* clone(const char* name, rd::Vec3 where) {
        return h.engine().clone(h.engine().assets().find<rd::Template>(name), where);
    }
    int purse() { return h.settings().getInt("coinAchived"); }
};

}  // namespace

TEST(Coins, ACoinPickedUpIsInTheStoreEvenIfTheGameIsKilledTheNextMoment) {
    int pipe_[2];
    ASSERT_EQ(pipe(pipe_), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipe_[0]);
        Stage s;
        const std::string& dir = s.h.dataDir();
        if (write(pipe_[1], dir.c_str(), dir.size()) != static_cast<ssize_t>(dir.size())) _exit(2);
        close(pipe_[1]);
        s.clone("coin", s.at() + rd::Vec3{0.8f, 0.9f, 0});
        for (int i = 0; i < 60 && s.purse() == 30; ++i) s.h.step();
        if (s.purse() != 31) _exit(3);
        kill(getpid(), SIGKILL);  // no quit, no save on the way out
        _exit(4);
    }
    close(pipe_[1]);
    std::string dir;
    char buf[512];
    for (ssize_t n; (n = read(pipe_[0], buf, sizeof buf)) > 0;) dir.append(buf, static_cast<size_t>(n));
    close(pipe_[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(WIFSIGNALED(status)) << "the game ended by itself with " << WEXITSTATUS(status);
    rd::SettingsStore store;
    std::string why;
    ASSERT_EQ(store.open(dir, why), rd::SettingsStore::OpenResult::Ok) << why;
    EXPECT_EQ(store.getInt("coinAchived"), 31);
    store.close();
    std::filesystem::remove_all(dir);
}

TEST(Coins, ACoinPaysOncePerShowingWhateverPartOfTheRunnerTouchesIt) {
    struct Case {
        const char* coin;
        bool shield;  // the protective circle is up and meets the coin first
    };
    for (Case c : {Case{"coin", false}, Case{"coin", true}, Case{"bonus coin", false}, Case{"bonus coin", true}}) {
        SCOPED_TRACE(std::string(c.coin) + (c.shield ? " with the shield" : ""));
        Stage s;
        if (c.shield) PlayerGetGun::getGun.get()->obj.get()->setActive(true);
        // Where the runner's body and feet both pass through it.
        auto ahead = [&s] { return s.at() + rd::Vec3{1.5f, 0.5f, 0}; };
        rd::SceneObject* coin = nullptr;
        if (std::string(c.coin) == "coin") {
            coin = s.clone("coin", ahead());
        } else {
            rd::SceneObject* burst = s.clone("bonus_coins", ahead());
            // One coin of the burst, held still in the runner's way.
            for (rd::SceneObject* child : burst->children())
                if (!coin) coin = child;
                else child->setActive(false);
            auto* body = coin->get<rd::RigidBody>();
            body->setKinematic(true);
            body->setVelocity({0, 0});
        }
        auto passThrough = [&] {
            coin->setPosition(ahead());
            s.h.step(40);
        };
        passThrough();
        EXPECT_EQ(s.purse(), 31);
        // Collected and not yet back: the runner goes through it again.
        passThrough();
        EXPECT_EQ(s.purse(), 31);
        if (coin->get<Coin>()) {
            // Back 1.5 s after its collect animation ends, ready to be picked up
            // again, and again after that.
            for (int again = 1; again <= 2; ++again) {
                s.h.seconds(2.5);
                EXPECT_TRUE(coin->get<rd::SpriteRenderer>()->enabled());
                passThrough();
                EXPECT_EQ(s.purse(), 31 + again);
            }
        }
    }
}
