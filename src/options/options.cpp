#include "options/options.h"

#include <set>
#include <utility>

#include "platform/boot.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace rundown::options {

namespace {
// Key scancodes and gamepad buttons are checked against what the input knows
// by the rebinding itself; here they only need to be small whole numbers.
constexpr int kMostScancode = 511;
constexpr int kMostPadButton = 21;  // button number plus one
// A dragged control stays within a reference canvas' width of its place.
constexpr int kMostDrag = 2000;

const Option gOptions[] = {
    {kHoldFire, 0, 0, 1, 1},
    {kGameSpeed, 100, 50, 100, 10},
    {kCalmFlashes, 0, 0, 1, 1},
    {kTextSize, 100, 100, 150, 25},
    {kTouchScale, 100, 75, 150, 5},
    {kTouchOpacity, 100, 30, 100, 5},
    {kTouchSwap, 0, 0, 1, 1},
    {kTouchJumpX, 0, -kMostDrag, kMostDrag, 1},
    {kTouchJumpY, 0, -kMostDrag, kMostDrag, 1},
    {kTouchFireX, 0, -kMostDrag, kMostDrag, 1},
    {kTouchFireY, 0, -kMostDrag, kMostDrag, 1},
    {kBindJumpKey, 0, 0, kMostScancode, 1},
    {kBindFireKey, 0, 0, kMostScancode, 1},
    {kBindPauseKey, 0, 0, kMostScancode, 1},
    {kBindJumpPad, 0, 0, kMostPadButton, 1},
    {kBindFirePad, 0, 0, kMostPadButton, 1},
    {kBindPausePad, 0, 0, kMostPadButton, 1},
    {kMusicVolume, 100, 0, 100, 1},
    {kEffectsVolume, 100, 0, 100, 1},
    {kGhost, 1, 0, 1, 1},
};

// The stored values out of range that have been logged, by key: each is said
// once, not once a frame.
std::set<std::pair<std::string, int>>& reported() {
    static std::set<std::pair<std::string, int>> values;
    return values;
}
}  // namespace

const Option* all(int& count) {
    count = static_cast<int>(sizeof gOptions / sizeof gOptions[0]);
    return gOptions;
}

const Option* find(const std::string& key) {
    for (const Option& o : gOptions)
        if (key == o.key) return &o;
    return nullptr;
}

bool allowed(const Option& option, int value) {
    return value >= option.least && value <= option.most && (value - option.least) % option.step == 0;
}

int get(const char* key) {
    const Option* option = find(key);
    if (!option) return 0;
    if (!rd::Settings::hasKey(key)) return option->defaultValue;
    const int value = rd::Settings::getInt(key);
    if (allowed(*option, value)) return value;
    if (reported().insert({key, value}).second)
        rd::Log::line(std::string("Option ") + key + " holds " + std::to_string(value) +
                      ", which it does not allow: playing with " + std::to_string(option->defaultValue));
    return option->defaultValue;
}

bool set(const char* key, int value) {
    const Option* option = find(key);
    if (!option || !allowed(*option, value)) return false;
    rd::Settings::setInt(key, value);
    return true;
}

void storePlatformDefaults(rd::SettingsStore& store) {
    if (rd::Screen::prefersReducedMotion() && !store.hasKey(kCalmFlashes)) store.setInt(kCalmFlashes, 1);
}

void describe(rd::StateWriter& out) {
    for (const Option& o : gOptions) out.number(o.key, get(o.key));
}

}  // namespace rundown::options
