// The scenes the game's code names, spelt once: the data check refuses a
// project whose scene list lacks one of them. The start scene is loaded by its
// position 0 in the list; only the bot reads its name.
#pragma once

namespace rundown::scenes {

inline constexpr const char* kStart = "Start";
inline constexpr const char* kNewGame = "NewGame";
inline constexpr const char* kShop = "Shop";
inline constexpr const char* kGamePlay = "GamePlay";

inline constexpr const char* kAll[] = {kStart, kNewGame, kShop, kGamePlay};

}  // namespace rundown::scenes
