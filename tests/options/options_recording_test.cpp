// Every option goes through the recording: a run played with every option set,
// and with options changed on the panel in the middle of it, replays to the
// same state hashes, and --print-state lists what each option played as.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/temp_dir.h"

using rdtest::runProgram;
using rdtest::TempDir;

namespace {

std::vector<std::string> linesOf(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

}  // namespace

TEST(OptionsRecording, ARunWithEveryOptionSetAndChangedOnThePanelReplaysToTheSameStateHashes) {
    const std::vector<std::pair<std::string, int>> every = {
        {"holdFire", 1},      {"gameSpeed", 70},   {"calmFlashes", 1},  {"textSize", 150},     {"touchScale", 125},
        {"touchOpacity", 60}, {"touchSwap", 1},    {"touchJumpX", 100}, {"touchJumpY", 50},    {"touchFireX", 80},
        {"touchFireY", 20},   {"bindJumpKey", 26}, {"bindFireKey", 13}, {"bindPauseKey", 19},  {"bindJumpPad", 2},
        {"bindFirePad", 11},  {"bindPausePad", 5}, {"musicVolume", 40}, {"effectsVolume", 60},
    };
    TempDir data, other;
    const std::string rec = data.file("run.rec");
    std::vector<std::string> args = {
        "--headless", "--assets", RUNDOWN_ASSETS_OUT, "--scene", "GamePlay",           "--seed", "5",
        "--frames",   "2400",     "--record",         rec,       "--print-state-hash", "30",     "--print-state",
        "--data-dir", data.path()};
    for (const auto& [k, v] : every) args.insert(args.end(), {"--set", k + "=" + std::to_string(v)});
    // Paused with the player's own pause key, the panel opened and the game
    // slowed further and the effects made quieter, then back to the run;
    // fire held on its own key (held, it fires on) and jumps on the jump's.
    for (const char* step : {"200:press:P", "202:release:P", "230:tap:HUD/Pause/Board/Options",
                             "260:tap:HUD/Options/Board/PlayPage/GameSpeed/Less", "290:tap:HUD/Options/Board/SoundTab",
                             "320:tap:HUD/Options/Board/SoundPage/Effects/Less", "350:tap:HUD/Options/Board/Close",
                             "380:tap:HUD/Pause/Board/Resume", "420:press:J"})
        args.insert(args.end(), {"--do", step});
    for (int frame = 440; frame < 2400; frame += 50) {
        args.insert(args.end(), {"--do", std::to_string(frame) + ":press:W"});
        args.insert(args.end(), {"--do", std::to_string(frame + 12) + ":release:W"});
    }
    auto recorded = runProgram(RUNDOWN_GAME_BIN, args, data.file("recorded.txt"));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    auto replayed = runProgram(RUNDOWN_GAME_BIN,
                               {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--replay", rec, "--print-state-hash",
                                "30", "--print-state", "--data-dir", other.path()},
                               data.file("replayed.txt"));
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    const auto a = linesOf(data.read("recorded.txt"), "frame "), b = linesOf(data.read("replayed.txt"), "frame ");
    ASSERT_EQ(a.size(), 80u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(data.read("rundown.log").find("--do: no button"), std::string::npos) << data.read("rundown.log");
    // The run was played: shots on the bound fire key, and the recording holds its keys.
    EXPECT_NE(data.read("run.rec").find(" keydown 13 "), std::string::npos);
    // What the panel changed played from then on, in the run and in its replay.
    for (const char* out : {"recorded.txt", "replayed.txt"}) {
        const auto json = linesOf(data.read(out), "{");
        ASSERT_FALSE(json.empty()) << out;
        nlohmann::json state = nlohmann::json::parse(json.back(), nullptr, false);
        ASSERT_TRUE(state.is_object()) << out;
        EXPECT_EQ(state["options"]["gameSpeed"], 60) << out;
        EXPECT_EQ(state["options"]["effectsVolume"], 50) << out;
        EXPECT_EQ(state["options"]["bindPauseKey"], 19) << out;
        EXPECT_EQ(state["options"]["touchSwap"], 1) << out;
    }
}
