// Runs kept in the data folder: a run that sets a best is kept with its
// recording, replays anywhere frame by frame to what it claims, survives a
// kill in the middle of its writing, and one that cannot be read is set
// aside; watched again in the game's own scene it never touches the player's store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/internal/replay.h"
#include "platform/internal/runs_system.h"
#include "platform/log.h"
#include "platform/runs.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using rdtest::runProgram;
using rdtest::TempDir;

namespace {

std::vector<std::string> gameArgs(std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--assets", RUNDOWN_ASSETS_OUT};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The hashes a run printed with --print-state-hash 1, frame by frame.
std::vector<std::string> hashesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    const std::regex line(R"(^frame \d+ hash ([0-9a-f]{16})$)");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) out.push_back(m[1]);
    }
    return out;
}

int64_t printedDistance(const std::string& text) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(R"("distance": (\d+))")) ? std::stoll(m[1]) : -1;
}

// A run in the play scene, stepped until its results show (nobody jumps: the first pit ends it).
void playUntilTheResults(rdtest::GameHarness& h) {
    ASSERT_GE(h.stepUntil(
                  [] {
                      rundown::GameManager* gm = rundown::GameManager::_GameManager.get();
                      rd::SceneObject* results = gm ? gm->deadPdanel.get() : nullptr;
                      return results && results->activeInHierarchy();
                  },
                  60 * 60),
              0);
    h.step(3);  // the keeper keeps it once the world stands still
}

}  // namespace

// The bot plays runs one after another; the best one, kept after the menus and
// earlier runs, replays on a fresh program to the same state hash at every
// frame as it had live, and to the distance its summary claims.
TEST(KeptRuns, ARunKeptAfterOtherRunsReplaysFrameByFrameToWhatItClaims) {
    TempDir data;
    auto live = runProgram(RUNDOWN_GAME_BIN,
                           gameArgs({"--autoplay", "--frames", "6000", "--seed", "5", "--print-state-hash", "1",
                                     "--data-dir", data.file("store")}),
                           data.file("live.txt"));
    ASSERT_EQ(live.exitCode, 0) << live.output;
    const std::string kept = data.file("store/runs/best-normal.run");
    ASSERT_TRUE(fs::exists(kept));
    rd::Recording rec;
    std::string why;
    ASSERT_TRUE(rd::readRecording(kept, rec, why)) << why;
    ASSERT_TRUE(rec.hasSummary);
    EXPECT_EQ(rec.summary.mode, "normal");
    EXPECT_GT(rec.start.scaledUs, 0) << "the kept run should come after the menus and an earlier run";
    EXPECT_FALSE(rec.track.samples.empty());

    auto replay = runProgram(RUNDOWN_GAME_BIN, gameArgs({"--replay", kept, "--print-state-hash", "1", "--print-state"}),
                             data.file("replay.txt"));
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    const std::string replayed = data.read("replay.txt");
    EXPECT_EQ(printedDistance(replayed), rec.summary.distance);
    const std::vector<std::string> a = hashesOf(data.read("live.txt")), b = hashesOf(replayed);
    ASSERT_EQ(int64_t(b.size()), rec.lastFrame);
    // The run began where the live hashes match the replay's first frames.
    size_t from = a.size();
    for (size_t off = 0; off + b.size() <= a.size() && from == a.size(); ++off)
        if (std::equal(b.begin(), b.begin() + 20, a.begin() + long(off))) from = off;
    ASSERT_LT(from, a.size()) << "no stretch of the live run starts as the replay does";
    EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + long(from))) << "the replay parts from the run it recorded";
}

