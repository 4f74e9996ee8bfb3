/*
 * Builds the text of the shop's cards: each of a gun card's three lines is pieced together by its
 * own helper from the gun's flags and numbers, while the life card's lines are fixed but for the
 * heart limit.
 */
#include "frontend/gun_card.h"

#include <cstdio>

#include "weapons/gun_table.h"
#include "weapons/gun_time.h"

namespace rundown {

namespace {

std::string shots(const GunInfo& gun) {
    std::string line;
    // A kind outside these three would leave the line empty.
    switch (gun.shotKind) {
        case ShotKind::Flash: line = "Blasts what is close in front"; break;
        case ShotKind::Flying: line = "Shots fly straight ahead"; break;
        case ShotKind::Bouncing: line = "Shots bounce along ahead"; break;
    }
    if (gun.bossKeepsShot) line += " and goes through the boss";
    return line;
}

std::string damage(const GunInfo& gun) {
    std::string line = "Boss damage " + std::to_string(gun.bossDamage) + " a hit";
    if (gun.spikeBreak != SpikeBreak::None) line += ", breaks spikes";
    return line;
}

// How long a timed gun works before its recharge, as the countdown counts it.
std::string timedFor() {
    char s[16];
    // %g drops trailing zeros, so a product of 10.0 reads "Works 10 s".
    std::snprintf(s, sizeof s, "%g", GunTimeSecond::kSteps * GunTimeSecond::kStepSeconds);
    return std::string("Works ") + s + " s, then recharges";
}

std::string use(const GunInfo& gun) {
    // An untimed gun's card stops here, so its flies and clearsByTouch flags never show on it.
    if (!gun.timed) return "Never runs out";
    std::string line;
    if (gun.flies) line = "Lets you fly. ";
    if (gun.clearsByTouch) line += "Clears what it touches. ";
    return line + timedFor();
}

}  // namespace

ItemCard gunCard(const GunInfo& gun) { return {gun.name, {shots(gun), damage(gun), use(gun)}}; }

// mostLives reaches the card only in a run.
ItemCard lifeCard(bool inRun, int mostLives) {
    const std::string most = "Up to " + std::to_string(mostLives) + " hearts at a time";
    if (inRun) return {"Extra Life", {"One more heart for this run", most}};
    return {"Extra Life", {"One more heart for a run", "On sale in the shop during a run"}};
}

}  // namespace rundown
