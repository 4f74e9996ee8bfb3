/*
 * Holds one constant row of facts per gun and answers lookups by gun index. gunInfo turns an index
 * into a row or nullptr, and the four yes/no queries go through column, which reads one bool
 * member of that row. Rows are found by position, not by their index member, so their order must
 * match the indices. Holders are stored as functions, so the live object is looked up at each
 * call.
 */
#include "weapons/gun_table.h"

#include "weapons/gun_holders.h"

namespace rundown {

namespace {
using K = ShotKind;
// Guns 4, 6, 7 and 8 use this, so the holder column has a function to call in each row; its result
// still needs a null check.
constexpr GunHolderParts* noHolder() { return nullptr; }
GunHolderParts* shortGun() { return GunShort::gun.get(); }
GunHolderParts* rifle() { return m16Gun::gun.get(); }
GunHolderParts* bazooka() { return Gun::gun.get(); }
GunHolderParts* iceGun() { return freezer::gun.get(); }
GunHolderParts* flameGun() { return FlameGun::gun.get(); }
using S = SpikeBreak;
// clang-format off
const GunInfo kGuns[kGunCount] = {
//   #  shop item   name          holder at      scale kind        var sound             case   shots  holder     holder state  timed  flies  clears kill state   boss ice    keeps  near  spikes
    {0, "ShortGun", "Shotgun",    {-0.2f, 0.47f}, 6, K::Flash,    0, sound::kShotPop,   true,  false, shortGun,  "shortgun",   false, false, false, nullptr,     1,   false, false, 3.5f, S::None},
    {1, "M16A1",    "M16",        {-0.2f, 0.47f}, 6, K::Flying,   0, sound::kShotCrack, true,  true,  rifle,     "m16a1gun",   false, false, false, nullptr,     2,   false, false, 7,    S::None},
    {2, "Bazoka",   "Bazooka",    {-0.2f, 0.47f}, 6, K::Flying,   1, sound::kShotThump, true,  true,  bazooka,   "bazoka",     false, false, false, "bazoka",    4,   true,  false, 7,    S::AtShot},
    {3, "Freezer",  "Freezer",    {-0.2f, 0.47f}, 6, K::Flying,   2, sound::kShotThump, false, true,  iceGun,    "freezerGun", false, false, false, "IceBroken", 4,   false, false, 7,    S::None},
    {4, "Light",    "Ray Gun",    {-0.2f, 0.47f}, 6, K::Flash,    1, sound::kShotZap,   false, true,  noHolder,  nullptr,      false, false, false, "lifeGhost", 4,   false, false, 4.5f, S::None},
    {5, "Flame",    "Flamer",     {-0.2f, 0.47f}, 6, K::Bouncing, 1, sound::kShotThump, false, true,  flameGun,  "flameGun",   false, false, false, "flame",     8,   true,  false, 7,    S::AtShot},
    {6, "Ms07a",    "Energy Ram", {0, 0},         0, K::Flying,   3, sound::kShotThump, false, false, noHolder,  nullptr,      true,  false, true,  nullptr,     8,   false, false, 7,    S::AtShot},
    {7, "Jetpack",  "Jetpack",    {-0.35f, 0.5f}, 0, K::Bouncing, 0, sound::kShotThump, false, false, noHolder,  nullptr,      true,  true,  false, "bazoka",    10,  true,  false, 7,    S::AtShot},
    {8, "Laser",    "Laser",      {-0.45f, 0.5f}, 0, K::Flash,    2, sound::kShotZap,   false, false, noHolder,  nullptr,      true,  true,  false, nullptr,     10,  false, true,  7,    S::Below},
};
// clang-format on
}  // namespace

// Both bounds are tested before the address is taken: 8 gives the last row, -1 and 9 give nullptr.
const GunInfo* gunInfo(int gunIndex) { return gunIndex >= 0 && gunIndex < kGunCount ? &kGuns[gunIndex] : nullptr; }

namespace {
// The pointer to member picks the column, so the missing-row check is written once for all four
// queries.
bool column(int gunIndex, bool GunInfo::*answer) {
    const GunInfo* g = gunInfo(gunIndex);
    return g && g->*answer;
}
}  // namespace

// True for guns 1 to 5; gun 0 is neither counted nor timed.
bool gunCountsShots(int gunIndex) { return column(gunIndex, &GunInfo::countsShots); }
bool gunTimed(int gunIndex) { return column(gunIndex, &GunInfo::timed); }
bool gunFlies(int gunIndex) { return column(gunIndex, &GunInfo::flies); }
// True for gun 6 alone, which does not fly.
bool gunClearsByTouch(int gunIndex) { return column(gunIndex, &GunInfo::clearsByTouch); }

}  // namespace rundown
