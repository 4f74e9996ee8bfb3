// Checking a submitted run as a scoreboard does: the kept daily best of a day
// replayed headless reaches the distance it recorded and names its day, seed
// and build; what is no run, a run of another build and a run that claims
// more than it reaches are not sound.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "game/run_check.h"
#include "platform/boot.h"
#include "platform/calendar.h"
#include "platform/internal/replay.h"
#include "runs/daily.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {

using rdtest::runProgram;
using rdtest::TempDir;

TEST(RunCheck, AKeptDailyRunReplaysToItsDistanceAndWhatIsTamperedWithIsNotSound) {
    TempDir data;
    auto played = runProgram(RUNDOWN_GAME_BIN,
                             {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--set", "jumpTut=1", "--set", "fireTut=1",
                              "--daily", "2031-03-14", "--frames", "1800", "--data-dir", data.file("store")});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const std::string text = data.read("store/runs/daily-2031-03-14.run");
    rd::Recording kept;
    std::string why;
    ASSERT_TRUE(rd::parseRecording(text, "the kept run", kept, why)) << why;
    ASSERT_GT(kept.summary.distance, 0);

    const rundown::RunCheck c = rundown::checkRun(text, RUNDOWN_ASSETS_OUT);
    EXPECT_TRUE(c.sound) << c.why;
    EXPECT_EQ(c.version, rd::buildVersion());
    EXPECT_TRUE(c.daily);
    EXPECT_EQ(c.date, "2031-03-14");
    EXPECT_EQ(rd::Calendar::dayText(c.day), "2031-03-14");
    EXPECT_EQ(c.seed, rundown::daily::seedOf(c.day));
    EXPECT_EQ(c.distance, kept.summary.distance);
    EXPECT_EQ(c.claimedDistance, kept.summary.distance);
    EXPECT_EQ(c.frames, kept.lastFrame);
    // A server checks one run after another in one process: the same answer each time.
    const rundown::RunCheck again = rundown::checkRun(text, RUNDOWN_ASSETS_OUT);
    EXPECT_TRUE(again.sound) << again.why;
    EXPECT_EQ(again.distance, c.distance);

    struct Tampered {
        const char* what;
        std::string text;
        bool read;  // whether its facts can still be read
    } cases[] = {
        {"no run at all", "this is not a run\n", false},
        {"cut before its first line ends", text.substr(0, 5), false},
        {"another build",
         std::regex_replace(text, std::regex("^version [^\n]*", std::regex::multiline), "version 0.0.0-elsewhere"),
         true},
        {"a claim beyond what it reaches",
         std::regex_replace(text, std::regex("^run daily 2031-03-14 \\d+", std::regex::multiline),
                            "run daily 2031-03-14 " + std::to_string(kept.summary.distance + 500)),
         true},
    };
    for (const Tampered& t : cases) {
        SCOPED_TRACE(t.what);
        ASSERT_NE(t.text, text);
        const rundown::RunCheck bad = rundown::checkRun(t.text, RUNDOWN_ASSETS_OUT);
        EXPECT_FALSE(bad.sound);
        EXPECT_FALSE(bad.why.empty());
        EXPECT_EQ(bad.daily, t.read);
    }
    const rundown::RunCheck other = rundown::checkRun(cases[2].text, RUNDOWN_ASSETS_OUT);
    EXPECT_EQ(other.version, "0.0.0-elsewhere");
    EXPECT_EQ(other.distance, 0) << "another build's run is not played";
    const rundown::RunCheck greedy = rundown::checkRun(cases[3].text, RUNDOWN_ASSETS_OUT);
    EXPECT_EQ(greedy.distance, kept.summary.distance) << "what the replay reaches, not what it claims";
    EXPECT_EQ(greedy.claimedDistance, kept.summary.distance + 500);
}

}  // namespace
