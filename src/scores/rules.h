// The scoreboard's rules that the game and the server must agree on: what a
// player's name may be, what a device id looks like, and how much a submitted
// run may hold. Both sides check them; the server never trusts the game's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rundown::scores {

// A name is 3 to 16 letters (a-z, A-Z), digits, spaces, '-' or '_', without a
// space at either end, so that no two names differ only in what cannot be seen.
constexpr size_t kNameMin = 3, kNameMax = 16;
bool validName(const std::string& name);
// Whether one character may stand in a name (the name prompt takes only these).
bool nameChar(char c);

// A device id is 32 lowercase hex digits drawn at random by the game once and
// kept in its store: it says which entry of a board is the player's own and
// nothing about the player.
constexpr size_t kDeviceIdChars = 32;
bool validDeviceId(const std::string& id);

// A submission's body, JSON with the recording inside, is refused past this.
constexpr size_t kMaxBodyBytes = size_t(256) * 1024;
// The longest run the board takes: two hours of game time, at most 120 frames
// a second of it (a fast phone's screen), so a replay never runs for long.
constexpr int64_t kMaxGameUs = int64_t(2) * 60 * 60 * 1000000;
constexpr int64_t kMaxFrames = int64_t(2) * 60 * 60 * 120;
// More input than a person can make: two thumbs tapping ten times a second
// each is 40 events a second; this allows that for the whole run and a little
// more at its start, and never more than 64 events in one frame.
constexpr int64_t kEventsPerSecond = 40;
constexpr int64_t kEventsSlack = 400;
constexpr size_t kMaxEventsInFrame = 64;

}  // namespace rundown::scores
