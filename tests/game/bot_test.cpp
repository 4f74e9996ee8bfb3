// The autoplay bot's two skills on the real play scene: the good player acts
// on a thing at once, the newcomer only a quarter of a second after it came
// into view, and taps fire about four times a second where the good player
// taps twice as fast.
#include <gtest/gtest.h>

#include "game/autoplay.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "player/player_mover.h"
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
