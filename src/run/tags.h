// The tags the game's code asks for, spelt once. A misspelt tag is a compile
// error here, where a misspelt string would match nothing for ever; the data
// check refuses scene and template data that tags an object otherwise.
#pragma once

namespace rundown::tags {

inline constexpr const char* kPlayer = "Player";  // the runner's body
inline constexpr const char* kLeg = "Leg";        // the runner's feet
inline constexpr const char* kBullet = "Bullet";  // every shot object
inline constexpr const char* kEnemy = "enemy";    // objects carrying ZombieIndex
inline constexpr const char* kGround = "Ground";
inline constexpr const char* kFire = "caulua";  // fire hazards
inline constexpr const char* kCoin = "Coin";
inline constexpr const char* kMep = "Mep";                      // what a question block it enters puts away
inline constexpr const char* kGunBlock = "block";               // a question block holding a gun
inline constexpr const char* kShieldBlock = "block1";           // a question block holding the shield
inline constexpr const char* kPlayerProtect = "PlayerProtect";  // accepted by coins besides the runner
inline constexpr const char* kProtect = "protect";              // accepted by coin groups besides the runner

inline constexpr const char* kAll[] = {kPlayer, kLeg, kBullet,   kEnemy,       kGround,        kFire,
                                       kCoin,   kMep, kGunBlock, kShieldBlock, kPlayerProtect, kProtect};

}  // namespace rundown::tags
