// The game's side of the scoreboard: what proves an entry is the player's
// never leaves in a recording, the device id is drawn once, and names follow
// the board's rule.
#include <gtest/gtest.h>

#include "scores/rules.h"
#include "support/temp_dir.h"

namespace {

TEST(ScoreRules, NamesTakeThreeToSixteenLettersDigitsSpacesDashesAndUnderscores) {
    const std::pair<const char*, bool> cases[] = {
        {"Ana", true},         {"a b", true},
        {"Mo_2-x", true},      {"abcdefghijklmnop", true},
        {"ab", false},         {"abcdefghijklmnopq", false},
        {" Ana", false},       {"Ana ", false},
        {"Ana<b>", false},     {"Ana\n", false},
        {"Zo\xc3\xab", false}, {"a&b", false},
        {"\"quoted\"", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(rundown::scores::validName(name), ok) << name;
    EXPECT_TRUE(rundown::scores::validDeviceId("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(rundown::scores::validDeviceId("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(rundown::scores::validDeviceId("0123456789abcdef"));
}

TEST(ScoreClient, RecordingsCarryNeitherTheDeviceIdNorTheNameNorTheServer) {
    rdtest::TempDir dir;
    rdtest::RunResult r = rdtest::runProgram(
        RUNDOWN_GAME_BIN,
        {"--headless", "--data-dir", dir.path(), "--assets", RUNDOWN_ASSETS_OUT, "--frames", "30", "--scene",
         "GamePlay", "--set", "scoreDevice=0123456789abcdef0123456789abcdef", "--set", "playerName=Ana Secret", "--set",
         "scoreServer=http://127.0.0.1:9", "--set", "coinAchived=7", "--record", dir.file("run.rec")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string rec = dir.read("run.rec");
    EXPECT_NE(rec.find("coinAchived"), std::string::npos) << "the store's other values are there";
    for (const char* secret :
         {"0123456789abcdef0123456789abcdef", "Ana Secret", "127.0.0.1:9", "scoreDevice", "playerName", "scoreServer"})
        EXPECT_EQ(rec.find(secret), std::string::npos) << secret << " in\n" << rec.substr(0, 400);
}

}  // namespace
