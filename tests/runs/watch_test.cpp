// Watching a run again: in the game's own scene, on the screen it was played
// on, to the distance it reached, paused, sped up and left at any moment;
// never writing the player's store. Recordings carry the screen, its density
// and insets, and whether the screen is touched first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/internal/input_system.h"
#include "platform/internal/replay.h"
#include "platform/internal/runs_system.h"
#include "platform/log.h"
#include "platform/runs.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "support/harness.h"
#include "support/temp_dir.h"

using rdtest::runProgram;
using rdtest::TempDir;
namespace keys = rundown::keys;

namespace {

bool resultsShown() {
    rundown::GameManager* gm = rundown::GameManager::_GameManager.get();
    rd::SceneObject* results = gm ? gm->deadPdanel.get() : nullptr;
    return results && results->activeInHierarchy();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> hashesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("frame ", 0) == 0) out.push_back(l);
    return out;
}

}  // namespace

// The best run watched from the menu plays in the play scene to the distance
// it reached; the player's store is neither read nor written meanwhile, and
// leaving brings the menu back with it.
TEST(Watch, TheBestRunPlaysAgainToItsDistanceAndNeverTouchesThePlayersStore) {
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {{keys::kJumpTut, 1}, {keys::kFireTut, 1}};
    rdtest::GameHarness h(o);
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    rd::RunSummary best;
    ASSERT_TRUE(rd::Runs::read("best-normal", best));
    h.engine().loadSceneNow("NewGame");
    h.step(3);
    // The purse the player has now, which the watched run (which picked coins up) never changes.
    h.settings().setInt(keys::kCoinAchived, 4321);
    h.settings().save();
    const std::string store = h.dataDir() + "/" + rd::SettingsStore::kFileName, before = fileText(store);

    ASSERT_TRUE(h.tapOn("Menu/Main/Runs"));
    ASSERT_TRUE(h.tapOn("Menu/Runs/Board/WatchBest"));
    h.step();
    rd::RunsSystem* runs = rd::RunsSystem::current();
    ASSERT_TRUE(runs->watching());
    EXPECT_EQ(h.engine().sceneName(), "GamePlay");
    EXPECT_NE(h.engine().settings(), &h.settings());

    // Paused, the world stands still and the recording waits.
    h.step(60);
    runs->setPaused(true);
    h.step();
    const int64_t at = runs->watchFrame();
    const int distance = rundown::GameManager::_GameManager.get()->distanceAchived;
    h.step(90);
    EXPECT_EQ(runs->watchFrame(), at);
    EXPECT_EQ(rundown::GameManager::_GameManager.get()->distanceAchived, distance);
    runs->setPaused(false);
    ASSERT_GE(h.stepUntil([&] { return runs->watchOver(); }, 60 * 60), 0);
    EXPECT_EQ(rundown::GameManager::_GameManager.get()->distanceAchived, best.distance);
    EXPECT_TRUE(resultsShown());
    h.step(30);  // at its end it stays, until left
    EXPECT_TRUE(runs->watching());

    runs->leave();
    h.step(2);
    EXPECT_FALSE(runs->watching());
    EXPECT_EQ(h.engine().sceneName(), "NewGame");
    EXPECT_EQ(h.engine().settings(), &h.settings());
    EXPECT_EQ(h.settings().getInt(keys::kCoinAchived), 4321);
    EXPECT_EQ(fileText(store), before);
    // And a live run is recorded again.
    rd::Time::setTimeScale(1);
    h.engine().loadSceneNow("GamePlay");
    h.step(2);
    EXPECT_TRUE(rd::Runs::recording());
}

// A run played on a phone (a small screen with a notch, touched first) plays
// again on a desktop's screen as it was: the replay takes the recorded screen,
// and what the hints show follows the recorded touch.
TEST(Watch, ARunPlaysOnTheScreenItWasRecordedOn) {
    std::string phoneHints;
    TempDir keep;
    {
        rdtest::GameHarness::Options o;
        o.scene = "GamePlay";
        o.width = 844 * 3;
        o.height = 390 * 3;
        o.safeArea[0] = 141;
        o.safeArea[2] = 141;
        o.safeArea[3] = 63;
        o.dpi = 460;
        rd::Input::setTouchFirst(true);
        rdtest::GameHarness h(o);
        ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
        h.step(3);
        std::filesystem::copy_file(h.dataDir() + "/runs/best-normal.run", keep.file("phone.run"));
        rd::Input::setTouchFirst(false);
    }
    rdtest::GameHarness::Options o;
    o.scene = "NewGame";
    rdtest::GameHarness h(o);
    h.step(2);
    rd::RunsSystem* runs = rd::RunsSystem::current();
    ASSERT_TRUE(runs->openFile(keep.file("phone.run")));
    h.step(2);
    ASSERT_TRUE(runs->watching());
    EXPECT_EQ(rd::Screen::width(), 844 * 3);
    EXPECT_EQ(rd::Screen::height(), 390 * 3);
    EXPECT_EQ(rd::Screen::safeAreaInsets().left, 141);
    EXPECT_EQ(rd::Screen::pixelsPerInch(), 460.f);
    EXPECT_TRUE(rd::Input::touchFirst());
    // The jump hint shows the touch control, as it did on the phone.
    rd::SceneObject* touch = h.find("HUD/JumpHint/Touch");
    ASSERT_NE(touch, nullptr);
    EXPECT_TRUE(touch->activeInHierarchy());
    ASSERT_GE(h.stepUntil([&] { return runs->watchOver(); }, 60 * 60), 0);
    runs->leave();
    h.step(2);
    EXPECT_EQ(rd::Screen::width(), 1280);
    EXPECT_EQ(rd::Screen::height(), 720);
    EXPECT_FALSE(rd::Input::touchFirst());
}

