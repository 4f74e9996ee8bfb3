// The daily gift behind "Free Coins": coins once per UTC day, saved at once,
// with the time until the next one; a clock set back gives nothing until the
// day after the last gift; a recording keeps the calendar it read.
#include <gtest/gtest.h>

#include <regex>

#include "platform/calendar.h"
#include "platform/internal/runs_system.h"
#include "run/keys.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace keys = rundown::keys;
using rdtest::runProgram;
using rdtest::TempDir;

namespace {

// The calendar the game reads, set by the test: a day and a time of it.
struct FakeClock {
    int64_t now = int64_t(22353) * rd::Calendar::kSecondsPerDay + 5 * 3600 + 54 * 60 + 37;  // 05:54:37
    FakeClock() {
        rd::RunsSystem::setWallClock([this] { return now; });
    }
    ~FakeClock() { rd::RunsSystem::setWallClock(nullptr); }
};

struct GiftPanel {
    rdtest::GameHarness& h;
    bool claimShown() {
        rd::SceneObject* c = h.find("Menu/FreeGold/Board/Claim");
        return c && c->activeInHierarchy();
    }
    std::string says(const char* label) {
        return h.find(std::string("Menu/FreeGold/Board/") + label)->get<rd::TextLabel>()->text;
    }
};

}  // namespace

TEST(DailyGift, OncePerDaySavedAtOnceWithTheTimeUntilTheNext) {
    FakeClock clock;
    rdtest::GameHarness::Options o;
    o.scene = "NewGame";
    o.settings = {{keys::kCoinAchived, 40}};
    rdtest::GameHarness h(o);
    GiftPanel panel{h};
    h.step(2);
    ASSERT_TRUE(h.tapOn("Menu/Main/FreeGold"));
    h.step();
    EXPECT_TRUE(panel.claimShown());
    EXPECT_EQ(panel.says("State"), "TODAY'S GIFT: 25 COINS");

    ASSERT_TRUE(h.tapOn("Menu/FreeGold/Board/Claim"));
    auto saved = rdtest::storeAfterAKill(h);
    EXPECT_EQ(saved[keys::kCoinAchived], 65);
    EXPECT_EQ(saved[keys::kGiftDay], 22353);
    EXPECT_FALSE(panel.claimShown());
    // 18:05:23 to the next UTC day.
    EXPECT_EQ(panel.says("Time"), "NEXT GIFT IN 18:05:23");
    clock.now += 3600;
    h.step();
    EXPECT_EQ(panel.says("Time"), "NEXT GIFT IN 17:05:23");
    // Nothing more today, however often it is asked for.
    h.press("FreeGift.Claim");
    h.press("FreeGift.Claim");
    EXPECT_EQ(h.settings().getInt(keys::kCoinAchived), 65);

    // The next day brings the next gift.
    clock.now += 18 * 3600 + 6 * 60;
    h.step();
    EXPECT_TRUE(panel.claimShown());
    ASSERT_TRUE(h.tapOn("Menu/FreeGold/Board/Claim"));
    EXPECT_EQ(rdtest::storeAfterAKill(h)[keys::kCoinAchived], 90);
    EXPECT_EQ(h.settings().getInt(keys::kGiftDay), 22354);

    // A clock set back two days gives nothing until the day after the last gift.
    clock.now -= 2 * rd::Calendar::kSecondsPerDay;
    h.step();
    EXPECT_FALSE(panel.claimShown());
    h.press("FreeGift.Claim");
    EXPECT_EQ(h.settings().getInt(keys::kCoinAchived), 90);
    EXPECT_EQ(panel.says("Time"), "NEXT GIFT IN 70:59:23");  // to the end of the day of the last gift
    clock.now += 2 * rd::Calendar::kSecondsPerDay;
    h.step();
    EXPECT_FALSE(panel.claimShown());
    clock.now += rd::Calendar::kSecondsPerDay;
    h.step();
    EXPECT_TRUE(panel.claimShown());
}

// A session that takes the gift replays to the same purse: the recording
// keeps the day the game read, so a replay on another day (or a machine whose
// clock says otherwise) takes it again, and one whose store had it already does not.
TEST(DailyGift, ARecordingKeepsTheDayTheGiftWasTakenOn) {
    TempDir data;
    const std::vector<std::string> run = {"--headless",
                                          "--assets",
                                          RUNDOWN_ASSETS_OUT,
                                          "--scene",
                                          "NewGame",
                                          "--frames",
                                          "90",
                                          "--set",
                                          "coinAchived=7",
                                          "--do",
                                          "20:tap:Menu/Main/FreeGold",
                                          "--do",
                                          "50:tap:Menu/FreeGold/Board/Claim",
                                          "--print-state",
                                          "--record",
                                          data.file("gift.rec"),
                                          "--data-dir",
                                          data.file("store")};
    auto live = runProgram(RUNDOWN_GAME_BIN, run, data.file("live.txt"));
    ASSERT_EQ(live.exitCode, 0) << live.output;
    auto value = [&](const std::string& file, const char* key) {
        std::smatch m;
        const std::string text = data.read(file);
        return std::regex_search(text, m, std::regex("\"" + std::string(key) + "\": (-?\\d+)")) ? std::stoi(m[1]) : -1;
    };
    EXPECT_EQ(value("live.txt", "coinAchived"), 32);
    const int day = value("live.txt", "giftDay");
    EXPECT_EQ(day, rd::Calendar::today());
    const std::vector<std::string> replay = {"--headless",           "--assets",     RUNDOWN_ASSETS_OUT, "--replay",
                                             data.file("again.rec"), "--print-state"};
    const std::string rec = data.read("gift.rec");
    // Played back a year later by the calendar it recorded: the gift again.
    data.write("again.rec", std::regex_replace(rec, std::regex("\nclock \\d+\n"), "\nclock 1577836800\n"));
    ASSERT_EQ(runProgram(RUNDOWN_GAME_BIN, replay, data.file("replay.txt")).exitCode, 0);
    EXPECT_EQ(value("replay.txt", "coinAchived"), 32);
    // Played back with the store as it was after the gift: nothing more that day.
    data.write("again.rec", std::regex_replace(rec, std::regex("\nint coinAchived 7\n"),
                                               "\nint coinAchived 7\nint giftDay " + std::to_string(day) + "\n"));
    ASSERT_EQ(runProgram(RUNDOWN_GAME_BIN, replay, data.file("replay.txt")).exitCode, 0);
    EXPECT_EQ(value("replay.txt", "coinAchived"), 7);
}
