// The calendar, as play may read it: the date and the time of day in UTC,
// the same for every player at the same moment. The game reads it only
// through here, so that a recording keeps what it read and a replay reads
// the same again, on any machine and any day.
#pragma once

#include <cstdint>
#include <string>

namespace rd::Calendar {

constexpr int64_t kSecondsPerDay = 86400;

// UTC seconds since 1970-01-01, read once a frame (a replay: what the
// recorded run read at that frame).
int64_t now();
// The day of now(): days since 1970-01-01, UTC.
int today();

// A day as YYYY-MM-DD, and back: false for anything else (the 31st of a
// short month, a year before 1970 or after 9999, a character more or less).
std::string dayText(int day);
bool parseDay(const std::string& text, int& day);

}  // namespace rd::Calendar
