// The autoplay bot's two skills on the real play scene: the good player acts
// on a thing at once, the newcomer only a quarter of a second after it came
// into view, and taps fire about four times a second where the good player
// taps twice as fast; the good player counts on its shots and on question
// blocks in its plans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/birds.h"
#include "game/autoplay.h"
#include "game/autoplay_sight.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

TEST(Bot, TheNewcomerFiresAQuarterSecondAfterAnEnemyComesIntoViewAndFourTimesASecond) {
    struct Case {
        const char* mode;
        int firstPressFrom, firstPressTo;  // frames after the enemy came into view
        int pressesFrom, pressesTo;        // in the two seconds after
    };
    const Case cases[] = {{"newcomer", 15, 17, 7, 9}, {"normal", 0, 2, 16, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GameHarness::Options o;
        o.scene = "GamePlay";
        GameHarness h(o);
        rd::AppOptions bot;
        bot.autoplay = c.mode;
        bot.seeded = true;
        bot.seed = 1;
        Autoplay::install(h.engine(), bot);
        h.step();
        h.calm();
        h.step(30);
        // A zombie ahead, kept where it is: in view all along, never near.
        rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
        rd::SceneObject* zombie = h.engine().clone(h.engine().assets().find<rd::Template>("zombie"), {0, 0, 0});
        auto keepAhead = [&] { zombie->setPosition(runner->position() + rd::Vec3{8, 0, 0}); };
        keepAhead();
        ASSERT_TRUE(rd::Camera::main()->inView(zombie->get<rd::Collider>()->bounds()));
        int first = -1, presses = 0;
        bool wasDown = false;
        for (int frame = 1; frame <= 3 * 60; ++frame) {
            h.step();
            keepAhead();
            const bool down = rd::Input::held(rd::Key::X);
            if (down && !wasDown) {
                if (first < 0) first = frame;
                if (frame - first < 2 * 60) ++presses;
            }
            wasDown = down;
        }
        EXPECT_GE(first, c.firstPressFrom);
        EXPECT_LE(first, c.firstPressTo);
        EXPECT_GE(presses, c.pressesFrom);
        EXPECT_LE(presses, c.pressesTo);
        Autoplay::uninstall(h.engine());
    }
}

namespace {

// A clone of a template, shown at a place in the world.
rd::SceneObject* bring(GameHarness& h, const char* templ, rd::Vec3 at) {
    rd::SceneObject* o = h.engine().clone(h.engine().assets().find<rd::Template>(templ), at);
    o->setActive(true);
    o->setPosition(at);
    return o;
}

}  // namespace

// A roadside obstacle to jump while a flight of birds comes over it at the
// height of the jump: a jump meets the birds unless they are shot on the way
// up, which the good player does with the short gun's flash (whose reach it
// learnt from its first shots). The newcomer does not plan on its shots.
TEST(Bot, TheGoodPlayerShootsTheBirdsThatWouldMeetItsJumpOverAnObstacle) {
    struct Case {
        const char* mode;
        bool unhurt;
    };
    for (const Case& c : {Case{"normal", true}, Case{"newcomer", false}}) {
        SCOPED_TRACE(c.mode);
        GameHarness::Options o;
        o.scene = "GamePlay";
        GameHarness h(o);
        rd::AppOptions bot;
        bot.autoplay = c.mode;
        bot.seeded = true;
        bot.seed = 1;
        Autoplay::install(h.engine(), bot);
        h.step();
        h.calm();
        rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
        // A bird far ahead, for a few shots to learn the gun by.
        rd::SceneObject* first = bring(h, "bird", runner->position() + rd::Vec3{14, 2.2f, 0});
        h.stepUntil([&] { return !first->activeInHierarchy(); }, 3 * 60);
        h.step(60);
        GameManager* gm = GameManager::_GameManager.get();
        const int lives = gm->life;
        // The obstacle stands on the ground 9 units ahead; the birds come at
        // the height of a jump and meet the runner where it stands.
        const rd::Vec3 p = runner->position();
        const float speed = PlayerMover::playerMove.get()->playerSpeed;
        const float meetIn = 9 / speed;
        rd::SceneObject* tree = bring(h, "roadside", {p.x + 9, p.y - 2.75f, 0});
        std::vector<rd::SceneObject*> birds;
        for (const char* kind : {"bird", "bird", "vulture"}) {
            rd::SceneObject* b = bring(h, kind, {0, 0, 0});
            const float birdSpeed = -b->get<Bird>()->birdSpeed;
            b->setPosition({p.x + 9 + birdSpeed * meetIn, p.y + 2.2f, 0});
            birds.push_back(b);
        }
        h.seconds(meetIn + 1);
        EXPECT_GT(runner->position().x, tree->position().x + 1);
        if (c.unhurt) {
            EXPECT_EQ(gm->life, lives);
            for (rd::SceneObject* b : birds) EXPECT_FALSE(b->activeInHierarchy()) << "a bird left alive";
        } else {
            EXPECT_LT(gm->life, lives);
        }
        Autoplay::uninstall(h.engine());
    }
}

// The good player's plans weigh a question block on its way: a gun block
// clears the zombies, birds and fireballs away as it opens, a shield block's
// shield sweeps away all that touches it but roadside obstacles. A zombie
// coming, a fireball on the ground and a roadside obstacle, run into on flat
// ground past a block at head height.
TEST(BotSight, AQuestionBlockOnTheWayClearsWhatItsKindClears) {
    struct Case {
        const char* block;  // none, "gun" or "shield"
        int lives;          // what running on costs
    };
    const Case cases[] = {{"none", 3}, {"gun", 1}, {"shield", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        bot::Sight sight;
        sight.ground.push_back({-10, 40, 0, 0, 0});
        using T = bot::Threat;
        T zombie{1, T::Zombie, {6, 0, 0.5f, 1.1f}, {-2, 0}, 0};
        zombie.wiped = true;
        T fireball{2, T::Hazard, {4, 0, 0.6f, 0.6f}, {0, 0}, 0};
        fireball.wiped = true;
        T tree{3, T::Hazard, {6.5f, 0, 0.55f, 1}, {0, 0}, 0};
        tree.shieldable = false;
        sight.threats = {zombie, fireball, tree};
        if (std::string(c.block) != "none") sight.blocks.push_back({{1, 0.6f, 1, 1}, std::string(c.block) == "shield"});
        sight.shield = 1.3f;
        sight.shieldAt = 0.8f;
        bot::Runner me;
        me.feet = {0, 0};
        me.speed = 7;
        me.lives = 5;
        const bot::Outcome run = bot::runOn(sight, me, 1.2);
        EXPECT_EQ(run.lives, c.lives);
        EXPECT_EQ(run.block, std::string(c.block) != "none");
    }
}

// A fireball that has come down rests on a small foot inside it, its burning
// circle dipping a little below the ground's top: the good player's plans see
// it staying there, in the way, and not falling on through the ground.
TEST(BotSight, AFireballAtRestOnTheGroundStaysInTheWay) {
    struct Case {
        const char* what;
        float bottom;  // of its burning part, from the ground's top
    };
    const Case cases[] = {{"on the top", 0}, {"dipping below the top", -0.12f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bot::Sight sight;
        sight.ground.push_back({-10, 40, 0, 0, 0});
        using T = bot::Threat;
        T fireball{1, T::Hazard, {4, c.bottom, 0.64f, 0.64f}, {0, 0}, 54 * 0.35f};
        fireball.damping = 0.6f;
        sight.threats = {fireball};
        bot::Runner me;
        me.feet = {0, 0};
        me.speed = 8;
        const bot::Outcome run = bot::runOn(sight, me, 1.0);
        EXPECT_EQ(run.lives, 1);
        EXPECT_LT(run.harmAt, 0.6);
    }
}
