// Which day a submitted recording was played for, by the game's own rules
// for its daily run: the store it starts from chose the day's run and names
// the day, whose date makes the world's seed.
#pragma once

#include <cstdint>
#include <string>

namespace rd {
struct Recording;
}

namespace rundown::server {

// The day (days since 1970-01-01) a daily run plays; -1 when the recording
// is no daily run. `why` says what is wrong when a kept run claims another
// day than the world it plays (-2 then).
int dailyDayOf(const rd::Recording& recording, std::string& why);

}  // namespace rundown::server
