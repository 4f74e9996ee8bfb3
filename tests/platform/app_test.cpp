// The executable: data validation, refusal to start on bad data, one instance
// per data folder.
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "support/mini_world.h"
#include "support/temp_dir.h"

using rdtest::MiniWorld;
using rdtest::runProgram;
using rdtest::TempDir;

// Runs the built executable as a child process over the shipped assets, so its command line, its
// loading and its exit code are tested together. The program's output is attached to each check
// and shows the offending entries on a failure.
TEST(Data, TheShippedAssetsPassCheckData) {
    auto r = runProgram(RUNDOWN_GAME_BIN, {"--check-data", "--assets", RUNDOWN_ASSETS_OUT});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("0 data errors"), std::string::npos) << r.output;
}

TEST(Data, EveryErrorIsReportedWithFileAndJsonPath) {
    // Each mistake is of a different kind. The indexes in the expected paths count from 0, so
    // /objects/1/components/0/other/ref is the "ref" inside "other" of B's first component.
    MiniWorld w({{"Main", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Recorder", "label": 3, "speed": 2 } ] },
        { "name": "B", "components": [ { "type": "Recorder", "other": { "ref": "Nowhere/Thing" } } ] },
        { "name": "C", "tag": "NoSuchTag", "colour": 1, "components": [ { "type": "Ghost" } ] }
      ] })"}},
                {{"bad", R"({ "name": "Bad", "components": [ { "type": "Recorder", "counter": 1.5 } ] })"}});
    std::vector<std::string> errors = w.engine().checkData();
    auto has = [&](const std::string& a, const std::string& b) { return rdtest::anyErrorWith(errors, a, b); };
    EXPECT_TRUE(has("scenes/Main.json: /objects/0/components/0/label", "expected a text"));
    EXPECT_TRUE(has("scenes/Main.json: /objects/0/components/0/speed", "unknown field 'speed'"));
    EXPECT_TRUE(has("scenes/Main.json: /objects/1/components/0/other/ref", "Nowhere/Thing"));
    EXPECT_TRUE(has("scenes/Main.json: /objects/2/tag", "unknown tag"));
    EXPECT_TRUE(has("scenes/Main.json: /objects/2/colour", "unknown key"));
    EXPECT_TRUE(has("scenes/Main.json: /objects/2/components/0/type", "unknown component type 'Ghost'"));
    EXPECT_TRUE(has("templates/bad.json: /components/0/counter", "whole number"));
    // Two errors in A, one in B, three in C and one in the template make 7. The exact count shows
    // that checking goes on past the first mistake, even within one component, and that nothing
    // sound is reported as well.
    EXPECT_EQ(errors.size(), 7u) << ::testing::PrintToString(errors);
}

TEST(Data, TheGameRefusesToStartOnBrokenData) {
    TempDir assets, data;
    assets.write("project.json", R"({ "scenes": ["Main"] })");
    // Well-formed JSON whose only fault is a component type nobody registered, so the refusal
    // comes from checking the content, not from parsing.
    assets.write("scenes/Main.json", R"({ "objects": [ { "name": "X", "components": [ { "type": "Ghost" } ] } ] })");
    auto check = runProgram(RUNDOWN_GAME_BIN, {"--check-data", "--assets", assets.path()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.output.find("scenes/Main.json: /objects/0/components/0/type"), std::string::npos) << check.output;

    // The same assets without --check-data: an ordinary start has to do the check by itself. The
    // frame limit ends the program even if it does start.
    auto run = runProgram(RUNDOWN_GAME_BIN,
                          {"--headless", "--frames", "5", "--assets", assets.path(), "--data-dir", data.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("refusing to start"), std::string::npos) << run.output;
}

TEST(App, SecondInstanceOnTheSameDataFolderRefusesAndChangesNothing) {
    TempDir data;
    rd::SettingsStore running;
    std::string msg;
    // The test process plays the first instance. It keeps this store open until the test ends, so
    // the folder is still taken while the child process runs.
    ASSERT_EQ(running.open(data.path(), msg), rd::SettingsStore::OpenResult::Ok);
    running.setInt("coinAchived", 3);
    running.save();
    // Taken after save(), so that the comparison below is against a file that already holds the 3
    // coins.
    std::string before = data.read(rd::SettingsStore::kFileName);

    auto r = runProgram(RUNDOWN_GAME_BIN,
                        {"--headless", "--frames", "5", "--assets", RUNDOWN_ASSETS_OUT, "--data-dir", data.path()});
    // Its own exit code, distinct from the 1 that broken data gives.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.output.find("already running"), std::string::npos) << r.output;
    EXPECT_EQ(data.read(rd::SettingsStore::kFileName), before);
}

TEST(App, HeadlessRunQuitsAfterItsFramesAndSavesTheStore) {
    TempDir data;
    auto r = runProgram(RUNDOWN_GAME_BIN, {"--headless", "--frames", "30", "--seed", "4", "--assets",
                                           RUNDOWN_ASSETS_OUT, "--data-dir", data.path()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The test puts nothing in the folder itself, so any content here was written by the run.
    EXPECT_FALSE(data.read(rd::SettingsStore::kFileName).empty());
    auto help = runProgram(RUNDOWN_GAME_BIN, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--check-data"), std::string::npos);
    auto version = runProgram(RUNDOWN_GAME_BIN, {"--version"});
    EXPECT_NE(version.output.find("rundown"), std::string::npos);
}

// --set stores values before the first scene and --do taps and presses at given
// frames, like a person would; malformed ones are refused before anything runs.
TEST(App, SetAndDoScriptARunAndRefuseWhatTheyCannotMean) {
    TempDir data;
    // The tap comes at frame 20 of 60, which leaves 40 frames for the panel to open and store its
    // choices before the state is printed.
    auto r = runProgram(RUNDOWN_GAME_BIN,
                        {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--data-dir", data.path(), "--scene", "NewGame",
                         "--frames", "60", "--set", "coinAchived=42", "--set", "playerSprite=two words",
                         "--print-state", "--do", "20:tap:Menu/Main/NewGame"},
                        data.file("state.json"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The printed state lands in the file named by runProgram's last argument, so it is read from
    // there. A whole number comes out bare, as 42, and a text in quotes with its space kept.
    const std::string state = data.read("state.json");
    EXPECT_NE(state.find("\"coinAchived\": 42"), std::string::npos) << state;
    EXPECT_NE(state.find("\"playerSprite\": \"two words\""), std::string::npos) << state;
    // Opening the new-game panel on a fresh store writes the choices it shows.
    EXPECT_NE(state.find("\"ModeSelected\": 0"), std::string::npos) << state;

    // In order: an empty key, no equals sign, frame 0, an unknown key, an unknown action, a frame
    // that is no number and an unknown pad button. The first entry spells out its type because the
    // bare braces after it give the compiler nothing to deduce one from.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--set", "=3"},
                                         {"--set", "novalue"},
                                         {"--do", "0:tap:Menu"},
                                         {"--do", "5:press:NoSuchKey"},
                                         {"--do", "5:jump:Up"},
                                         {"--do", "x:tap:Menu"},
                                         {"--do", "5:pad:nosuchbutton"}}) {
        SCOPED_TRACE(bad[0] + " " + bad[1]);
        // Built anew for each case, so every run carries exactly one malformed option.
        std::vector<std::string> args = {"--headless", "--frames", "1", "--data-dir", data.path()};
        args.insert(args.end(), bad.begin(), bad.end());
        auto refused = runProgram(RUNDOWN_GAME_BIN, args);
        EXPECT_NE(refused.exitCode, 0) << refused.output;
    }
}
