// The settings store: defaults, durability, recovery and the one-instance lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/log.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

using rd::SettingsStore;
using rdtest::TempDir;

namespace {

// ASSERT_EQ needs a function that returns void. A failure leaves only this helper, and the calling
// test carries on, already marked as failed.
void openOk(SettingsStore& s, const TempDir& dir) {
    std::string msg;
    ASSERT_EQ(s.open(dir.path(), msg), SettingsStore::OpenResult::Ok) << msg;
}

bool anyFileStartingWith(const TempDir& dir, const std::string& prefix) {
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(Settings, NeverWrittenKeysReadZeroAndValuesSurviveARestart) {
    TempDir dir;
    {
        // The inner block ends the first store before the second opens. While it lives it holds
        // the folder's lock, and `again` would be refused.
        SettingsStore s;
        openOk(s, dir);
        EXPECT_EQ(s.getInt("coinAchived"), 0);
        EXPECT_EQ(s.getString("playerSprite"), "");
        s.setInt("coinAchived", 125);
        // A space, a percent sign and a line break would each upset a plain "i key value" line, so
        // the key has to be escaped on writing and restored on reading.
        s.setInt("odd key%\n", -7);
        s.setString("playerSprite", "hurt now");
        EXPECT_EQ(s.getInt("coinAchived"), 125);  // visible before any save
        ASSERT_TRUE(s.save());
    }
    SettingsStore again;
    openOk(again, dir);
    EXPECT_EQ(again.getInt("coinAchived"), 125);
    EXPECT_EQ(again.getInt("odd key%\n"), -7);
    EXPECT_EQ(again.getString("playerSprite"), "hurt now");
    EXPECT_EQ(again.getInt("CoinAchived"), 0);  // keys are case-sensitive
}

// A key holds a number or a text, never both: writing one kind replaces the
// other, and a file from before that rule (both under one key) reads as the
// number the game reads, and is written back with the number alone.
TEST(Settings, AKeyHoldsOneValueANumberOrAText) {
    // Never opened: values can be set and read in memory without a folder.
    SettingsStore s;
    s.setInt("coinAchived", 5);
    s.setString("coinAchived", "abc");
    EXPECT_EQ(s.getInt("coinAchived"), 0);
    // getInt gives 0 for a missing key as well as for a stored 0, so the map is checked to show
    // that the number is really gone.
    EXPECT_EQ(s.intValues().count("coinAchived"), 0u);
    s.setInt("coinAchived", 6);
    EXPECT_EQ(s.textValues().count("coinAchived"), 0u);
    EXPECT_EQ(s.getInt("coinAchived"), 6);

    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    std::string why;
    // serialise writes whatever it is handed, here both kinds under one key, which recreates the
    // older file. Choosing the number is left to parse.
    ASSERT_TRUE(SettingsStore::parse(SettingsStore::serialise({{"coinAchived", 5}}, {{"coinAchived", "abc"}}), ints,
                                     texts, why))
        << why;
    EXPECT_EQ(ints, (std::map<std::string, int>{{"coinAchived", 5}}));
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(SettingsStore::serialise(ints, texts).find("abc"), std::string::npos);
}

TEST(Settings, ValueSavedJustBeforeSigkillIsThereAtTheNextStart) {
    TempDir dir;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // SIGKILL can't be caught, so no destructor or exit handler runs and only what save() has
    // already written can survive. The early exits use _exit to keep the child from running the
    // test program's own clean-up.
    if (pid == 0) {
        SettingsStore s;
        std::string msg;
        if (s.open(dir.path(), msg) != SettingsStore::OpenResult::Ok) _exit(1);
        s.setInt("coinAchived", 77);
        s.save();
        kill(getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    // Also makes sure the child is gone, and its lock with it, before the folder is opened again.
    waitpid(pid, &status, 0);
    // A child that couldn't open the store exits with 1 instead of dying by a signal, and fails
    // here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    SettingsStore s;
    openOk(s, dir);  // the dead process's lock went with it
    EXPECT_EQ(s.getInt("coinAchived"), 77);
}

TEST(Settings, EverySaveIsOnDiskAtOnceWhileSyncsComeAtMostOnceASecond) {
    TempDir dir;
    SettingsStore s;
    openOk(s, dir);
    // Reads the file through a stream of its own, so it sees what was written and not the store's
    // memory.
    auto onDisk = [&] {
        std::ifstream in(dir.path() + "/" + SettingsStore::kFileName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 40; ++i) {  // a run beating the best distance, frame after frame
        s.setInt("highScore", i);
        ASSERT_TRUE(s.save());
        ASSERT_NE(onDisk().find("i highScore " + std::to_string(i) + "\n"), std::string::npos);
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first save may sync, then one more for each full interval. With an interval of one
    // second, 40 saves in 0.4 s allow one sync, and in 2.5 s three.
    EXPECT_LE(s.syncCount(), 1 + int(took / SettingsStore::kSyncInterval));
    // Pause, going to the background and quitting sync at once.
    int before = s.syncCount();
    s.setInt("coinAchived", 9);
    ASSERT_TRUE(s.saveDurable());
    // Exactly one more, even if the last sync was a moment ago: saveDurable doesn't wait for the
    // interval.
    EXPECT_EQ(s.syncCount(), before + 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + SettingsStore::kBackupName));
}

TEST(Settings, UnreadableFileIsSetAsideAndTheGameStartsWithOneLogLine) {
    struct Case {
        const char* name;
        bool withBackup;
        int expectedCoins;
    };
    for (Case c : {Case{"garbage", false, 0}, Case{"truncated", true, 5}, Case{"truncated", false, 0}}) {
        SCOPED_TRACE(std::string(c.name) + (c.withBackup ? " with backup" : " without backup"));
        TempDir dir;
        {
            SettingsStore s;
            openOk(s, dir);
            // Two saves leave different values behind: 9 in the file and 5 in the backup. Reading
            // 5 later therefore shows that the backup was used, and 0 that there was nothing to
            // fall back on.
            s.setInt("coinAchived", 5);
            s.save();
            s.setInt("coinAchived", 9);
            s.save();
        }
        if (!c.withBackup) std::filesystem::remove(dir.file(SettingsStore::kBackupName));
        std::string text = dir.read(SettingsStore::kFileName);
        // A file cut in half counts as unreadable as a whole; the lines that are left aren't used.
        dir.write(SettingsStore::kFileName,
                  std::string(c.name) == "garbage" ? "\x01\x02not settings at all" : text.substr(0, text.size() / 2));
        // Starts after the file has been damaged, so the single line expected below comes from the
        // opening alone.
        rd::LogCapture log;
        rd::Log::setEcho(false);
        SettingsStore s;
        // Opening still reports Ok: a damaged file costs values, not the start of the game.
        openOk(s, dir);
        rd::Log::setEcho(true);
        EXPECT_EQ(s.getInt("coinAchived"), c.expectedCoins);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("could not be read"), std::string::npos) << log.lines()[0];
        // The damaged file is kept under a new name. Only the start is compared because the rest
        // of the name varies.
        EXPECT_TRUE(anyFileStartingWith(dir, "settings.txt.unreadable-"));
    }
}

TEST(Settings, SecondStoreOnTheSameFolderIsRefused) {
    TempDir dir;
    SettingsStore first;
    openOk(first, dir);
    SettingsStore second;
    std::string msg;
    EXPECT_EQ(second.open(dir.path(), msg), SettingsStore::OpenResult::Locked);
    EXPECT_NE(msg.find("already running"), std::string::npos);
    first.close();
    // A refused store isn't spoilt: the same object opens once the first lets go of the lock.
    EXPECT_EQ(second.open(dir.path(), msg), SettingsStore::OpenResult::Ok);
}
