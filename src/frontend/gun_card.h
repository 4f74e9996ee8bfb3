// What a shop card says about an item: a gun's name and what it does, made
// from the gun table, so the shop cannot tell a player something the gun does
// not do; and the extra life's, which is on sale only during a run.
#pragma once

#include <string>
#include <vector>

namespace rundown {

struct GunInfo;

struct ItemCard {
    std::string name;
    std::vector<std::string> lines;  // what it does, one short sentence a line
};

// The most lines a card says; the shop has a label for each.
inline constexpr int kCardLines = 3;

ItemCard gunCard(const GunInfo& gun);
ItemCard lifeCard(bool inRun, int mostLives);

}  // namespace rundown
