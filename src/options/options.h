// The player's options: one row per store key, with its range and default.
// Every option is read through here, so a value out of range (a store edited
// by hand, or written by another version) plays as the default, and the log
// says so once. A key never written is the default, silently.
#pragma once

#include <string>

namespace rd {
class SettingsStore;
class StateWriter;
}  // namespace rd

namespace rundown::options {

// The store's keys of the options, spelt once.
inline constexpr const char* kHoldFire = "holdFire";            // 1: a held fire control keeps firing
inline constexpr const char* kGameSpeed = "gameSpeed";          // percent of full speed, 50 to 100 in tens
inline constexpr const char* kCalmFlashes = "calmFlashes";      // 1: no harsh flashing
inline constexpr const char* kTextSize = "textSize";            // percent: 100, 125 or 150
inline constexpr const char* kTouchScale = "touchScale";        // percent of the thumb controls' size
inline constexpr const char* kTouchOpacity = "touchOpacity";    // percent of their drawn opacity
inline constexpr const char* kTouchSwap = "touchSwap";          // 1: jump on the right, fire on the left
inline constexpr const char* kTouchJumpX = "touchJumpX";        // where the jump control was dragged, in
inline constexpr const char* kTouchJumpY = "touchJumpY";        // canvas units from its corner's place:
inline constexpr const char* kTouchFireX = "touchFireX";        // x inward from the screen's edge, y up
inline constexpr const char* kTouchFireY = "touchFireY";        // (0, 0: where the layout puts it)
inline constexpr const char* kBindJumpKey = "bindJumpKey";      // rebound keys: a key's scancode;
inline constexpr const char* kBindFireKey = "bindFireKey";      // 0 keeps the layout's own key
inline constexpr const char* kBindPauseKey = "bindPauseKey";
inline constexpr const char* kBindJumpPad = "bindJumpPad";      // rebound gamepad buttons: the button's
inline constexpr const char* kBindFirePad = "bindFirePad";      // number plus one; 0 keeps the
inline constexpr const char* kBindPausePad = "bindPausePad";    // layout's own button
inline constexpr const char* kMusicVolume = "musicVolume";      // percent, beside the music switch
inline constexpr const char* kEffectsVolume = "effectsVolume";  // percent, beside the sound switch
inline constexpr const char* kGhost = "ghost";                  // 1: a daily run shows the day's best earlier try

struct Option {
    const char* key;
    int defaultValue;
    int least, most;
    int step;  // allowed values are least, least + step, ... up to most
};

// Every option, in the order the Options panel lists them.
const Option* all(int& count);
const Option* find(const std::string& key);

// Whether a value is one the option allows.
bool allowed(const Option& option, int value);

// The option's value as play uses it: the stored value when it is allowed, the
// default otherwise (with one log line for each value out of range).
int get(const char* key);

// Stores a value the option allows; false (nothing written) otherwise.
bool set(const char* key, int value);

// Before the first scene: calmer flashes are on by default where the
// player's system asks for reduced motion, and are stored so (unless the
// player chose already), so that a recording's store carries it.
void storePlatformDefaults(rd::SettingsStore& store);

// Every option with the value play uses, by key (--print-state).
void describe(rd::StateWriter& out);

}  // namespace rundown::options
