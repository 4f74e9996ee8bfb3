// The gun index table: what each value of "GunIndex" (0 to 8) means to every
// part of the game: its name in the shop, its holder in the runner's hands,
// what it fires, its sound, whether it throws a cartridge case, what a kill
// with it leaves, what it does to the boss and to spikes, and whether a won
// one counts its shots or is timed, flies or clears what it touches. Every
// place that branches on the gun index reads this table; an index outside 0
// to 8 (a damaged store) has no row, and callers then change nothing.
#pragma once

#include "audio/sound_slots.h"
#include "platform/math.h"

namespace rundown {

class GunHolderParts;

inline constexpr int kGunCount = 9;

// The three kinds of shot object in the shot pool.
enum class ShotKind { Flash = 0, Flying = 1, Bouncing = 2 };

// What a shot of the gun does to a spike it enters.
enum class SpikeBreak { None, AtShot, Below };

struct GunInfo {
    int index;
    const char* shopItem;   // the shop's selector that sells and equips it
    const char* name;       // what the shop calls it
    rd::Vec2 holderOffset;  // where its holder is cloned, from the runner's feet
    float holderScale;      // the holder's local scale; 0 keeps the template's own
    ShotKind shotKind;
    int shotVariant;  // the kind's static variant (its animation state)
    SoundSlot fireSound;
    bool throwsCase;
    bool countsShots;             // won in a run, it fires 35 shots on the shot counter
    GunHolderParts* (*holder)();  // the holder behaviour fire control animates, or nullptr
    const char* holderState;      // the holder's firing state (Gun.Shot), or nullptr
    bool timed;                   // won in a run it lasts a countdown, and equipped it recharges
    bool flies;                   // a jump press starts flight
    bool clearsByTouch;           // its holder removes the enemies and fire it touches while it works
    const char* killState;        // a zombie shot dead leaves the kill effect in this state (with a
                                  // blast); nullptr: a blood splash
    int bossDamage;               // health points a shot takes from the boss
    bool bossIceBroken;           // a boss hit shows the ice-broken effect at the shot
    bool bossKeepsShot;           // the shot flies on through the boss
    float bossNear;               // how near the runner the boss comes before it turns back: 7 units,
                                  // or near enough for a short flash to reach it
    SpikeBreak spikeBreak;
};

// The row of a gun index, or nullptr outside 0 to 8.
const GunInfo* gunInfo(int gunIndex);
// A column of the row, false for an index without one.
bool gunCountsShots(int gunIndex);
bool gunTimed(int gunIndex);
bool gunFlies(int gunIndex);
bool gunClearsByTouch(int gunIndex);

}  // namespace rundown
