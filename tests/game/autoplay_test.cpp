// The game playing itself (--autoplay), recordings that replay exactly, and
// runs killed at random moments that never lose what they had saved.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/settings.h"
#include "support/temp_dir.h"

using rdtest::Background;
using rdtest::runProgram;
using rdtest::TempDir;

namespace {

std::vector<std::string> gameArgs(std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--assets", RUNDOWN_ASSETS_OUT};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> linesOf(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

nlohmann::json printedState(const std::string& stdoutText) {
    auto lines = linesOf(stdoutText, "{");
    if (lines.empty()) return {};
    return nlohmann::json::parse(lines.back(), nullptr, false);
}

}  // namespace

TEST(Autoplay, TenMinutesInEitherModeKillCollectTakeBlocksDieAndRetryWithNothingLeftBehind) {
    for (const char* mode : {"normal", "boss", "newcomer"}) {
        SCOPED_TRACE(mode);
        TempDir data;
        // A seed on which even the good player dies within the ten minutes.
        auto r = runProgram(RUNDOWN_GAME_BIN,
                            gameArgs({"--autoplay", mode, "--frames", "36000", "--seed", "3", "--print-state",
                                      "--data-dir", data.path()}),
                            data.file("state.json"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        nlohmann::json state = printedState(data.read("state.json"));
        ASSERT_TRUE(state.is_object()) << data.read("state.json");
        const auto& run = state["run"];
        EXPECT_EQ(state["scene"], "GamePlay");
        EXPECT_EQ(run["frames"], 36000);
        for (const char* count : {"botKills", "botCoins", "botBlocks", "botDeaths", "botRetries"})
            EXPECT_GT(run[count].get<int>(), 0) << count;
        EXPECT_GT(run["botRuns"].get<int>(), 1);
        // Every run starts from the same objects: nothing outlives the run it belongs to.
        EXPECT_EQ(run["botFirstRunObjects"], run["botLastRunObjects"]);
        const bool boss = std::string(mode) == "boss";
        // The newcomer keeps the mode the panel shows: a fresh store's normal mode.
        EXPECT_EQ(state["store"]["ModeSelected"], boss ? 1 : 0);
        // The good player never misses a jump; the newcomer misses one in ten.
        const double jumps = run["botJumps"].get<double>(), missed = run["botMissedJumps"].get<double>();
        EXPECT_GT(jumps, 100);
        if (std::string(mode) == "newcomer") {
            EXPECT_NEAR(missed / jumps, 0.1, 0.04);
        } else {
            EXPECT_EQ(missed, 0);
        }
        if (boss) {
            // It buys a stronger gun on the way and brings the boss down; each
            // fall pays 200 coins in the frame it dies.
            EXPECT_GT(run["botBossKills"].get<int>(), 0);
            EXPECT_GE(run["botBossCoins"].get<int>(), 200 * run["botBossKills"].get<int>());
        } else {
            EXPECT_EQ(run["botBossKills"], 0);
        }
        // The purse on disk holds what the bot collected.
        EXPECT_EQ(state["store"]["coinAchived"], run["botCoins"]);
    }
}

// The newcomer's misses come from a random source of its own: a replay,
// which has no bot, must still draw the game's numbers as the recorded run did.
TEST(Replay, ARecordedRunReplaysToTheSameStateHashesWithoutTouchingAnyStore) {
    for (const char* mode : {"normal", "newcomer"}) {
        SCOPED_TRACE(mode);
        TempDir data, other;
        const std::string rec = data.file("run.rec");
        auto recorded = runProgram(RUNDOWN_GAME_BIN,
                                   gameArgs({"--autoplay", mode, "--record", rec, "--frames", "7200", "--seed", "11",
                                             "--print-state-hash", "30", "--data-dir", data.path()}),
                                   data.file("recorded.txt"));
        ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
        auto replayed = runProgram(RUNDOWN_GAME_BIN,
                                   gameArgs({"--replay", rec, "--print-state-hash", "30", "--data-dir", other.path()}),
                                   data.file("replayed.txt"));
        ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
        auto a = linesOf(data.read("recorded.txt"), "frame ");
        auto b = linesOf(data.read("replayed.txt"), "frame ");
        ASSERT_EQ(a.size(), 240u);
        EXPECT_EQ(a, b);
        // The recording played through menus into runs: taps and keys are in it.
        const std::string text = data.read("run.rec");
        EXPECT_NE(text.find(" down "), std::string::npos);
        EXPECT_NE(text.find(" keydown "), std::string::npos);
        EXPECT_NE(text.find("\nend 7200\n"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_empty(other.path()));
    }
}

TEST(Replay, ARecordingWhoseRunWasKilledReplaysUpToItsLastEvent) {
    TempDir data;
    const std::string rec = data.file("run.rec");
    {
        Background run(RUNDOWN_GAME_BIN,
                       gameArgs({"--autoplay", "--record", rec, "--seed", "12", "--print-state-hash", "30",
                                 "--data-dir", data.file("store")}),
                       data.file("recorded.txt"), data.file("recorded.err"));
        ASSERT_TRUE(run.started());
        // Kill it once it has played a while, however busy the machine is.
        for (int waited = 0; waited < 600 && linesOf(data.read("recorded.txt"), "frame ").size() < 40; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run.kill();
    }
    auto replayed = runProgram(RUNDOWN_GAME_BIN, gameArgs({"--replay", rec, "--print-state-hash", "30"}),
                               data.file("replayed.txt"));
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    auto a = linesOf(data.read("recorded.txt"), "frame ");
    auto b = linesOf(data.read("replayed.txt"), "frame ");
    if (!a.empty()) a.pop_back();  // the last line printed may be cut short by the kill
    ASSERT_GT(a.size(), 20u) << "the killed run printed too little to compare";
    ASSERT_GT(b.size(), 20u);
    const size_t n = std::min(a.size(), b.size());
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + long(n)),
              std::vector<std::string>(b.begin(), b.begin() + long(n)));
}

TEST(Replay, ARecordingItCannotPlayTrulyIsRefused) {
    TempDir data;
    const std::string rec = data.file("run.rec");
    ASSERT_EQ(runProgram(RUNDOWN_GAME_BIN, gameArgs({"--autoplay", "--record", rec, "--frames", "300", "--seed", "2",
                                                     "--data-dir", data.file("store")}))
                  .exitCode,
              0);
    const std::string good = data.read("run.rec");
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"another version", std::regex_replace(good, std::regex("\nversion [^\n]*\n"), "\nversion 0.0.1-old\n"),
         "version 0.0.1-old"},
        {"not a recording", "hello\nversion 1\n", "is not a recording"},
        {"a line not understood", std::regex_replace(good, std::regex("\nend "), "\nev 5 jump 0 0 0 0\nend "),
         "no event is called 'jump'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.write("bad.rec", c.text);
        auto r = runProgram(RUNDOWN_GAME_BIN, gameArgs({"--replay", data.file("bad.rec")}));
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

// 50 times, a run is killed at a random moment. Every save the run reached
// the disk with is in its log; the store read back afterwards never holds
// fewer coins than the last of them (the bot spends coins in the shop, so the
// purse may have been higher before) nor a shorter best distance than the
// best of them, and it is always readable.
TEST(KillTest, ARunKilledAtAnyMomentLosesNothingItHadSaved) {
    TempDir data;
    const std::string store = data.file("store");
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> wait(30, 450);
    const std::regex saved(R"(Settings saved: coinAchived=(-?\d+) highScore=(-?\d+))");
    int savesSeen = 0;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        {
            Background run(RUNDOWN_GAME_BIN,
                           gameArgs({"--autoplay", i % 2 ? "boss" : "normal", "--seed", std::to_string(100 + i),
                                     "--data-dir", store}),
                           data.file("out.txt"), data.file("err.txt"));
            ASSERT_TRUE(run.started());
            std::this_thread::sleep_for(std::chrono::milliseconds(wait(rng)));
            run.kill();
        }
        int coins = 0, best = 0;
        std::ifstream log(store + "/rundown.log");
        for (std::string line; std::getline(log, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, saved)) continue;
            coins = std::stoi(m[1]);
            best = std::max(best, std::stoi(m[2]));
            ++savesSeen;
        }
        rd::SettingsStore reopened;
        std::string message;
        ASSERT_EQ(reopened.open(store, message), rd::SettingsStore::OpenResult::Ok) << message;
        EXPECT_GE(reopened.getInt("coinAchived"), coins);
        EXPECT_GE(reopened.getInt("highScore"), best);
        for (const auto& f : std::filesystem::directory_iterator(store))
            ASSERT_EQ(f.path().filename().string().find("unreadable"), std::string::npos) << f.path();
    }
    EXPECT_GT(savesSeen, 50) << "the runs were killed before they saved anything";
}