// Played back by the program on a screen of another size, a recording of a
// run on a notched phone gives the hashes the run had.
TEST(Watch, AReplayTakesTheRecordedScreenWhateverScreenItPlaysOn) {
    TempDir data;
    const std::vector<std::string> base = {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--print-state-hash", "30"};
    auto args = [&](std::vector<std::string> more) {
        more.insert(more.begin(), base.begin(), base.end());
        return more;
    };
    auto live = runProgram(RUNDOWN_GAME_BIN, args({"--scene",     "GamePlay",
                                                   "--seed",      "3",
                                                   "--frames",    "900",
                                                   "--size",      "2532x1170",
                                                   "--safe-area", "141,0,141,63",
                                                   "--dpi",       "460",
                                                   "--record",    data.file("run.rec"),
                                                   "--data-dir",  data.file("store"),
                                                   "--do",        "200:press:Space",
                                                   "--do",        "204:release:Space"}),
                           data.file("live.txt"));
    ASSERT_EQ(live.exitCode, 0) << live.output;
    auto replay = runProgram(RUNDOWN_GAME_BIN, args({"--replay", data.file("run.rec")}), data.file("replay.txt"));
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    const auto a = hashesOf(data.read("live.txt")), b = hashesOf(data.read("replay.txt"));
    ASSERT_EQ(a.size(), 30u);
    EXPECT_EQ(a, b);
    EXPECT_NE(data.read("run.rec").find("\nscreen 2532 1170 141 141 0 63 460\n"), std::string::npos);
}

// A file or a link from anyone is checked before anything plays: what is no
// run this game can play is refused with a notice, and the menu goes on.
TEST(Watch, WhatIsNoRunIsRefusedWithANotice) {
    rdtest::GameHarness::Options o;
    o.scene = "NewGame";
    rdtest::GameHarness h(o);
    h.step(2);
    rd::RunsSystem* runs = rd::RunsSystem::current();
    const std::string ours = "rundown-recording 2\nversion " + runs->captureHeader("GamePlay", 0).version + "\n";
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"nothing", "", "no run"},
        {"words", "hello\nworld\n", "no run"},
        {"an older recording", "rundown-recording 1\nversion 0.1.0\nseed 1\nscene GamePlay\nend 3\n", "older version"},
        {"another version",
         "rundown-recording 2\nversion 9.9.9\nseed 1\nscene GamePlay\nscreen 1280 720 0 0 0 0 96\nend 3\n",
         "version 9.9.9"},
        {"a scene the game lacks", ours + "seed 1\nscene Nowhere\nscreen 1280 720 0 0 0 0 96\nend 3\n", "Nowhere"},
        {"a screen of no pixels", ours + "seed 1\nscene GamePlay\nscreen 0 0 0 0 0 0 96\nend 3\n", "line 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(runs->openText(c.text, "the link"));
        const std::string notice = rd::Runs::takeNotice();
        EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
        h.step(2);
        EXPECT_FALSE(runs->watching());
        EXPECT_EQ(h.engine().sceneName(), "NewGame");
    }
}

namespace {
// A kept run of the play scene, in a harness left on the menu.
void keepARunAndGoToTheMenu(rdtest::GameHarness& h) {
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    rd::Time::setTimeScale(1);
    h.engine().loadSceneNow("NewGame");
    h.step(3);
}
}  // namespace

