#include "options/options.h"

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/log.h"
#include "support/harness.h"

namespace {

using namespace rundown;

// A stored value plays as itself only when the option allows it; anything
// else plays as the default, and the log says so once.
TEST(Options, AStoredValueOutOfRangePlaysAsTheDefaultWithOneLogLine) {
    struct Case {
        const char* key;
        int stored;
        int plays;
    } cases[] = {
        {options::kGameSpeed, 70, 70},    {options::kGameSpeed, 75, 100}, {options::kGameSpeed, 40, 100},
        {options::kGameSpeed, 110, 100},  {options::kTextSize, 125, 125}, {options::kTextSize, 120, 100},
        {options::kHoldFire, 1, 1},       {options::kHoldFire, 2, 0},     {options::kMusicVolume, 0, 0},
        {options::kMusicVolume, -1, 100},
    };
    for (const Case& c : cases) {
        // From the start: the scene's own set-up may read the option first.
        rd::LogCapture log;
        rdtest::GameHarness::Options o;
        o.scene = "NewGame";
        o.settings = {{c.key, c.stored}};
        rdtest::GameHarness h(o);
        h.step(2);
        EXPECT_EQ(options::get(c.key), c.plays) << c.key << " " << c.stored;
        options::get(c.key);
        int lines = 0;
        for (const std::string& l : log.lines()) lines += l.find(c.key) != std::string::npos;
        EXPECT_EQ(lines, c.plays == c.stored ? 0 : 1) << c.key << " " << c.stored;
    }
}

TEST(Options, AKeyNeverWrittenIsTheDefaultAndSetRefusesWhatTheOptionDoesNotAllow) {
    rdtest::GameHarness::Options o;
    o.scene = "NewGame";
    rdtest::GameHarness h(o);
    EXPECT_EQ(options::get(options::kGameSpeed), 100);
    EXPECT_EQ(options::get(options::kEffectsVolume), 100);
    EXPECT_FALSE(options::set(options::kGameSpeed, 55));
    EXPECT_FALSE(h.settings().hasKey(options::kGameSpeed));
    EXPECT_TRUE(options::set(options::kGameSpeed, 50));
    EXPECT_EQ(options::get(options::kGameSpeed), 50);
}

}  // namespace

namespace {

// Calmer flashes follow a system that asks for reduced motion, written into
// the store before the run (so that a recording carries it), unless the
// player chose already.
TEST(Options, CalmerFlashesAreOnWhereTheSystemAsksForReducedMotionUnlessThePlayerChose) {
    struct Case {
        bool reduce;
        int stored;  // -1: never written
        int plays;
    } cases[] = {{false, -1, 0}, {true, -1, 1}, {true, 0, 0}, {true, 1, 1}, {false, 1, 1}};
    for (const Case& c : cases) {
        rdtest::GameHarness::Options o;
        o.scene = "NewGame";
        if (c.stored >= 0) o.settings = {{options::kCalmFlashes, c.stored}};
        rdtest::GameHarness h(o);
        rd::Screen::setPrefersReducedMotion(c.reduce);
        options::storePlatformDefaults(h.settings());
        rd::Screen::setPrefersReducedMotion(false);
        EXPECT_EQ(options::get(options::kCalmFlashes), c.plays) << c.reduce << " " << c.stored;
        EXPECT_EQ(h.settings().hasKey(options::kCalmFlashes), c.stored >= 0 || c.reduce);
    }
}

}  // namespace
