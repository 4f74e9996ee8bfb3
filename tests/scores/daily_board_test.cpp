// The daily board as a player meets it after a daily run, against a real
// rundown-server on loopback: SEND asks for a name the first time, the run is
// ranked at the distance the run reached and the board shows it with the
// player's place; without a network the run waits in the store and goes once
// the server is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/calendar.h"
#include "platform/ui.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "scores/daily_board.h"
#include "scores/name_entry.h"
#include "scores/score_client.h"
#include "support/harness.h"
#include "support/scoreboard.h"

using rundown::ScoreClient;
namespace keys = rundown::keys;

namespace {

rdtest::GameHarness::Options dailyRun() {
    rdtest::GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = {
        {keys::kDailyRun, 1}, {keys::kDailyDay, rd::Calendar::today()}, {keys::kJumpTut, 1}, {keys::kFireTut, 1}};
    return o;
}

// Frames at a real pace (the server answers in its own time) until `done`, for at most `seconds`.
bool stepUntil(rdtest::GameHarness& h, const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < int(seconds * 500); ++i) {
        if (done()) return true;
        h.step();
        usleep(2000);
    }
    return done();
}

// The runner does nothing, dies, and the results show.
bool toResults(rdtest::GameHarness& h) {
    return h.stepUntil(
               [] {
                   rundown::GameManager* gm = rundown::GameManager::_GameManager.get();
                   return gm && gm->deadPdanel.get() && gm->deadPdanel.get()->activeInHierarchy();
               },
               3000) >= 0;
}

std::string text(rdtest::GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    rd::TextLabel* t = o ? o->get<rd::TextLabel>() : nullptr;
    return t ? t->text : "<none>";
}

TEST(DailyBoard, SendAsksForANameThenTheRunIsRankedAndShownWithThePlayersPlace) {
    rdtest::TempDir serverDir;
    rdtest::ServerProcess server(serverDir.path(), {"--submit-limit", "0", "--rate-limit", "0"});
    ASSERT_TRUE(server.started()) << server.log();
    rdtest::GameHarness h(dailyRun());
    h.settings().setString(keys::kScoreServer, "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    rd::SceneObject* opener = h.find("HUD/Results/DailyBoard/Opener");
    ASSERT_NE(opener, nullptr);
    h.step(5);
    EXPECT_FALSE(opener->activeInHierarchy()) << "offered with the results only";
    ASSERT_TRUE(toResults(h));
    h.step(2);
    EXPECT_TRUE(opener->activeInHierarchy());
    const int distance = rundown::GameManager::_GameManager.get()->distanceAchived;

    ASSERT_TRUE(h.tapOn("HUD/Results/DailyBoard/Opener"));
    h.step(3);
    ASSERT_TRUE(h.find("HUD/Results/DailyBoard/Panel")->activeInHierarchy());
    ASSERT_TRUE(h.tapOn("HUD/Results/DailyBoard/Panel/Plate/Send"));
    h.step(3);
    rd::SceneObject* name = h.find("HUD/Results/DailyBoard/Panel/Name");
    ASSERT_TRUE(name->activeInHierarchy()) << "the first send asks for a name";
    // Typed, and one letter turned with the arrows as a thumb would.
    for (rd::Key k : {rd::Key::Z, rd::Key::O, rd::Key::E}) h.tap(k);
    ASSERT_TRUE(h.tapOn("HUD/Results/DailyBoard/Panel/Name/Plate/Up"));
    h.step(3);
    EXPECT_EQ(rundown::NameEntry::entry.get()->spelt(), "ZOEA");
    ASSERT_TRUE(h.tapOn("HUD/Results/DailyBoard/Panel/Name/Plate/Ok"));
    h.step(3);
    EXPECT_FALSE(name->activeInHierarchy());
    EXPECT_EQ(ScoreClient::playerName(), "ZOEA");

    ASSERT_TRUE(stepUntil(
        h, [] { return ScoreClient::current()->status().rfind("RANKED", 0) == 0; }, 30))
        << ScoreClient::current()->status() << "\n"
        << server.log();
    EXPECT_EQ(ScoreClient::current()->status(), "RANKED 1ST TODAY");
    ASSERT_TRUE(stepUntil(
        h, [&] { return text(h, "HUD/Results/DailyBoard/Panel/Plate/You").rfind("YOU: 1ST", 0) == 0; }, 10));
    EXPECT_EQ(text(h, "HUD/Results/DailyBoard/Panel/Plate/Row0"), "1. ZOEA  " + std::to_string(distance));
    EXPECT_EQ(text(h, "HUD/Results/DailyBoard/Panel/Plate/You"), "YOU: 1ST, " + std::to_string(distance));
    EXPECT_EQ(text(h, "HUD/Results/DailyBoard/Panel/Plate/Row1"), "");
    EXPECT_FALSE(h.find("HUD/Results/DailyBoard/Panel/Plate/Send")->activeInHierarchy()) << "sent once";
}

TEST(DailyBoard, WithoutANetworkTheRunWaitsInTheStoreAndGoesWhenTheServerIsThere) {
    const int port = rdtest::freePort();
    rdtest::GameHarness h(dailyRun());
    h.settings().setString(keys::kScoreServer, "http://127.0.0.1:" + std::to_string(port));
    h.settings().setString(keys::kPlayerName, "Off Line");
    ASSERT_TRUE(toResults(h));
    h.step(2);
    ASSERT_TRUE(h.press("DailyBoard.Open"));
    ASSERT_TRUE(h.press("DailyBoard.Send"));
    ASSERT_TRUE(stepUntil(
        h, [] { return ScoreClient::current()->status() == "WAITING FOR THE NETWORK"; }, 20));
    const std::string kept = h.settings().getString(keys::kScoreOutbox);
    EXPECT_EQ(kept.rfind("daily-", 0), 0u) << "queued in the store: " << kept;

    rdtest::TempDir serverDir;
    rdtest::ServerProcess server(serverDir.path(), {"--submit-limit", "0", "--rate-limit", "0"}, port);
    ASSERT_TRUE(server.started()) << server.log();
    // The next try comes 30 s of play later.
    h.step(30 * 60);
    ASSERT_TRUE(stepUntil(
        h, [] { return ScoreClient::current()->status().rfind("RANKED", 0) == 0; }, 30))
        << ScoreClient::current()->status() << "\n"
        << server.log();
    EXPECT_EQ(h.settings().getString(keys::kScoreOutbox), "");
}

}  // namespace
