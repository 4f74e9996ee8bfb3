// The game's one random source. Seeded once (by --seed, or from the clock), so a
// seeded run repeats exactly on every platform: the generator and both
// distributions are our own, not the standard library's implementation-defined ones.
#pragma once

#include <cstdint>

namespace rd {

namespace Random {
void seed(uint64_t seed);
// A uniform integer in [lo, hi); returns lo when the range is empty.
int range(int lo, int hi);
// A uniform real number in [lo, hi], both ends included.
float range(float lo, float hi);
uint32_t next32();
// The generator's whole state: a run that starts in the middle of a session
// keeps it, so that a replay draws the numbers the run drew.
uint64_t state();
void setState(uint64_t state);
}  // namespace Random

}  // namespace rd