// While a run is watched, what the player does reaches the bar and never the
// run: Space pauses, the right arrow goes 2x, 4x and back, a tap on a button
// does what it shows, Escape leaves.
TEST(Watch, TheBarTakesThePlayersOwnInputAndTheRunNeverSeesIt) {
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    rdtest::GameHarness h(o);
    keepARunAndGoToTheMenu(h);
    ASSERT_TRUE(rd::Runs::watch("best-normal"));
    h.step(2);
    rd::RunsSystem* runs = rd::RunsSystem::current();
    ASSERT_TRUE(runs->watching());
    auto key = [&](SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        runs->liveEvent(e);
        h.step();
    };
    auto tapAt = [&](rd::RunsSystem::BarButton b, bool finger) {
        const rd::Rect r = runs->barButton(b);
        const float x = r.x + r.w / 2, yTop = float(rd::Screen::height()) - (r.y + r.h / 2);
        SDL_Event e{};
        if (finger) {
            e.type = SDL_FINGERDOWN;
            e.tfinger.touchId = 1;
            e.tfinger.x = x / float(rd::Screen::width());
            e.tfinger.y = yTop / float(rd::Screen::height());
        } else {
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(x);
            e.button.y = int(yTop);
        }
        runs->liveEvent(e);
        h.step();
    };
    key(SDL_SCANCODE_SPACE);
    EXPECT_TRUE(runs->paused());
    key(SDL_SCANCODE_SPACE);
    EXPECT_FALSE(runs->paused());
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(runs->speed(), 2);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(runs->speed(), 4);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(runs->speed(), 1);
    tapAt(rd::RunsSystem::BarButton::Pause, false);
    EXPECT_TRUE(runs->paused());
    tapAt(rd::RunsSystem::BarButton::Speed, true);
    EXPECT_EQ(runs->speed(), 2);
    // None of it reached the run being watched.
    EXPECT_FALSE(rd::Input::held(rd::Key::Space));
    EXPECT_TRUE(rd::Input::pointers().empty());
    tapAt(rd::RunsSystem::BarButton::Leave, true);
    h.step();
    EXPECT_FALSE(runs->watching());
    EXPECT_EQ(h.engine().sceneName(), "NewGame");
}

// A run file dropped on the window plays when the menu shows it, and not in
// the middle of a run; the first argument's file plays once the menu shows.
TEST(Watch, ARunFileDroppedOnTheMenuOrGivenAsTheFirstArgumentPlays) {
    TempDir keep;
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    rdtest::GameHarness h(o);
    auto drop = [&](const std::string& path) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        rd::Input::queue(e);
        h.step();
    };
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    const std::string kept = h.dataDir() + "/runs/best-normal.run";
    std::filesystem::copy_file(kept, keep.file("mine.run"));
    drop(keep.file("mine.run"));
    EXPECT_FALSE(rd::Runs::watching());
    EXPECT_NE(rd::Runs::takeNotice().find("main menu"), std::string::npos);
    rd::Time::setTimeScale(1);
    h.engine().loadSceneNow("NewGame");
    h.step(2);
    drop(keep.file("mine.run"));
    h.step();
    EXPECT_TRUE(rd::Runs::watching());
    EXPECT_EQ(h.engine().sceneName(), "GamePlay");

    rd::Recording r;
    std::string why;
    ASSERT_TRUE(rd::readRecording(kept, r, why)) << why;
    auto shown = runProgram(RUNDOWN_GAME_BIN,
                            {"--headless", "--assets", RUNDOWN_ASSETS_OUT, keep.file("mine.run"), "--frames",
                             std::to_string(r.lastFrame + 400), "--print-state", "--data-dir", keep.file("store")},
                            keep.file("out.txt"));
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    const std::string out = keep.read("out.txt");
    EXPECT_NE(out.find("\"scene\": \"GamePlay\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"distance\": " + std::to_string(r.summary.distance)), std::string::npos) << out;
}

// On the desktop a kept run is saved into the player's downloads folder, as a
// new file each time (never over one that is there, nor through a link).
TEST(Watch, AKeptRunIsSavedIntoTheDownloadsFolderAsANewFile) {
    TempDir downloads, elsewhere;
    ::setenv("XDG_DOWNLOAD_DIR", downloads.path().c_str(), 1);
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    rdtest::GameHarness h(o);
    ASSERT_GE(h.stepUntil(resultsShown, 60 * 60), 0);
    h.step(3);
    const std::string kept = fileText(h.dataDir() + "/runs/best-normal.run");
    ASSERT_TRUE(rd::Runs::exportRun("best-normal"));
    EXPECT_EQ(rd::Runs::takeNotice(), "Saved as " + downloads.file("rundown-best-normal.run"));
    EXPECT_EQ(fileText(downloads.file("rundown-best-normal.run")), kept);
    elsewhere.write("victim", "keep me");
    std::filesystem::create_symlink(elsewhere.file("victim"), downloads.file("rundown-best-normal-2.run"));
    ASSERT_TRUE(rd::Runs::exportRun("best-normal"));
    EXPECT_EQ(fileText(downloads.file("rundown-best-normal-3.run")), kept);
    EXPECT_EQ(elsewhere.read("victim"), "keep me");
    ::unsetenv("XDG_DOWNLOAD_DIR");
}