// A kill at any moment of a kept run's writing leaves a whole run in its
// place: the earlier one, or the new one, never a part of either.
TEST(KeptRuns, AKillWhileARunIsBeingKeptLeavesTheEarlierOneWhole) {
    TempDir scratch;
    const std::string dir = scratch.file("store"), kept = dir + "/runs/best-normal.run";
    // Writes the kept run again and again, each time a distance further, and
    // says "ready" (one byte) once it is writing; never returns.
    auto keepWriting = [&](int ready, int64_t from) {
        rd::Recording r;
        std::string why;
        if (!rd::readRecording(kept, r, why)) ::_exit(3);
        // A summary of fixed width, so that each new run is the text with its number changed.
        r.summary.distance = 0;
        std::string text = rd::writeRecording(r);
        const size_t at = text.find("\nrun normal - 0\n");
        if (at == std::string::npos) ::_exit(5);
        text.replace(at, 16, "\nrun normal - 0000000000\n");
        if (::write(ready, "r", 1) != 1) ::_exit(6);
        for (int64_t d = from;; ++d) {
            const std::string n = std::to_string(d);
            text.replace(at + 14 + 10 - n.size(), n.size(), n);
            if (!rd::RunsSystem::writeWhole(kept, text, why)) ::_exit(4);
        }
    };
    auto writer = [&](bool first, int64_t from) {
        int fds[2];
        if (::pipe(fds) != 0) return pid_t(-1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (first) {
                // The earlier run, kept by the game itself: a run in the play
                // scene, with a track of a couple of megabytes.
                rdtest::GameHarness::Options o;
                o.scene = "GamePlay";
                rdtest::GameHarness h(o);
                h.step(30);
                rd::SettingsStore store;
                std::string message;
                store.open(dir, message);
                h.engine().setSettings(&store);
                rd::RunTrack track;
                track.poses = {"player/boy_run_0"};
                for (int i = 0; i < 150000; ++i) track.samples.push_back({int64_t(i) * 33, float(i) * 0.25f, 1.5f, 0});
                if (!rd::Runs::keep("best-normal", {"normal", -1, 1}, track)) ::_exit(2);
                h.engine().setSettings(&h.settings());
            }
            keepWriting(fds[1], from);
        }
        ::close(fds[1]);
        char c = 0;
        const bool ready = ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        return ready ? pid : pid_t(-1);
    };
    int64_t last = 0;
    auto check = [&](const char* when) {
        rd::Recording r;
        std::string why;
        ASSERT_TRUE(rd::readRecording(kept, r, why)) << when << ": " << why;
        ASSERT_TRUE(r.hasSummary) << when;
        EXPECT_GE(r.summary.distance, last) << when;  // never an older run than one seen whole
        EXPECT_EQ(r.track.samples.size(), 150000u) << when;
        last = r.summary.distance;
    };
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> wait(0, 30000);
    int midWrite = 0;  // kills that left a new run half written beside the kept one
    for (int kill = 0; kill < 12; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t running = writer(kill == 0, last + 1);
        ASSERT_GT(running, 0);
        if (kill == 0) check("the earlier run");
        std::this_thread::sleep_for(std::chrono::microseconds(wait(rng)));
        ::kill(running, SIGKILL);
        int status = 0;
        ::waitpid(running, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        midWrite += fs::exists(kept + ".tmp");
        check("after the kill");
    }
    EXPECT_GT(midWrite, 0) << "no kill came while a run was being written";
    // The game reads it as a kept run, and a left-over half is no kept run.
    rdtest::GameHarness h;
    rd::SettingsStore store;
    std::string message;
    store.open(dir, message);
    h.engine().setSettings(&store);
    rd::RunSummary s;
    EXPECT_TRUE(rd::Runs::read("best-normal", s));
    EXPECT_EQ(s.distance, last);
    EXPECT_EQ(rd::Runs::kept(), std::vector<std::string>{"best-normal"});
    h.engine().setSettings(&h.settings());
}

// A kept run that cannot be read is set aside under a new name, once, with
// one log line, and never followed where a link leads; a runs folder that is
// a link keeps nothing.
TEST(KeptRuns, AKeptRunThatCannotBeReadIsSetAsideWithOneLogLine) {
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    rdtest::GameHarness h(o);
    playUntilTheResults(h);
    const std::string dir = h.dataDir() + "/runs", kept = dir + "/best-normal.run";
    ASSERT_TRUE(fs::exists(kept));
    std::ifstream in(kept);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TempDir outside;
    outside.write("secret.run", text);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"cut short", [&] { std::ofstream(kept) << text.substr(0, text.size() / 2) << "junk words\n"; }},
        {"not a recording", [&] { std::ofstream(kept) << "hello\n"; }},
        {"no summary", [&] { std::ofstream(kept) << std::regex_replace(text, std::regex("\nrun [^\n]*"), ""); }},
        {"a link to a file outside", [&] { fs::create_symlink(outside.file("secret.run"), kept); }},
        {"a folder", [&] { fs::create_directory(kept); }},
        {"a pipe", [&] { ::mkfifo(kept.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        c.make();
        rd::LogCapture log;
        rd::RunSummary s;
        EXPECT_FALSE(rd::Runs::read("best-normal", s));
        EXPECT_FALSE(rd::Runs::read("best-normal", s));  // set aside: not read again
        int lines = 0;
        for (const std::string& l : log.lines())
            lines += l.find("best-normal.run could not be read") != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(kept)));
        int aside = 0;
        for (const auto& e : fs::directory_iterator(dir))
            aside += e.path().filename().string().rfind("best-normal.run.unreadable-", 0) == 0;
        EXPECT_EQ(aside, 1);
    }
    // What the link pointed at is untouched.
    EXPECT_EQ(outside.read("secret.run"), text);
    // A runs folder that is a link to somewhere else keeps nothing there.
    fs::remove_all(dir);
    fs::create_directory_symlink(outside.path(), dir);
    rd::LogCapture log;
    EXPECT_FALSE(rd::Runs::keep("best-normal", {"normal", -1, 5}, {}));
    EXPECT_TRUE(log.contains("it is a link"));
    EXPECT_FALSE(fs::exists(outside.file("best-normal.run")));
    fs::remove(dir);
}

// A run paused is kept in the first frame that stands still, with whatever
// that frame brought in (here the arrow the player moves through the pause
// panel with): the kept run holds it, reads back and replays to the distance
// it claims.
TEST(KeptRuns, ARunKeptInTheFrameOfAnInputHoldsItAndReplaysToItsDistance) {
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{rundown::keys::kJumpTut, 1}, {rundown::keys::kFireTut, 1}};
    rdtest::GameHarness h(o);
    h.seconds(3);
    h.tap(rd::Key::Escape);  // the pause comes as the key comes up
    rd::Input::keyDown(rd::Key::Down);
    h.step();
    rd::Input::keyUp(rd::Key::Down);
    h.step(2);
    ASSERT_TRUE(rundown::GameManager::playerHasPaused());
    const int distance = rundown::GameManager::_GameManager.get()->distanceAchived;
    rd::Recording r;
    std::string why;
    ASSERT_TRUE(rd::readRecording(h.dataDir() + "/runs/best-normal.run", r, why)) << why;
    EXPECT_EQ(r.summary.distance, distance);
    auto replay = runProgram(RUNDOWN_GAME_BIN, {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--replay",
                                                h.dataDir() + "/runs/best-normal.run", "--print-state"});
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    EXPECT_EQ(printedDistance(replay.output), distance);
}
