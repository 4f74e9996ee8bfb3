// The settings store's keys, spelt once. A misspelt key is a compile error
// here, where a misspelt string would read 0 for ever.
#pragma once

#include <cstdint>
#include <string>

namespace rundown::keys {

// Kept between runs.
inline constexpr const char* kCoinAchived = "coinAchived";        // the coin purse
inline constexpr const char* kTotalKill = "totalKill";            // zombie kills not yet exchanged
inline constexpr const char* kHighScore = "highScore";            // best distance
inline constexpr const char* kGunIndex = "GunIndex";              // the gun in hand, 0 to 8
inline constexpr const char* kSelectedPlayer = "SelectedPlayer";  // 0 boy, 1 girl
inline constexpr const char* kModeSelected = "ModeSelected";      // 0 normal, 1 boss mode
inline constexpr const char* kMusic = "Music";                    // 0 on, 1 off
inline constexpr const char* kSound = "Sound";                    // 0 on, 1 off
inline constexpr const char* kCanFly = "CanFly";                  // 0 flight may move the runner, 1 held
inline constexpr const char* kJumpTut = "jumpTut";                // 0 shows the jump hint
inline constexpr const char* kFireTut = "fireTut";                // 0 shows the fire hint
inline constexpr const char* kEnterExit = "enterexit";            // where the loading scene goes: 0 run, 1 menu
inline constexpr const char* kBulletIndex = "BulletIndex";        // the shot pool's first kind
// Written, never read back by the game.
inline constexpr const char* kDieTime = "dietime";
inline constexpr const char* kShowQc = "showqc";
inline constexpr const char* kShowRestore = "showrestore";
inline constexpr const char* kPlayerSprite = "playerSprite";  // a text
// A text: the address of the connectivity check, when the player gives one
// (empty turns the check off); the project's own otherwise.
inline constexpr const char* kConnectivityUrl = "connectivityUrl";
// The daily run's scoreboard, all texts and all kept out of recordings: the
// server's address when the player gives one (empty turns the scoreboard off;
// the project's own otherwise), the name the board shows, the device's id
// drawn once, and the kept runs waiting to be sent, by name, a space apart.
inline constexpr const char* kScoreServer = "scoreServer";
inline constexpr const char* kPlayerName = "playerName";
inline constexpr const char* kScoreDevice = "scoreDevice";
inline constexpr const char* kScoreOutbox = "scoreOutbox";

// The daily run, kept runs and the daily gift (additions of the game's own).
inline constexpr const char* kDailyRun = "dailyRun";    // 1: the new-game panel chose the day's run
inline constexpr const char* kDailyDay = "dailyDay";    // the day it plays, days since 1970-01-01 (UTC)
inline constexpr const char* kDailyBest = "dailyBest";  // the best daily distance of the day below
inline constexpr const char* kDailyBestDay = "dailyBestDay";
inline constexpr const char* kBestNormal = "bestNormal";  // the best distance of each mode, whose run is kept
inline constexpr const char* kBestBoss = "bestBoss";
inline constexpr const char* kBestDaily = "bestDaily";
inline constexpr const char* kGiftDay = "giftDay";  // the day of the last daily gift

// A stored counter plus a change, stopping at the ends of the store's 32-bit
// numbers: a purse at the largest value stays there rather than wrapping round
// to the smallest. (The store validates nothing, and C++'s own signed
// overflow would be undefined.)
inline int addTo(int stored, int change) {
    const int64_t sum = int64_t(stored) + int64_t(change);
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int>(sum);
}

// The best distance of runs played below full speed, kept apart by the speed
// they were played at ("highScore50" to "highScore90"); "highScore" stays the
// full-speed best.
inline std::string highScoreAt(int gameSpeed) {
    return gameSpeed >= 100 ? std::string(kHighScore) : std::string(kHighScore) + std::to_string(gameSpeed);
}

// "gun0" to "gun8": 1 when that gun is owned.
inline std::string gun(int gunIndex) { return "gun" + std::to_string(gunIndex); }

}  // namespace rundown::keys
