// What the game adds to the engine when it starts: its behaviours, the bot of
// --autoplay, the counters of the state hash, the store's text keys and the
// tags and scenes its code names. The program, the tests, the benchmarks and
// the fuzzers all start the game with it.
#pragma once

#include "platform/boot.h"

namespace rundown {

rd::GameSetup gameSetup();

}  // namespace rundown
